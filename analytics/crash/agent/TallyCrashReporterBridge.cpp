/*
 * Adapts the process-wide crash reporter to the agent's TallyCrashReporting interface and gives
 * the agent a factory that makes one adapter per call. The factory reuses the shared reporter when
 * it is enabled for the same application identifier; otherwise it builds a new reporter and parks
 * it in a mutex-guarded list that is never freed. startCrashReporting enables the shared reporter
 * before installing the factory, so a crash before the agent starts is already caught and a
 * matching factory call can take that reporter as it is.
 */
#include "analytics/crash/agent/TallyCrashReporterBridge.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "analytics/agent/Tally.h"
#include "analytics/agent/TallyCrashReporting.h"
#include "platform/services/DurableFile.h"
#include "platform/services/Folders.h"
#include "platform/services/SettingKeys.h"
#include "platform/services/Settings.h"

namespace cb {

namespace {

class ReporterForAgent : public TallyCrashReporting {
 public:
  explicit ReporterForAgent(TallyLTCrashReporter* reporter) : reporter_(reporter) {}

  bool enableCrashReporter(std::string* error) override {
    // An already enabled reporter counts as success and is not enabled a second time.
    if (reporter_->isEnabled()) return true;
    CrashError e;
    if (reporter_->enableCrashReporter(&e)) return true;
    // The caller may pass a null error, in which case the description is dropped.
    if (error) *error = e.description;
    return false;
  }
  bool hasPendingCrashReport() override { return reporter_->hasPendingCrashReport(); }
  std::optional<std::vector<uint8_t>> loadPendingCrashReportData(std::string* error) override {
    CrashError e;
    // The load sets this; only Oversized leads to the file being kept aside, and the data (if any)
    // is returned either way.
    KeptRead state = KeptRead::Missing;
    auto data = reporter_->loadPendingCrashReportData(&e, &state);
    if (!data && error) *error = e.description;
    if (state == KeptRead::Oversized) {
      // Too large to be a report: kept aside as damaged, it is no longer pending.
      std::string kept;
      if (keepDamagedFile(reporter_->crashReportPath(), &kept))
        std::fprintf(stderr, "crash reporter: %s is damaged (too large); kept as %s\n",
                     reporter_->crashReportPath().c_str(), kept.c_str());
    }
    return data;
  }
  bool purgePendingCrashReport() override { return reporter_->purgePendingCrashReport(); }
  std::optional<std::vector<uint8_t>> generateLiveReport(std::string* error) override {
    CrashError e;
    auto data = reporter_->generateLiveReport(&e);
    if (!data && error) *error = e.description;
    return data;
  }

 private:
  TallyLTCrashReporter* reporter_;  // process-wide, never destroyed
};

// Reporters made for the agent live as long as the process (their handlers may).
std::vector<TallyLTCrashReporter*>& reporters() {
  // Allocated with new and never deleted, so the vector and the reporters it holds are not
  // destroyed at process exit.
  static auto* kept = new std::vector<TallyLTCrashReporter*>();
  return *kept;
}
// Guards reporters(), since the factory may be called from more than one thread.
std::mutex gReportersMutex;

}  // namespace

void installTallyCrashReporter(const std::string& applicationIdentifier, const std::string& applicationVersion,
                               const std::string& cachesDirectory, const TallyLTCrashReporterConfig& config) {
  // Captures the strings and config by value because the factory runs later, after this call's
  // arguments may be gone.
  Tally::setCrashReporterFactory([=]() -> std::unique_ptr<TallyCrashReporting> {
    TallyLTCrashReporter* reporter = TallyLTCrashReporter::sharedReporter();
    // A disabled shared reporter, or one for another application, is not reused; a fresh reporter
    // is made instead.
    bool same = reporter->isEnabled() && reporter->applicationIdentifier() == applicationIdentifier;
    if (!same) {
      // Signal handlers live as long as the process, and so does the reporter they write for.
      reporter = new TallyLTCrashReporter(applicationIdentifier, applicationVersion, config, cachesDirectory);
      std::lock_guard<std::mutex> lock(gReportersMutex);
      reporters().push_back(reporter);
    }
    return std::make_unique<ReporterForAgent>(reporter);
  });
}

bool startCrashReporting(const std::string& applicationIdentifier, const std::string& applicationVersion) {
  // With the setting off, nothing is enabled or installed.
  if (!Settings::current()->get(settings::kCrashReporting)) return false;
  std::string caches = Folders::caches();
  CrashError error;
  if (!TallyLTCrashReporter::enableSharedReporter(applicationIdentifier, applicationVersion, caches, &error)) {
    std::fprintf(stderr, "crash reporter: %s\n", error.description.c_str());
    return false;
  }
  // Uses the header's default config, TallyLTCrashReporterConfig(0, 3).
  installTallyCrashReporter(applicationIdentifier, applicationVersion, caches);
  Tally::setCrashReportingEnabled(true);
  return true;
}

}  // namespace cb
