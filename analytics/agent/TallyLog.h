// The agent's log: every line goes to standard error with its writer's
// prefix, gated by the process-wide level (0 to 3, default 1).
#pragma once

namespace cb {

int tallyLogLevel();
void tallySetLogLevel(int level);
// Writes the line when the agent's level is `level` or more.
void tallyLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace cb
