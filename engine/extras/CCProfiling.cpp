/*
 * Holds a lazily created process-wide CCProfiler whose dictionary owns CCProfilingTimer records
 * keyed by name, and formats each record as one summary line. Timers are created and released
 * through the profiler. reset puts a timer back to zero calls with no minimum yet and stamps its
 * start time with the current time.
 */
#include "engine/extras/CCProfiling.h"

#include <cstdio>

#include "platform/foundation/Values.h"

namespace cb {

namespace {
// Above any time a call could take, so the first call sets the minimum.
constexpr double kNoMinimumYet = 10000;
// A function-local static, so the holder is built on first use and shared by every call.
Ref<CCProfiler>& sharedInstance() {
  static Ref<CCProfiler> profiler;
  return profiler;
}
}  // namespace

bool CCProfilingTimer::initWithName(const std::string& name) {
  name_ = name;
  reset();
  return true;
}

void CCProfilingTimer::reset() {
  numberOfCalls = 0;
  averageTime = 0;
  totalTime = 0;
  minTime = kNoMinimumYet;
  maxTime = 0;
  gettimeofday(&startTime, nullptr);
}

std::string CCProfilingTimer::description() const {
  char buf[512];
  // totalTime is kept in milliseconds and printed in seconds, so 2500 ms shows as 2.50s; snprintf
  // cuts any longer line at the buffer size.
  std::snprintf(buf, sizeof buf, "%s ::\tavg: %fms,\tmin: %fms,\tmax: %fms,\ttotal: %.2fs,\tnr calls: %ld",
                name_.c_str(), averageTime, minTime, maxTime, totalTime / 1000.0, static_cast<long>(numberOfCalls));
  return buf;
}

CCProfiler* CCProfiler::sharedProfiler() {
  Ref<CCProfiler>& shared = sharedInstance();
  if (!shared) {
    // Created and initialised on the first request only; every later call returns this same
    // object.
    shared = adopt(new CCProfiler());
    shared->init();
  }
  return shared.get();
}

bool CCProfiler::init() {
  activeTimers_ = Ref<Dictionary>(Dictionary::dictionary());
  return true;
}

CCProfilingTimer* CCProfiler::createAndAddTimerWithName(const std::string& name) {
  Ref<CCProfilingTimer> timer = adopt(new CCProfilingTimer());
  timer->initWithName(name);
  // The profiler's dictionary holds the timer under its name, so the returned pointer is meant to
  // stay usable after the local Ref ends.
  activeTimers_->setObject(timer.get(), name);
  return timer.get();
}

void CCProfiler::releaseTimer(const std::string& name) { activeTimers_->removeObjectForKey(name); }

void CCProfiler::releaseAllTimers() { activeTimers_->removeAllObjects(); }

void CCProfiler::displayTimers() {
  Array* keys = activeTimers_->allKeys();
  for (size_t i = 0; i < keys->count(); ++i) {
    // Keys whose object is not a CCProfilingTimer are skipped.
    if (auto* timer = dynamic_cast<CCProfilingTimer*>(activeTimers_->objectForKey(keys->objectAtIndex(i))))
      std::printf("%s\n", timer->description().c_str());
  }
}

}  // namespace cb
