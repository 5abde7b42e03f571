// Actions: small objects that change a target over time. The action manager
// starts one on a target, steps it once per frame, asks whether it is done
// and stops it.
//
// Every action class overrides copy() to build a new instance of its own
// class with its own initialiser (the base versions copy only their level).
#pragma once

#include <string>

#include "platform/foundation/Object.h"

namespace cb {

class CCNode;

inline constexpr int kCCActionTagInvalid = -1;

class CCAction : public Object {
  CB_OBJECT(CCAction)
 public:
  static CCAction* action();

  bool init() override;  // tag = kCCActionTagInvalid
  std::string description() const override;
  [[nodiscard]] CCAction* copy() const override;  // a new action (+1) carrying the tag

  // Sets both the target and the original target.
  virtual void startWithTarget(Object* target);
  // Clears the target; the original target stays.
  virtual void stop();
  virtual bool isDone() const;
  // One frame of dt seconds.
  virtual void step(float dt);
  // Progress from 0 to 1.
  virtual void update(float time);

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Neither is retained.
  Object* target() const { return target_; }
  Object* originalTarget() const { return originalTarget_; }
  // The target when it is a node, else nullptr; worked out once per start,
  // not on every frame.
  CCNode* targetNode() const { return targetNode_; }

 protected:
  Object* originalTarget_ = nullptr;
  Object* target_ = nullptr;
  CCNode* targetNode_ = nullptr;
  int tag_ = 0;
};

// An action with a duration in seconds.
class CCFiniteTimeAction : public CCAction {
  CB_OBJECT(CCFiniteTimeAction)
 public:
  float duration() const { return duration_; }
  void setDuration(float duration) { duration_ = duration; }

  [[nodiscard]] CCFiniteTimeAction* copy() const override;
  // The action played backwards (autoreleased), or nullptr when there is none.
  virtual CCFiniteTimeAction* reverse() const;

 protected:
  float duration_ = 0;
};

}  // namespace cb
