// The test pilot through the tutorial's course: the fly finger of the pilot,
// and a tap on the left half (the crusher) as the pillar comes close, as the
// hint before it says.
#pragma once

#include <vector>

#include "game/modes/TrovAutopilotGame.h"
#include "game/modes/tutorial/TrovTutorial.h"
#include "platform/gl/Surface.h"

namespace cb::test {

class TutorialPilot {
 public:
  static constexpr intptr_t kLeftTouchId = 0x6f2;
  // The crusher is fired when a pillar is this close ahead of the wings.
  static constexpr float kCrushAhead = 200;

  std::vector<platform::InputEvent> eventsForFrame(TrovTutorial* t, CGSize viewSize) {
    std::vector<platform::InputEvent> events = finger_.eventsForFrame(t, viewSize);
    if (leftDown_) {
      events.push_back(left(platform::InputEvent::Type::TouchEnded, viewSize));
      leftDown_ = false;
    } else if (pillarAhead(t)) {
      events.push_back(left(platform::InputEvent::Type::TouchBegan, viewSize));
      leftDown_ = true;
    }
    return events;
  }
  bool flyFingerDown() const { return finger_.isDown(); }

 private:
  static bool pillarAhead(TrovTutorial* t) {
    if (!t || !t->mDidGameBegan() || t->mDidEventOccured() || !t->mAbility() || !t->mWings()) return false;
    if (!t->mAbility()->mIsFireAvailable() || !t->mPillars()) return false;
    for (Object* o : *t->mPillars()) {
      auto* p = static_cast<TrovPillar*>(o);
      if (p->visible() && !p->mDidCrushed() && CGRectGetMinX(p->hitRect()) - t->mWings()->position().x < kCrushAhead)
        return true;
    }
    return false;
  }
  static platform::InputEvent left(platform::InputEvent::Type type, CGSize size) {
    platform::InputEvent e;
    e.type = type;
    e.touchId = kLeftTouchId;
    e.x = size.width * 0.25f;
    e.y = size.height * 0.5f;
    return e;
  }

  TrovAutopilotFinger finger_;
  bool leftDown_ = false;
};

}  // namespace cb::test
