// Holds every running action of every target and steps them once per frame.
// Any action's step may add or remove actions of any target, itself and the
// target being stepped included: a removed current action and an emptied
// current target are kept ("salvaged") until their turn ends.
//
// Main thread only (the director's thread).
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/CCArray.h"
#include "engine/scene/detail/TargetTable.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class CCAction;

class CCActionManager : public Object {
  CB_OBJECT(CCActionManager)
 public:
  // Older name: the shared director's action manager.
  static CCActionManager* sharedManager();
  ~CCActionManager() override;

  // Starts the action on the target at once (even when paused). A target that
  // already has actions keeps its own paused flag.
  void addAction(CCAction* action, Object* target, bool paused);
  void removeAllActions();
  void removeAllActionsFromTarget(Object* target);
  void removeAction(CCAction* action);
  // Only the first action with the tag.
  void removeActionByTag(int tag, Object* target);
  CCAction* getActionByTag(int tag, Object* target) const;
  uint32_t numberOfRunningActionsInTarget(Object* target) const;

  void pauseTarget(Object* target);
  void resumeTarget(Object* target);
  // Pauses every running target and returns them (autoreleased).
  Set* pauseAllRunningActions();
  void resumeTargets(Set* targets);

  // Steps every action of every target that is not paused.
  void update(float dt);

  std::string description() const override;

 private:
  struct HashElement : detail::TableLink<HashElement> {
    ~HashElement() { objectArrayFree(actions); }
    ccArray* actions = nullptr;  // start order; retains the actions
    uint32_t actionIndex = 0;
    bool currentActionSalvaged = false;
    bool paused = false;
    Ref<Object> target;
    CCAction* currentAction = nullptr;
  };

  void actionAllocWithHashElement(HashElement* element);
  void removeActionAtIndex(uint32_t index, HashElement* element);
  void deleteHashElement(HashElement* element);

  using HashElementTable = detail::TargetTable<HashElement>;
  HashElementTable targets_;
  HashElement* currentTarget_ = nullptr;
  bool currentTargetSalvaged_ = false;
};

}  // namespace cb
