// Makes a manual wall clock the process clock for one scope, so dates, the
// main run loop and new timers follow the test's time.
#pragma once

#include "platform/foundation/Clock.h"

namespace cb::test {

class ScopedManualClock {
 public:
  explicit ScopedManualClock(double start = 0.0, double referenceDate = 0.0) : clock(start, referenceDate) {
    WallClock::setCurrent(&clock);
  }
  ~ScopedManualClock() { WallClock::setCurrent(nullptr); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  ManualWallClock clock;
};

}  // namespace cb::test
