// What the agent needs of a crash reporter. The reporter library installs
// a factory; the agent makes one reporter at start when crash reporting is
// on, carries a pending report of the previous run into the next session's
// record and attaches live reports to logged errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cb {

class TallyCrashReporting {
 public:
  virtual ~TallyCrashReporting() = default;
  // Installs the handlers; false with a message when that fails.
  virtual bool enableCrashReporter(std::string* error) = 0;
  virtual bool hasPendingCrashReport() = 0;
  // The bytes of the pending report; nullopt with a message when it cannot be read.
  virtual std::optional<std::vector<uint8_t>> loadPendingCrashReportData(std::string* error) = 0;
  virtual bool purgePendingCrashReport() = 0;
  // A report of the running process, for a logged error.
  virtual std::optional<std::vector<uint8_t>> generateLiveReport(std::string* error) = 0;
};

// Makes the reporter (signal handler type 0, symbolication strategy 3 are the
// agent's choice and the factory's to honour); nullptr when none can be made.
using TallyCrashReporterFactory = std::function<std::unique_ptr<TallyCrashReporting>()>;

}  // namespace cb
