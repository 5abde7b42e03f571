// Joins the crash reporter to the analytics agent: the agent makes and
// enables the reporter when its session starts with crash reporting on, and
// carries the report of an earlier crash into the next session's record.
#pragma once

#include <string>

#include "analytics/crash/CrashReporter.h"

namespace cb {

// Installs the agent's crash-reporter factory. The reporter keeps its report
// under cachesDirectory; one that is already enabled in this process is
// taken as it is.
void installTallyCrashReporter(const std::string& applicationIdentifier, const std::string& applicationVersion,
                               const std::string& cachesDirectory,
                               const TallyLTCrashReporterConfig& config = TallyLTCrashReporterConfig(0, 3));

// The game's start-up: with the setting crash_reporting on, enables the
// reporter at once (a crash before the agent starts is caught too), installs
// it for the agent and turns the agent's crash reporting on. False when the
// setting is off or enabling failed (then the message is on stderr).
bool startCrashReporting(const std::string& applicationIdentifier, const std::string& applicationVersion);

}  // namespace cb
