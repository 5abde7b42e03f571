// The touch record the platform layer fills and the dispatcher hands out.
//
// One CCTouch object stands for one finger from the moment it comes down until
// it is lifted or cancelled: the platform keeps the same object and updates it,
// so handlers may recognise a finger by its pointer across phases.
#pragma once

#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

enum class CCTouchPhase { Began, Moved, Stationary, Ended, Cancelled };

class CCTouch : public Object {
  CB_OBJECT(CCTouch)
 public:
  // A finger that has just come down at `location` (view points, origin top left).
  static CCTouch* touchWithLocation(CGPoint location, double timestamp, unsigned tapCount = 1);
  bool initWithLocation(CGPoint location, double timestamp, unsigned tapCount = 1);

  // The platform's next report for this finger: the current location becomes
  // the previous one.
  void update(CGPoint location, CCTouchPhase phase, double timestamp);
  void setTapCount(unsigned tapCount) { tapCount_ = tapCount; }

  // Locations in the view's points with the origin at the top left, as the view
  // reports them; turning them into GL coordinates is the director's job.
  CGPoint locationInView() const { return location_; }
  CGPoint previousLocationInView() const { return previousLocation_; }
  CCTouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }  // seconds, the platform's clock
  unsigned tapCount() const { return tapCount_; }

  std::string description() const override;

 private:
  CGPoint location_;
  CGPoint previousLocation_;
  CCTouchPhase phase_ = CCTouchPhase::Began;
  double timestamp_ = 0;
  unsigned tapCount_ = 0;
};

// What accompanies a set of touches: every finger currently down (whatever
// its phase) and the time of the report.
class CCTouchEvent : public Object {
  CB_OBJECT(CCTouchEvent)
 public:
  static CCTouchEvent* eventWithTouches(Set* allTouches, double timestamp);
  bool initWithTouches(Set* allTouches, double timestamp);

  Set* allTouches() const { return allTouches_.get(); }
  double timestamp() const { return timestamp_; }

 private:
  Ref<Set> allTouches_;
  double timestamp_ = 0;
};

}  // namespace cb
