// The agent's process-wide settings. Scalars are atomic; strings and
// objects are guarded by one lock, since the agent's queue reads them while
// the main thread writes.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

class TallyCrashReporting;

class TallyGlobalVariableStorage {
 public:
  static TallyGlobalVariableStorage& sharedInstance();
  // Back to the defaults (the process-wide instance stays).
  static void cleanup();

  std::string apiKey() const;
  // Every blank is removed.
  void setApiKey(const std::string& key);
  std::string appVersion() const;
  void setAppVersion(const std::string& v);

#define CB_TALLY_SCALAR(type, name, setter, init) \
  type name() const { return name##_.load(); }    \
  void setter(type v) { name##_.store(v); }       \
                                                  \
 private:                                         \
  std::atomic<type> name##_{init};                \
                                                  \
 public:
  CB_TALLY_SCALAR(int32_t, pauseSecondsBeforeStartingNewSession, setPauseSecondsBeforeStartingNewSession, 10)
  CB_TALLY_SCALAR(bool, sessionReportsOnCloseEnabled, setSessionReportsOnCloseEnabled, true)
  CB_TALLY_SCALAR(bool, sessionReportsOnPauseEnabled, setSessionReportsOnPauseEnabled, true)
  CB_TALLY_SCALAR(bool, backgroundSessionEnabled, setBackgroundSessionEnabled, false)
  CB_TALLY_SCALAR(bool, crashReportingEnabled, setCrashReportingEnabled, false)
  CB_TALLY_SCALAR(bool, eventLoggingEnabled, setEventLoggingEnabled, true)
  CB_TALLY_SCALAR(int32_t, age, setAge, -1)
  CB_TALLY_SCALAR(bool, startSessionCalled, setStartSessionCalled, false)
  CB_TALLY_SCALAR(bool, udidEnabled, setUdidEnabled, true)
  CB_TALLY_SCALAR(bool, macAddressEnabled, setMacAddressEnabled, true)
#undef CB_TALLY_SCALAR

  std::optional<std::string> gender() const;
  void setGender(std::optional<std::string> g);
  std::optional<std::string> userID() const;
  void setUserID(std::optional<std::string> id);
  std::optional<std::string> pushToken() const;
  // The token's text with every "<", ">" and " " removed.
  void setPushToken(const std::string& tokenDescription);
  std::optional<std::string> savedResponseUrl() const;
  void setSavedResponseUrl(std::optional<std::string> url);

  // Launch options: key -> list of strings (a copy, autoreleased).
  Dictionary* launchOptions() const;
  void setLaunchOptionsValue(const std::string& key, Array* values);
  size_t launchOptionsCount() const;

  // Kept, read by nothing: latitude, longitude, accuracies and time of the last location.
  struct Location {
    double latitude = 0, longitude = 0;
    float horizontalAccuracy = 0, verticalAccuracy = 0;
    double timestamp = 0;
  };
  std::optional<Location> location() const;
  void setLocation(const Location& l);

  Date* pauseTime() const;  // autoreleased or nullptr
  void setPauseTime(Date* d);
  Date* lastPageViewDate() const;
  void setLastPageViewDate(Date* d);

  // The crash reporter made at start, when crash reporting was on; not owned.
  TallyCrashReporting* tallyCrashReporter() const;
  void setTallyCrashReporter(TallyCrashReporting* reporter);

 private:
  TallyGlobalVariableStorage();
  void reset();

  mutable std::mutex mutex_;
  std::string apiKey_;
  std::string appVersion_;
  std::optional<std::string> gender_, userID_, pushToken_, savedResponseUrl_;
  Ref<Dictionary> launchOptions_;
  std::optional<Location> location_;
  Ref<Date> pauseTime_, lastPageViewDate_;
  TallyCrashReporting* crashReporter_ = nullptr;
};

}  // namespace cb
