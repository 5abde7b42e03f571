#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "tests/support/FakeClocks.h"

using namespace cb;

TEST(WallClock, ManualTimeOnlyMovesForwardAndCarriesTheDate) {
  test::ScopedManualClock manual(5.0, 1000.0);
  ManualWallClock& c = manual.clock;
  EXPECT_EQ(&WallClock::current(), &c);
  EXPECT_EQ(Date::date()->timeIntervalSinceReferenceDate(), 1000.0);
  c.advance(2.5);
  c.set(1.0);  // earlier: ignored, the scale is monotonic
  EXPECT_EQ(c.now(), 7.5);
  EXPECT_EQ(Date::date()->timeIntervalSinceReferenceDate(), 1002.5);
  c.setDate(0.0);
  EXPECT_EQ(c.now(), 7.5);
  EXPECT_EQ(Date::dateWithTimeIntervalSinceReferenceDate(3.0)->timeIntervalSinceNow(), 3.0);
}

TEST(WallClock, RealClockIsTheDefault) {
  EXPECT_EQ(&WallClock::current(), &WallClock::real());
  double a = WallClock::real().now();
  EXPECT_LE(a, WallClock::real().now());
  // Dates are calendar time: after 2020-01-01 (referenced to 2001-01-01).
  EXPECT_GT(WallClock::real().timeIntervalSinceReferenceDate(), 599616000.0);
}

// A wait far beyond what the steady clock's ticks can count (a date decades
// away) still sleeps until woken instead of returning at once.
TEST(WallClock, RealClockWaitsForWorkWhenTheDeadlineIsFarAway) {
  RunLoop loop(&WallClock::real());
  // Taken before the sender starts its sleep: a busy machine may run the
  // sender's whole sleep before this thread is scheduled again.
  const auto start = std::chrono::steady_clock::now();
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    loop.perform([] {});
  });
  size_t ran = 0;
  for (int i = 0; i < 1000 && ran == 0; ++i) ran = loop.runOnce(1.0e12);
  const auto waited = std::chrono::steady_clock::now() - start;
  sender.join();
  EXPECT_EQ(ran, 1u);
  EXPECT_GE(waited, std::chrono::milliseconds(90));
}

TEST(FrameClock, ManualStepsAreExactFramesAndMoveTheWallClock) {
  ManualWallClock wall;
  ManualFrameClock frames(&wall);
  std::vector<double> ticks;
  EXPECT_FALSE(frames.step());  // not started
  frames.start(1, [&](double t) { ticks.push_back(t); });
  ASSERT_EQ(frames.step(3600), 3600);
  EXPECT_DOUBLE_EQ(ticks.front(), 1.0 / 60.0);
  EXPECT_DOUBLE_EQ(wall.now(), 60.0);
  // The director takes each frame's delta as a float: it must be 1/60 every time.
  for (size_t i = 1; i < ticks.size(); ++i)
    ASSERT_EQ(static_cast<float>(ticks[i] - ticks[i - 1]), static_cast<float>(1.0 / 60.0)) << i;

  // A new interval (paused: 15 refreshes) continues from the last frame.
  frames.start(15, [&](double t) { ticks.push_back(t); });
  frames.step();
  EXPECT_DOUBLE_EQ(ticks.back(), 60.25);

  frames.stop();
  EXPECT_FALSE(frames.step());
  EXPECT_EQ(ticks.size(), 3601u);
}

TEST(FrameClock, HandlerMayStopTheClock) {
  ManualFrameClock frames;
  int count = 0;
  frames.start(0, [&](double) {
    if (++count == 2) frames.stop();
  });
  EXPECT_EQ(frames.frameInterval(), 1);
  EXPECT_EQ(frames.step(10), 2);
  EXPECT_FALSE(frames.isRunning());
}

TEST(FrameClock, RealClockTicksOnFrameBoundariesAndSkipsMissedOnes) {
  ManualWallClock wall;
  RunLoop loop(&wall);
  RealFrameClock frames(loop);
  std::vector<double> ticks;
  frames.start(1, [&](double t) { ticks.push_back(t); });
  loop.runUntil(0.105);
  ASSERT_EQ(ticks.size(), 6u);
  for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], (i + 1) / 60.0, 1e-12);

  // A stall: one late frame, stamped with the last boundary passed, not a burst.
  wall.advance(1.0);
  loop.runOnce();
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_NEAR(ticks.back(), 66.0 / 60.0, 1e-9);
  EXPECT_LE(ticks.back(), wall.now());

  // Paused rate: four frames a second.
  frames.start(15, [&](double t) { ticks.push_back(t); });
  EXPECT_EQ(loop.timerCount(), 1u);
  double restart = wall.now();
  loop.runUntil(restart + 1.01);
  EXPECT_EQ(ticks.size(), 11u);
  EXPECT_NEAR(ticks.back() - ticks[ticks.size() - 2], 0.25, 1e-9);

  frames.stop();
  EXPECT_EQ(loop.timerCount(), 0u);
  loop.runUntil(wall.now() + 1.0);
  EXPECT_EQ(ticks.size(), 11u);
}

TEST(FrameClock, RealClockPacesRealTime) {
  RunLoop loop(&WallClock::real());
  RealFrameClock frames(loop);
  std::vector<double> ticks;
  frames.start(1, [&](double t) { ticks.push_back(t); });
  ASSERT_TRUE(loop.runUntil([&] { return ticks.size() >= 2; }, 5.0));
  double frames60 = (ticks[1] - ticks[0]) * 60.0;
  EXPECT_GE(frames60, 0.999);
  EXPECT_NEAR(frames60, std::round(frames60), 1e-6);  // whole frames apart
  EXPECT_LE(ticks[1], WallClock::real().now());
}
