/*
 * Holds the agent's process-wide settings: API key, app version, user details, launch options,
 * location, timing dates and the crash reporter. Every accessor locks mutex_, so callers on any
 * thread see whole values. reset restores the defaults and runs at construction; cleanup runs it
 * on the shared instance instead of destroying it.
 */
#include "analytics/agent/TallyGlobalVariableStorage.h"

#include <algorithm>

#include "analytics/agent/TallyLog.h"

namespace cb {

namespace {
// The application's version as the report carries it; the project's own.
constexpr const char* kDefaultAppVersion = "0.1.0";
}  // namespace

TallyGlobalVariableStorage& TallyGlobalVariableStorage::sharedInstance() {
  // Never deleted, so the storage stays usable while other static objects are torn down at exit.
  static TallyGlobalVariableStorage* instance = new TallyGlobalVariableStorage();  // lives for the process
  return *instance;
}

TallyGlobalVariableStorage::TallyGlobalVariableStorage() { reset(); }

void TallyGlobalVariableStorage::cleanup() { sharedInstance().reset(); }

void TallyGlobalVariableStorage::reset() {
  // Locks once, so a concurrent reader sees either the old settings or the defaults.
  std::lock_guard<std::mutex> lock(mutex_);
  apiKey_.clear();
  appVersion_ = kDefaultAppVersion;
  gender_.reset();
  userID_.reset();
  pushToken_.reset();
  savedResponseUrl_.reset();
  launchOptions_ = adopt(new Dictionary());
  location_.reset();
  pauseTime_ = nullptr;
  lastPageViewDate_ = nullptr;
  crashReporter_ = nullptr;
  // Starting values: a 10 in the pause field, session reports on close and on pause, event
  // logging, UDID and MAC address on; background sessions and crash reporting off.
  pauseSecondsBeforeStartingNewSession_ = 10;
  sessionReportsOnCloseEnabled_ = true;
  sessionReportsOnPauseEnabled_ = true;
  backgroundSessionEnabled_ = false;
  crashReportingEnabled_ = false;
  eventLoggingEnabled_ = true;
  age_ = -1;
  startSessionCalled_ = false;
  udidEnabled_ = true;
  macAddressEnabled_ = true;
}

std::string TallyGlobalVariableStorage::apiKey() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return apiKey_;
}

void TallyGlobalVariableStorage::setApiKey(const std::string& key) {
  std::string trimmed = key;
  // Removes only space characters, anywhere in the key: " ab c " becomes "abc". Tabs and newlines
  // stay.
  trimmed.erase(std::remove(trimmed.begin(), trimmed.end(), ' '), trimmed.end());
  // Logs before taking the lock, so the log call never runs while mutex_ is held.
  tallyLog(2, "Tally: Trim white space and use apiKey[%s]", trimmed.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  apiKey_ = trimmed;
}

std::string TallyGlobalVariableStorage::appVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return appVersion_;
}
void TallyGlobalVariableStorage::setAppVersion(const std::string& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  appVersion_ = v;
}

// Each expansion defines a locked getter and setter for one optional string field. A nullopt
// clears it.
#define CB_TALLY_OPTIONAL(name, setter, field)                              \
  std::optional<std::string> TallyGlobalVariableStorage::name() const {     \
    std::lock_guard<std::mutex> lock(mutex_);                               \
    return field;                                                           \
  }                                                                         \
  void TallyGlobalVariableStorage::setter(std::optional<std::string> v) {   \
    std::lock_guard<std::mutex> lock(mutex_);                               \
    field = std::move(v);                                                   \
  }
CB_TALLY_OPTIONAL(gender, setGender, gender_)
CB_TALLY_OPTIONAL(userID, setUserID, userID_)
CB_TALLY_OPTIONAL(savedResponseUrl, setSavedResponseUrl, savedResponseUrl_)
#undef CB_TALLY_OPTIONAL

std::optional<std::string> TallyGlobalVariableStorage::pushToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pushToken_;
}

void TallyGlobalVariableStorage::setPushToken(const std::string& tokenDescription) {
  std::string text;
  // Strips '<', '>' and spaces: "<ab cd 12>" becomes "abcd12".
  for (char c : tokenDescription)
    if (c != '<' && c != '>' && c != ' ') text += c;
  tallyLog(2, "Tally: setPushToken[%s]", text.c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  pushToken_ = text;
}

Dictionary* TallyGlobalVariableStorage::launchOptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so a caller cannot change the stored options outside the lock.
  return Dictionary::dictionaryWithDictionary(launchOptions_);
}

void TallyGlobalVariableStorage::setLaunchOptionsValue(const std::string& key, Array* values) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sets the values array under the key in the stored dictionary.
  launchOptions_->setObject(values, key);
}

size_t TallyGlobalVariableStorage::launchOptionsCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return launchOptions_->count();
}

std::optional<TallyGlobalVariableStorage::Location> TallyGlobalVariableStorage::location() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return location_;
}
void TallyGlobalVariableStorage::setLocation(const Location& l) {
  std::lock_guard<std::mutex> lock(mutex_);
  location_ = l;
}

Date* TallyGlobalVariableStorage::pauseTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Taking a new reference and autoreleasing it keeps the returned Date alive even if setPauseTime
  // replaces the field right after the lock is released.
  return pauseTime_ ? static_cast<Date*>(Ref<Date>(pauseTime_).detach()->autorelease()) : nullptr;
}
void TallyGlobalVariableStorage::setPauseTime(Date* d) {
  std::lock_guard<std::mutex> lock(mutex_);
  pauseTime_ = d;
}
Date* TallyGlobalVariableStorage::lastPageViewDate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastPageViewDate_ ? static_cast<Date*>(Ref<Date>(lastPageViewDate_).detach()->autorelease()) : nullptr;
}
void TallyGlobalVariableStorage::setLastPageViewDate(Date* d) {
  std::lock_guard<std::mutex> lock(mutex_);
  lastPageViewDate_ = d;
}

TallyCrashReporting* TallyGlobalVariableStorage::tallyCrashReporter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only reading the pointer is under the lock; calls on the reporter happen outside it.
  return crashReporter_;
}
void TallyGlobalVariableStorage::setTallyCrashReporter(TallyCrashReporting* reporter) {
  std::lock_guard<std::mutex> lock(mutex_);
  crashReporter_ = reporter;
}

}  // namespace cb
