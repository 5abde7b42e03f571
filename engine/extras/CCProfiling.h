// A shared registry of named timing records that can print a summary line
// per record.
#pragma once

#include <string>
#include <sys/time.h>

#include "platform/foundation/Collections.h"

namespace cb {

class CCProfilingTimer : public Object {
  CB_OBJECT(CCProfilingTimer)
 public:
  bool initWithName(const std::string& name);
  // No calls yet: the minimum starts high so that any first time is lower.
  void reset();
  std::string description() const override;

  const std::string& name() const { return name_; }
  double averageTime = 0, minTime = 0, maxTime = 0, totalTime = 0;  // milliseconds
  unsigned numberOfCalls = 0;
  timeval startTime{};

 private:
  std::string name_;
};

class CCProfiler : public Object {
  CB_OBJECT(CCProfiler)
 public:
  static CCProfiler* sharedProfiler();
  bool init() override;
  // Owned by the profiler under its name.
  CCProfilingTimer* createAndAddTimerWithName(const std::string& name);
  void releaseTimer(const std::string& name);
  void releaseAllTimers();
  // One line per timer on standard output.
  void displayTimers();
  Dictionary* activeTimers() const { return activeTimers_.get(); }

 private:
  Ref<Dictionary> activeTimers_;
};

}  // namespace cb
