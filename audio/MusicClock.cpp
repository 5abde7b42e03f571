/*
 * Tracks a position as base_ plus the wall time since startedAt_ while running, and as base_ alone
 * while paused. Pause folds the elapsed time into base_, and seek resets both values.
 */
#include "audio/MusicClock.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"

namespace cb {

namespace {
double wallNow() { return WallClock::current().now(); }
}  // namespace

void MusicClock::start() {
  if (running_) return;
  startedAt_ = wallNow();
  running_ = true;
}

void MusicClock::pause() {
  if (!running_) return;
  base_ = position();
  running_ = false;
}

void MusicClock::seek(double seconds) {
  // NaN, infinite and negative positions all land on 0.
  base_ = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  startedAt_ = wallNow();
}

double MusicClock::position() const { return running_ ? base_ + std::max(wallNow() - startedAt_, 0.0) : base_; }

}  // namespace cb
