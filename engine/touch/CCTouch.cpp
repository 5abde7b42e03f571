/*
 * Builds touch records and the events that carry them. A touch starts at its first location and is
 * then updated in place, each update shifting the current location into the previous one.
 */
#include "engine/touch/CCTouch.h"

#include <cstdio>

namespace cb {

CCTouch* CCTouch::touchWithLocation(CGPoint location, double timestamp, unsigned tapCount) {
  return createAutoreleased<CCTouch>(
      [&](CCTouch* t) { return t->initWithLocation(location, timestamp, tapCount); });
}

bool CCTouch::initWithLocation(CGPoint location, double timestamp, unsigned tapCount) {
  // A finger that has not moved yet has no other previous location.
  location_ = location;
  previousLocation_ = location;
  phase_ = CCTouchPhase::Began;
  timestamp_ = timestamp;
  tapCount_ = tapCount;
  return true;
}

void CCTouch::update(CGPoint location, CCTouchPhase phase, double timestamp) {
  // For example, a touch at (10, 20) updated to (15, 20) ends with previous (10, 20) and current
  // (15, 20).
  previousLocation_ = location_;
  location_ = location;
  phase_ = phase;
  timestamp_ = timestamp;
}

std::string CCTouch::description() const {
  static const char* const kPhaseNames[] = {"began", "moved", "stationary", "ended", "cancelled"};
  char buf[160];
  // The phase indexes kPhaseNames, whose five names follow the enum's order; snprintf cuts longer
  // text at the buffer's 160 bytes.
  std::snprintf(buf, sizeof buf, "<CCTouch %p phase %s at (%g, %g) from (%g, %g) taps %u t %.3f>",
                static_cast<const void*>(this), kPhaseNames[static_cast<int>(phase_)], location_.x,
                location_.y, previousLocation_.x, previousLocation_.y, tapCount_, timestamp_);
  return buf;
}

CCTouchEvent* CCTouchEvent::eventWithTouches(Set* allTouches, double timestamp) {
  return createAutoreleased<CCTouchEvent>(
      [&](CCTouchEvent* e) { return e->initWithTouches(allTouches, timestamp); });
}

bool CCTouchEvent::initWithTouches(Set* allTouches, double timestamp) {
  // Handlers may ask for every finger even when the platform reported none.
  allTouches_ = allTouches ? allTouches : Set::set();
  timestamp_ = timestamp;
  return true;
}

}  // namespace cb
