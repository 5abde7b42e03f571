// The crash reporter: decides where the report of a crash is kept, installs
// the process-wide crash handlers once, hands over and deletes the report of
// an earlier crash, and writes live reports of the running process.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/crash/AsyncSupport.h"
#include "platform/foundation/FileReader.h"

namespace cb {

class TallyLTCrashReporterConfig {
 public:
  // Handler types: 0 signal handlers; 1 the exception server (plus SIGABRT).
  // Strategy bits: 1 the images' symbol tables; 2 class metadata (none in ELF).
  TallyLTCrashReporterConfig() = default;
  TallyLTCrashReporterConfig(uint32_t signalHandlerType, uint32_t symbolicationStrategy)
      : signalHandlerType_(signalHandlerType), symbolicationStrategy_(symbolicationStrategy) {}
  static TallyLTCrashReporterConfig defaultConfiguration() { return {}; }

  uint32_t signalHandlerType() const { return signalHandlerType_; }
  uint32_t symbolicationStrategy() const { return symbolicationStrategy_; }

 private:
  uint32_t signalHandlerType_ = 0;
  uint32_t symbolicationStrategy_ = 0;
};

struct LTCrashReporterCallbacks {
  uint16_t version = 0;  // must be 0
  void* context = nullptr;
  // Runs inside the crash handler after the report is written: async-signal-safe code only.
  void (*handleSignal)(siginfo_t* info, ucontext_t* uap, void* context) = nullptr;
};

class TallyLTCrashExceptionServer;

class TallyLTCrashReporter {
 public:
  static constexpr const char* kDataDirectoryName = "com.cinderbramble.crashreporter.data";
  static constexpr const char* kReportFileName = "live_report.ltcrash";
  static constexpr const char* kQueuedDirectoryName = "queued_reports";

  // Identifier: the process name; version: empty; caches folder:
  // $XDG_CACHE_HOME/cinderbramble (or ~/.cache/cinderbramble).
  explicit TallyLTCrashReporter(const TallyLTCrashReporterConfig& config = TallyLTCrashReporterConfig::defaultConfiguration());
  TallyLTCrashReporter(const std::string& applicationIdentifier, const std::string& applicationVersion,
                       const TallyLTCrashReporterConfig& config, const std::string& cachesDirectory = std::string());
  TallyLTCrashReporter(const TallyLTCrashReporter&) = delete;
  TallyLTCrashReporter& operator=(const TallyLTCrashReporter&) = delete;

  // The process's reporter: the one enableSharedReporter made, else one
  // with the defaults above (made on first use).
  static TallyLTCrashReporter* sharedReporter();
  // The game's switch for the setting crash_reporting: makes the shared
  // reporter as the analytics agent configures it (signal handlers, symbol
  // tables) and enables it. nullptr with the error when enabling fails.
  static TallyLTCrashReporter* enableSharedReporter(const std::string& applicationIdentifier,
                                                    const std::string& applicationVersion,
                                                    const std::string& cachesDirectory, CrashError* error = nullptr);
  static std::string defaultCachesDirectory();

  // True while a report is there, also one that cannot be read.
  bool hasPendingCrashReport() const;
  // The report's bytes, or nullopt with the error; `state` (when given) tells
  // a missing report from one that is there but cannot be read (it stays for
  // a later launch) and from one too large to be a report (damaged).
  std::optional<std::vector<uint8_t>> loadPendingCrashReportData(CrashError* error = nullptr,
                                                                 KeptRead* state = nullptr) const;
  bool purgePendingCrashReport(CrashError* error = nullptr);

  bool enableCrashReporter(CrashError* error = nullptr);

  // A report of the calling thread (or of thread, a kernel thread id) now.
  std::optional<std::vector<uint8_t>> generateLiveReport(CrashError* error = nullptr);
  std::optional<std::vector<uint8_t>> generateLiveReportWithThread(pid_t thread, CrashError* error = nullptr);

  // Before enabling only.
  void setCrashCallbacks(const LTCrashReporterCallbacks* callbacks);

  const std::string& crashReportDirectory() const { return crashReportDirectory_; }
  std::string queuedCrashReportDirectory() const;
  std::string crashReportPath() const;
  bool populateCrashReportDirectory(CrashError* error = nullptr);
  static uint32_t mapToAsyncSymbolicationStrategy(uint32_t strategy);

  const TallyLTCrashReporterConfig& config() const { return config_; }
  const std::string& applicationIdentifier() const { return applicationIdentifier_; }
  const std::string& applicationVersion() const { return applicationVersion_; }
  bool isEnabled() const { return enabled_; }

 private:
  std::optional<std::vector<uint8_t>> liveReport(pid_t thread, uint64_t callerAddress, CrashError* error);

  TallyLTCrashReporterConfig config_;
  bool enabled_ = false;
  TallyLTCrashExceptionServer* exceptionServer_ = nullptr;  // handler type 1; lives as long as the process
  std::string applicationIdentifier_;
  std::string applicationVersion_;
  std::string crashReportDirectory_;
};

// The uncaught-exception handler (std::set_terminate): records the exception's
// type, what() and return addresses in the crash report, then aborts.
[[noreturn]] void ltcrash_uncaught_exception_handler();

}  // namespace cb
