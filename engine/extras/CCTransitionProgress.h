// Transitions that wipe a snapshot of one scene away (or grow it in) with a
// progress timer: radial either way, horizontal, vertical, in-out, out-in.
#pragma once

#include "engine/extras/CCTransition.h"

namespace cb {

class CCProgressTimer;
class CCRenderTexture;

class CCTransitionProgress : public CCTransitionScene {
  CB_OBJECT(CCTransitionProgress)
 public:
  static constexpr int kSceneRadialTag = 0xC001;

  CB_TRANSITION_FACTORY(CCTransitionProgress)
  void sceneOrder() override;
  void onEnter() override;
  void onExit() override;
  // Picks the snapshotted scene and the percentages; the base wipes the outgoing scene away.
  virtual void setupTransition();
  // The node to animate; nullptr in the base.
  virtual CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture);

 protected:
  float to_ = 0;
  float from_ = 0;
  CCScene* sceneToBeModified_ = nullptr;  // one of the two scenes, which are retained
};

#define CB_PROGRESS_TRANSITION(Name)                                               \
  class Name : public CCTransitionProgress {                                       \
    CB_OBJECT(Name)                                                                \
   public:                                                                         \
    CB_TRANSITION_FACTORY(Name)                                                    \
    CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override; \
  };

CB_PROGRESS_TRANSITION(CCTransitionProgressRadialCCW)
CB_PROGRESS_TRANSITION(CCTransitionProgressRadialCW)
CB_PROGRESS_TRANSITION(CCTransitionProgressHorizontal)
CB_PROGRESS_TRANSITION(CCTransitionProgressVertical)
CB_PROGRESS_TRANSITION(CCTransitionProgressOutIn)

// Grows a snapshot of the incoming scene from the centre over the outgoing one.
class CCTransitionProgressInOut : public CCTransitionProgress {
  CB_OBJECT(CCTransitionProgressInOut)
 public:
  CB_TRANSITION_FACTORY(CCTransitionProgressInOut)
  void setupTransition() override;
  CCProgressTimer* progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

#undef CB_PROGRESS_TRANSITION

}  // namespace cb
