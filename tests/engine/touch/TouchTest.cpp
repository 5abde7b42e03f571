/*
 * Checks the touch record: a new touch holds its point as both current and previous location, each
 * update moves the old location into previous, and an event made without touches still has an
 * empty set.
 */
#include <gtest/gtest.h>

#include "engine/touch/CCTouch.h"

namespace cb {
namespace {

TEST(TouchRecord, FollowsOneFingerAndKeepsItsPreviousLocation) {
  CCTouch* touch = CCTouch::touchWithLocation({10, 20}, 1.5, 2);
  ASSERT_NE(touch, nullptr);
  // Unmoved: the previous location is the location, so the movement is zero.
  EXPECT_EQ(touch->previousLocationInView(), (CGPoint{10, 20}));
  EXPECT_EQ(touch->phase(), CCTouchPhase::Began);
  EXPECT_EQ(touch->tapCount(), 2u);

  touch->update({15, 18}, CCTouchPhase::Moved, 1.6);
  // After this second update, previous is (15, 18) from the Moved step, not the starting (10, 20).
  touch->update({30, 5}, CCTouchPhase::Ended, 1.7);
  EXPECT_EQ(touch->locationInView(), (CGPoint{30, 5}));
  EXPECT_EQ(touch->previousLocationInView(), (CGPoint{15, 18}));
  EXPECT_EQ(touch->phase(), CCTouchPhase::Ended);
  EXPECT_DOUBLE_EQ(touch->timestamp(), 1.7);
}

TEST(TouchRecord, EventWithoutTouchesStillHasASet) {
  CCTouchEvent* event = CCTouchEvent::eventWithTouches(nullptr, 3.0);
  ASSERT_NE(event, nullptr);
  ASSERT_NE(event->allTouches(), nullptr);
  EXPECT_EQ(event->allTouches()->count(), 0u);
}

}  // namespace
}  // namespace cb
