/*
 * Keeps the process-wide log level atomically and prints formatted lines to standard error when
 * their level does not exceed it.
 */
#include "analytics/agent/TallyLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace cb {

namespace {
std::atomic<int> gLevel{1};
}

int tallyLogLevel() { return gLevel.load(); }
void tallySetLogLevel(int level) { gLevel.store(level); }

void tallyLog(int level, const char* fmt, ...) {
  if (gLevel.load() < level) return;
  // vsnprintf truncates longer lines to 1023 characters.
  char line[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace cb
