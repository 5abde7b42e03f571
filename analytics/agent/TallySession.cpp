/*
 * Keeps one analytics session, with its device parameters, event counts and event log, errors,
 * location and user fields, and turns it into a binary record and an upload report. After changes
 * the live session is archived to a per-key current file. At the next launch, takeFormerSession
 * moves that file's session, with any pending crash report, into the saved list.
 * sendSessionsToServerIncludingCurrentSession packs the saved list and the live record into one
 * report. While holdsFormerSession_ is set, nothing writes the current file, because an earlier
 * launch's session there could not yet be taken; while paused, new events wait in a pending log
 * that resume or archive merges back.
 */
#include "analytics/agent/TallySession.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "analytics/agent/TallyCrashReporting.h"
#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyGlobalVariableStorage.h"
#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallyNetworkUtil.h"
#include "analytics/agent/TallyStorage.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/services/DeviceInfo.h"

namespace cb {

namespace {

constexpr int kDefaultMaxSessions = 50;
constexpr double kSaveInterval = 1.0;        // seconds between saves caused by events
constexpr double kPageViewInterval = 0.3;    // views closer than this count once
constexpr const char* kTimestampKey = "TallySessionTimestampKey";

// gMaxSessions is atomic so the limit can be set from any thread; gFileKey is read under its mutex
// by every path builder.
std::atomic<int> gMaxSessions{kDefaultMaxSessions};
std::mutex gFileKeyMutex;
std::string gFileKey;

std::string dateText(const Date* d) { return d ? d->description() : "(null)"; }

// The hash is cast to a signed 32-bit value, so a file name can carry a minus sign.
int32_t keyHashSigned() {
  std::lock_guard<std::mutex> lock(gFileKeyMutex);
  return static_cast<int32_t>(tallyKeyHash(gFileKey));
}

String* str(const std::string& s) { return String::string(s); }

std::string optionalText(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

}  // namespace

int TallySession::maxEventParameters() { return 10; }
int TallySession::maxEventNames() { return 100; }
int TallySession::maxEventLogEntries() { return 1000; }
int TallySession::maxErrors() { return 10; }
int TallySession::maxSessions() { return gMaxSessions.load(); }
void TallySession::setMaxSessions(int n) { gMaxSessions.store(n); }
void TallySession::resetLimits() { gMaxSessions.store(kDefaultMaxSessions); }

std::string TallySession::getAgentVersion() { return std::to_string(kAgentVersion); }
std::string TallySession::getAgentVersionWithBuild() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "Tally_iOS_%d_%d.%d.%d%s%s", kAgentVersion, 4, 3, 0, "", "");
  return buf;
}

// Keeps three decimals by truncating toward zero: 12.34567 scales to 12345 and gives 12.345, and
// -12.34567 gives -12.345. A value whose scaled form does not fit in 32 bits, such as 3000000.0,
// fails the range test and becomes 0. So does NaN.
double TallySession::reduceLocationPrecision(double v) {
  double scaled = std::trunc(v * 1000.0);
  if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) scaled = 0;  // outside 32 bits: no position
  return static_cast<int32_t>(scaled) / 1000.0;
}

// ---- files ----

void TallySession::setFileKey(const std::string& apiKey) {
  std::lock_guard<std::mutex> lock(gFileKeyMutex);
  gFileKey = apiKey;
}

std::string TallySession::fileKey() {
  std::lock_guard<std::mutex> lock(gFileKeyMutex);
  return gFileKey;
}

// Both session files are named by key hash and agent version string, so each key and each agent
// version keeps its own archives.
std::string TallySession::sessionsFilePath() {
  return TallyUtil::filePathDirectory() + "/.tallyStored" + std::to_string(keyHashSigned()) + "_" +
         kAgentVersionString + ".archive";
}

std::string TallySession::currentSessionFilePath() {
  return TallyUtil::filePathDirectory() + "/.tallyCurrent" + std::to_string(keyHashSigned()) + "_" +
         kAgentVersionString + ".archive";
}

std::string TallySession::oldInitialTimestampFilePathUptilAgentVersion109() {
  return TallyUtil::oldFilePathDirectoryUptilAgentVersion109() + "/.initialTimestamp" +
         std::to_string(keyHashSigned()) + ".archive";
}

// Prefers the new location. A legacy date is copied there first, and the legacy file is removed
// only after that copy is written. Current missing and legacy readable gives current. Legacy
// missing gives current, where the caller finds nothing. Legacy unreadable gives the legacy path,
// so the caller reads it there again and sees that it is unreadable.
std::string TallySession::initialTimestampFilePath() {
  std::string current = TallyUtil::filePathDirectory() + "/.initialTimestamp" + std::to_string(keyHashSigned()) +
                        ".archive";
  if (keptFileState(current) != KeptRead::Missing) return current;
  std::string legacy = oldInitialTimestampFilePathUptilAgentVersion109();
  KeptRead state = KeptRead::Missing;
  if (auto* date = TallyUtil::unarchiveKeptObject<Date>(legacy, &state)) {
    tallyLog(2, "TallySession: Moving initial timestamp[%s] from saved source", date->description().c_str());
    // The old file goes only once the date is in the new one; until then it is read where it is.
    if (!TallyUtil::archiveRootObject(date, current)) return legacy;
    std::error_code ec;
    std::filesystem::remove(legacy, ec);
    TallyUtil::addSkipBackupAttributeToItemAtPath(current);
  }
  return state == KeptRead::Unreadable ? legacy : current;
}

void TallySession::removeCurrentSessionFile() {
  std::error_code ec;
  std::filesystem::remove(currentSessionFilePath(), ec);
}

// Returns a mutable copy. A missing or unreadable file gives an empty array, and the caller tells
// the two apart through `state`.
Array* TallySession::savedSessions(KeptRead* state) {
  if (auto* a = TallyUtil::unarchiveKeptObject<Array>(sessionsFilePath(), state)) return Array::arrayWithArray(a);
  return Array::array();
}

// A null list is written as an empty array. The result tells whether the archive was written; the
// skip-backup attribute is applied either way.
bool TallySession::setSavedSessions(Array* records) {
  std::string path = sessionsFilePath();
  bool written = TallyUtil::archiveRootObject(records ? records : Array::array(), path);
  TallyUtil::addSkipBackupAttributeToItemAtPath(path);
  return written;
}

// Drops from the front, where the oldest records sit because new ones are appended. With a limit
// of 50 and 53 records, index 0 is removed three times; a negative limit is treated as 0 and
// clears the list.
void TallySession::removeOldSessionsIfNecessary(Array* records) {
  int limit = maxSessions();
  if (static_cast<int64_t>(records->count()) <= limit) return;
  size_t excess = records->count() - static_cast<size_t>(std::max(limit, 0));
  tallyLog(2, "TallySession: Max sessions allowed[%d] exceeded", limit);
  tallyLog(2, "TallySession: Removing [%lu] sessions from saved sessions", static_cast<unsigned long>(excess));
  for (size_t i = 0; i < excess; ++i) records->removeObjectAtIndex(0);
}

// An unreadable saved list is left untouched and the call fails, so it is never replaced by a list
// holding only this session. A session whose record cannot be built adds nothing, but the list is
// still trimmed and written.
bool TallySession::addToSavedSessions(TallySession* session) {
  tallyLog(2, "TallySession: Add session with startTime[%s] to saved sessions", dateText(session->startTime()).c_str());
  KeptRead state = KeptRead::Missing;
  Array* list = savedSessions(&state);
  if (state == KeptRead::Unreadable) return false;
  auto record = session->data();
  if (record) list->addObject(Data::dataWithBytes(record->data(), record->size()));
  removeOldSessionsIfNecessary(list);
  return setSavedSessions(list);
}

// Marks the save done and stamps the clock before writing, so saveAfterEvents times the next save
// from here. While an earlier session is held, it first tries to take that session; if that fails
// nothing is written, and the file it lives in stays as it is.
void TallySession::saveToDisk() {
  savePending_ = false;
  lastSaveClock_ = WallClock::current().now();
  if (holdsFormerSession_) {
    if (!takeFormerSession()) return;
    holdsFormerSession_ = false;
  }
  std::string path = currentSessionFilePath();
  // A write that failed is made again at the next save or flush.
  savePending_ = !TallyUtil::archiveRootObject(this, path);
  TallyUtil::addSkipBackupAttributeToItemAtPath(path);
}

// While an earlier session is held, the file belongs to that session and is left in place.
void TallySession::dropCurrentSessionFile() {
  if (!holdsFormerSession_) removeCurrentSessionFile();
}

// Allows one save per kSaveInterval: a call 0.2 s after the last save only marks a save pending,
// and a call 1.1 s after saves at once. flushPendingSave, or the next save of any kind, makes the
// pending one.
bool TallySession::saveAfterEvents() {
  if (WallClock::current().now() - lastSaveClock_ >= kSaveInterval) {
    saveToDisk();
    return true;
  }
  savePending_ = true;
  return false;
}

void TallySession::flushPendingSave() {
  if (savePending_) saveToDisk();
}

// Looks in the keychain item first, then the timestamp file, then uses this session's start, or
// now. A date found in the file is copied to the keychain when the keychain can take it.
Date* TallySession::initialTimestamp() {
  auto keychain = TallyKeychainWrapper::keychainWrapperWithIdentifier(TallyKeychainWrapper::kAgentIdentifier);
  bool itemUnreadable = false;
  if (keychain) {
    if (auto* date = dynamic_cast<Date*>(keychain->objectForKey(kTimestampKey, &itemUnreadable))) {
      tallyLog(2, "TallySession: Initial timestamp[%s] from secure source", date->description().c_str());
      return date;
    }
  }
  // A stored date that cannot be read is never replaced.
  bool store = keychain && !itemUnreadable;
  std::string path = initialTimestampFilePath();
  KeptRead state = KeptRead::Missing;
  if (auto* date = TallyUtil::unarchiveKeptObject<Date>(path, &state)) {
    tallyLog(2, "TallySession: Initial timestamp[%s] from legacy source", date->description().c_str());
    if (store) keychain->setObject(date, kTimestampKey);
    return date;
  }
  Date* date = startTime_ ? startTime_.get() : Date::date();
  if (store && state != KeptRead::Unreadable) {
    keychain->setObject(date, kTimestampKey);
    tallyLog(2, "TallySession: Initial timestamp[%s] created and saved", date->description().c_str());
  } else {
    TallyUtil::tellOnce(
        "the analytics first-run date cannot be read; this session's start stands in for it "
        "in this run only");
  }
  return date;
}

// ---- creation ----

bool TallySession::takeFormerSession() {
  KeptRead state = KeptRead::Missing;
  auto* former = TallyUtil::unarchiveKeptObject<TallySession>(currentSessionFilePath(), &state);
  if (state == KeptRead::Unreadable) return false;
  if (!former) return true;
  TallyCrashReporting* reporter = TallyGlobalVariableStorage::sharedInstance().tallyCrashReporter();
  bool loaded = false;
  if (reporter && reporter->hasPendingCrashReport()) {
    former->setCrashed(true);
    std::string error;
    auto bytes = reporter->loadPendingCrashReportData(&error);
    loaded = bytes.has_value();
    if (bytes) {
      former->setCrashReportData(std::move(bytes));
    } else if (reporter->hasPendingCrashReport()) {
      // There but not readable: it and the session it ended wait for a later try.
      TallyUtil::tellOnce("the crash report cannot be read (" + error + "); it is kept for a later launch");
      return false;
    } else {
      tallyLog(2, "TallySession: Could not load crash report data: %s", error.c_str());
    }
  }
  // The report goes only once the session that carries it is in the saved list.
  if (!addToSavedSessions(former)) return false;
  if (loaded) reporter->purgePendingCrashReport();
  tallyLog(2, "TallySession: Add crashed former session");
  return true;
}

// `held` is set before initWithAPIKey runs, because that init saves through resetSessionData and
// saveToDisk must already know not to overwrite the former session's file.
TallySession* TallySession::sessionWithApiKey(const std::string& apiKey, Date* startTime) {
  bool held = !takeFormerSession();
  if (!held) {
    removeCurrentSessionFile();
  } else {
    TallyUtil::tellOnce("the analytics session of an earlier launch stays in " + currentSessionFilePath() +
                        "; this launch's session is not saved until it can be taken");
  }
  TallySession* session = createAutoreleased<TallySession>([&](TallySession* s) {
    s->holdsFormerSession_ = held;
    return s->initWithAPIKey(apiKey, TallyGlobalVariableStorage::sharedInstance().appVersion(), startTime);
  });
  tallyLog(2, "TallySession: Created active session with API[%s]", apiKey.c_str());
  return session;
}

// Event logging and close reports start on, pause reports and crash reporting start off, and a
// null start date means now.
bool TallySession::initWithAPIKey(const std::string& apiKey, const std::string& appVersion, Date* startDate) {
  apiKey_ = apiKey;
  appVersion_ = appVersion;
  startTime_ = startDate ? startDate : Date::date();
  eventLoggingEnabled_ = true;
  sessionReportsOnCloseEnabled_ = true;
  sessionReportsOnPauseEnabled_ = false;
  crashReportingEnabled_ = false;
  serializationVersion_ = kSerializationVersion;
  resetSessionData();
  tallyLog(2, "TallySession: Initialized session from scratch with startTime[%s]", dateText(startTime_).c_str());
  return true;
}

// Ends with the start-phase device parameters and a save, so every new or reset session is on disk
// at once. Gender -1 is the same unset value that setGenderAsString gives.
void TallySession::resetSessionData() {
  endTime_ = nullptr;
  pauseTime_ = nullptr;
  resumeTime_ = nullptr;
  totalPauseIntervalMillis_ = 0;
  sessionParams_ = adopt(new Dictionary());
  eventCounts_ = adopt(new Dictionary());
  eventLog_ = adopt(new Array());
  pendingEventLog_ = adopt(new Array());
  eventLogComplete_ = true;
  errors_ = adopt(new Array());
  totalErrorCount_ = 0;
  purchaseItems_ = adopt(new Array());
  latitude_ = longitude_ = 0;
  accuracy_ = 0;
  pageViewCount_ = 0;
  locale_ = DeviceInfo::current().localeIdentifier();
  timeZone_ = DeviceInfo::current().timeZoneName();
  gender_ = -1;
  age_ = nullptr;
  userID_.reset();
  pushToken_.reset();
  crashed_ = false;
  crashReportData_.reset();
  getSessionParametersAtPhase(0);
  saveToDisk();
}

// Called on the old session. Its pending events move to the new one with fresh ids, and the new
// start moves back to the earliest of them: an event that started 3 s before the new start becomes
// the start time.
TallySession* TallySession::sessionWithNewEventsWithApiKey(const std::string& apiKey, Date* startTime) {
  TallySession* next = sessionWithApiKey(apiKey, startTime);
  for (auto& item : *pendingEventLog_) {
    auto* event = dynamic_cast<TallyEvent*>(item.get());
    if (!event) continue;
    event->updateID();
    next->putEventIntoLog(event);
    if (event->started() && next->startTime()->timeIntervalSinceDate(event->started()) > 0)
      next->setStartTime(event->started());
  }
  pendingEventLog_->removeAllObjects();
  return next;
}

// ---- session parameters ----

void TallySession::getSessionParametersAtPhase(int phase) {
  // Phase 0 writes the ".start" keys and phase 1 the ".end" keys; any other phase writes only
  // memory.total, boot.time and the disk sizes. memory.total is the sum of the four memory
  // readings, and used disk is clamped at 0 when free space exceeds the total. Only battery state
  // 2 writes "1" for charging.
  DeviceInfo& device = DeviceInfo::current();
  MemoryReading m = device.memory();
  if (!m.ok) tallyLog(1, "Failed to fetch vm statistics");
  auto setU = [&](const char* key, unsigned long long v) { sessionParams_->setObject(String::stringWithFormat("%llu", v), key); };
  setU("memory.total", m.wired + m.active + m.inactive + m.free);
  float cpu = device.cpuLoad();
  const char* suffix = phase == 0 ? "start" : phase == 1 ? "end" : nullptr;
  if (suffix) {
    std::string s = suffix;
    setU(("memory.used.wired." + s).c_str(), m.wired);
    setU(("memory.used.active." + s).c_str(), m.active);
    setU(("memory.used.inactive." + s).c_str(), m.inactive);
    sessionParams_->setObject(String::stringWithFormat("%f", static_cast<double>(cpu)), "cpu.load." + s);
  }
  sessionParams_->setObject(String::stringWithFormat("%ld", static_cast<long>(TallyUtil::lastBootTime())), "boot.time");
  uint64_t total = TallyUtil::getDiskSize();
  uint64_t free = TallyUtil::getFreeDiskspace();
  setU("disk.size.total", total);
  setU("disk.size.used", total >= free ? total - free : 0);
  if (suffix) {
    std::string s = suffix;
    sessionParams_->setObject(String::stringWithFormat("%f", static_cast<double>(TallyUtil::getBatteryLevel())),
                              "battery.remaining." + s);
    sessionParams_->setObject(String::string(TallyUtil::getBatteryState() == 2 ? "1" : "0"), "battery.charging." + s);
  }
}

// ---- operations ----

void TallySession::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy) {
  // Accuracy is the mean of the absolute accuracies, reduced like the coordinates: horizontal -5
  // and vertical 15 give 10.
  latitude_ = reduceLocationPrecision(latitude);
  longitude_ = reduceLocationPrecision(longitude);
  accuracy_ = static_cast<float>(
      reduceLocationPrecision((std::fabs(horizontalAccuracy) + std::fabs(verticalAccuracy)) * 0.5));
  tallyLog(2, "TallySession: New location set with lat[%f] long[%f] accuracy[%f]", latitude_, longitude_,
           static_cast<double>(accuracy_));
  saveToDisk();
}

void TallySession::setEventLoggingEnabled(bool v) {
  eventLoggingEnabled_ = v;
  tallyLog(2, "TallySession: Event logging enabled[%d]", v);
}
void TallySession::setSessionReportsOnCloseEnabled(bool v) {
  sessionReportsOnCloseEnabled_ = v;
  tallyLog(2, "TallySession: Session reports on close enabled[%d]", v);
}
void TallySession::setSessionReportsOnPauseEnabled(bool v) {
  sessionReportsOnPauseEnabled_ = v;
  tallyLog(2, "TallySession: Session reports on pause enabled[%d]", v);
}
void TallySession::setCrashReportingEnabled(bool v) {
  crashReportingEnabled_ = v;
  tallyLog(2, "TallySession: Crash reporting enabled[%d]", v);
}

void TallySession::setUserID(const std::optional<std::string>& id) {
  tallyLog(2, "TallySession: Set userID[%s]", optionalText(id).c_str());
  userID_ = id;
}

// The last date moves only when a view counts, so views at 0, 0.2 and 0.4 s count twice: 0.2 is
// within 0.3 of 0, and 0.4 is not.
void TallySession::maybeIncrementPageView() {
  auto& settings = TallyGlobalVariableStorage::sharedInstance();
  Date* last = settings.lastPageViewDate();
  Date* now = Date::date();
  if (!last || now->timeIntervalSinceDate(last) > kPageViewInterval) {
    pageViewCount_++;
    settings.setLastPageViewDate(now);
  }
}

// A missing value, or anything other than "m" or "f", gives -1.
void TallySession::setGenderAsString(const std::optional<std::string>& g) {
  gender_ = g == "m" ? 1 : g == "f" ? 0 : -1;
  tallyLog(2, "TallySession: given gender [%s], _gender = [%d]", optionalText(g).c_str(), gender_);
}

void TallySession::setAgeInYears(int age) {
  // Ages outside 1 to 150 are ignored. Stores local midnight on 1 January of the year `age` years
  // before the current local year. tm_mon and tm_hour stay 0 from the zeroed struct, and tm_isdst
  // -1 lets mktime decide daylight saving.
  if (age < 1 || age > 150) return;
  time_t now = static_cast<time_t>(std::floor(Date::date()->timeIntervalSince1970()));
  tm local{};
  localtime_r(&now, &local);
  tm birth{};
  birth.tm_year = local.tm_year - age;
  birth.tm_mday = 1;
  birth.tm_isdst = -1;
  time_t t = mktime(&birth);
  age_ = Date::dateWithTimeIntervalSince1970(static_cast<double>(t));
  tallyLog(2, "TallySession: set age to [%s]", age_->description().c_str());
}

void TallySession::setPushToken(const std::optional<std::string>& token) { pushToken_ = token; }

void TallySession::recordEvent(const std::string& name, const Dictionary* parameters, bool timed) {
  tallyLog(2, "TallySession: Attempting to record Event eventName[%s] with parameters[%s]", name.c_str(),
           parameters ? parameters->description().c_str() : "(null)");
  // An empty name, or more than maxEventParameters() parameters, drops the event and marks the log
  // incomplete. While paused, the event waits in the pending log with its id already drawn.
  if (name.empty()) {
    eventLogComplete_ = false;
    tallyLog(1, "TallySession: Not logging Event eventName[%s] due to invalid eventName", name.c_str());
    return;
  }
  if (parameters && static_cast<int>(parameters->count()) > maxEventParameters()) {
    eventLogComplete_ = false;
    tallyLog(1,
             "TallySession: Not logging Event eventName[%s] because event has more than %d parameters (max allowed "
             "parameters).",
             name.c_str(), maxEventParameters());
    return;
  }
  TallyEvent* event = TallyEvent::eventWithName(name, timed, parameters);
  if (!isPaused()) {
    putEventIntoLog(event);
  } else {
    pendingEventLog_->addObject(event);
    tallyLog(2, "TallySession: Event log for eventName[%s] put to pending", name.c_str());
  }
}

// Counts events per name for up to maxEventNames() names; a new name past that limit is neither
// counted nor logged. A known name is always counted, but the event enters the log only while
// logging is enabled and fewer than maxEventLogEntries() are held; otherwise the log is marked
// incomplete.
void TallySession::putEventIntoLog(TallyEvent* event) {
  String* name = str(event->name());
  auto* stored = dynamic_cast<Number*>(eventCounts_->objectForKey(name));
  if (!stored && static_cast<int>(eventCounts_->count()) >= maxEventNames()) {
    eventLogComplete_ = false;
    return;
  }
  int count = stored ? stored->intValue() + 1 : 1;
  eventCounts_->setObject(Number::numberWithInt(count), name);
  sentUnchanged_ = false;
  tallyLog(2, "TallySession: Event count for eventName[%s] updated to count[%d]", event->name().c_str(), count);
  if (static_cast<int>(eventLog_->count()) < maxEventLogEntries() && eventLoggingEnabled_) {
    eventLog_->addObject(event);
    tallyLog(2, "TallySession: Recording event eventName[%s] with parameters[%s] complete", event->name().c_str(),
             event->parameters() ? event->parameters()->description().c_str() : "(null)");
  } else {
    eventLogComplete_ = false;
  }
}

void TallySession::endTimedEvent(const std::string& name, const Dictionary* parameters) {
  // Ends only the first unterminated event with this name, looking in the log before the pending
  // list; two open events of one name need two calls. With no match nothing changes. The parameter
  // merge keeps updateParameters' limit.
  Date* now = Date::date();
  for (Array* list : {eventLog_.get(), pendingEventLog_.get()})
    for (auto& item : *list) {
      auto* event = dynamic_cast<TallyEvent*>(item.get());
      if (event && event->isUnterminated() && event->name() == name) {
        event->setEnded(now);
        event->updateParameters(parameters);
        sentUnchanged_ = false;
        tallyLog(2, "TallySession: event named[%s] ended at %s", name.c_str(), now->description().c_str());
        return;
      }
    }
}

void TallySession::recordError(const std::string& errorId, const std::string& message,
                               const std::string& exceptionString, int errorType,
                               const std::vector<uint8_t>& liveReport) {
  // totalErrorCount_ counts every call, while at most maxErrors() error objects are kept. The
  // report bytes are kept only while crash reporting is enabled.
  totalErrorCount_++;
  sentUnchanged_ = false;
  if (static_cast<int>(errors_->count()) >= maxErrors()) {
    tallyLog(2, "TallySession: Error id[%s] not recorded", errorId.c_str());
  } else {
    std::vector<uint8_t> report = crashReportingEnabled_ ? liveReport : std::vector<uint8_t>();
    TallyError* error = TallyError::errorWithString(errorId, message, exceptionString, errorType, std::move(report));
    errors_->addObject(error);
    tallyLog(2, "TallySession: Error id[%d] updated", error->errorID());
  }
  saveToDisk();
}

void TallySession::recordPurchaseItem(Object* item) {
  if (!item) return;
  purchaseItems_->addObject(item);
  saveToDisk();
}

void TallySession::finishSession() {
  endTime_ = Date::date();
  tallyLog(2, "TallySession: Finish session with endTime[%s]", dateText(endTime_).c_str());
  endTimedEvents();
  getSessionParametersAtPhase(1);
}

void TallySession::endTimedEvents() {
  // Events ended here before (automaticallyEnded) are dated again, so after a pause and a later
  // finish their end follows the newest endTime_. Events ended by endTimedEvent keep their own
  // end.
  tallyLog(2, "TallySession: ending all unterminated timed events with _endTime[%s]...", dateText(endTime_).c_str());
  for (Array* list : {eventLog_.get(), pendingEventLog_.get()})
    for (auto& item : *list) {
      auto* event = dynamic_cast<TallyEvent*>(item.get());
      if (!event || !(event->isUnterminated() || event->automaticallyEnded())) continue;
      event->setEnded(endTime_);
      event->setAutomaticallyEnded(true);
      tallyLog(2, "TallySession: forcefully terminated event named[%s]", event->name().c_str());
    }
  tallyLog(2, "TallySession: ...finished ending un-ended timed events.");
}

void TallySession::pauseSession() {
  pauseTime_ = Date::date();
  tallyLog(2, "TallySession: Pause session with pauseTime[%s]", dateText(pauseTime_).c_str());
  finishSession();
  // After a sent report, sentUnchanged_ lets archiveSession skip resending this session until
  // something changes. The current file is dropped because the report already holds the session.
  if (sessionReportsOnPauseEnabled_ && sendSessionsToServerIncludingCurrentSession(true)) {
    sentUnchanged_ = true;
    savePending_ = false;
    dropCurrentSessionFile();
  } else {
    saveToDisk();
  }
}

// Records when resuming began, so mergeValidPendingEventLog can tell which events came before it;
// outside a pause it clears the time.
void TallySession::markSessionAsResuming() { resumeTime_ = isPaused() ? Date::date() : nullptr; }

void TallySession::resumeSession() {
  if (!isPaused()) return;
  Date* now = Date::date();
  // Adds the pause length to the total, so a pause of 2.5 s adds 2500 ms. Every pending event then
  // moves into the log.
  totalPauseIntervalMillis_ += TallyProtocolData::timeIntervalFrom(pauseTime_, now);
  pauseTime_ = nullptr;
  resumeTime_ = nullptr;
  mergePendingEventLog();
  saveToDisk();
  tallyLog(2, "TallySession: Resume session with resumeTime[%s]", now->description().c_str());
}

void TallySession::mergePendingEventLog() {
  // The pending list is replaced before the loop, so the loop walks the old list alone.
  Ref<Array> pending = pendingEventLog_;
  pendingEventLog_ = adopt(new Array());
  for (auto& item : *pending)
    if (auto* event = dynamic_cast<TallyEvent*>(item.get())) putEventIntoLog(event);
}

void TallySession::mergeValidPendingEventLog() {
  // Runs only after markSessionAsResuming set a time. An event started 1 s before resumeTime_ goes
  // to the log; one started after it stays pending.
  if (!resumeTime_) return;
  Ref<Array> remaining = adopt(new Array());
  for (auto& item : *pendingEventLog_) {
    auto* event = dynamic_cast<TallyEvent*>(item.get());
    if (event && event->started() && resumeTime_->timeIntervalSinceDate(event->started()) > 0) putEventIntoLog(event);
    else remaining->addObject(item);
  }
  pendingEventLog_ = remaining;
}

void TallySession::archiveSession() {
  tallyLog(3, "TallySession: archive session");
  mergeValidPendingEventLog();
  // kept starts true, so with pause reports on and nothing new, the session counts as kept
  // elsewhere and its current file is dropped.
  bool kept = true;
  if (sessionReportsOnPauseEnabled_) {
    // Sent at its pause: it goes out again only with something new since.
    if (eventLog_->count() > 0 && !sentUnchanged_) kept = addToSavedSessions(this);
  } else {
    kept = addToSavedSessions(this);
  }
  resumeTime_ = nullptr;
  settleCurrentSessionFile(kept);
}

void TallySession::endSession() {
  finishSession();
  // A session sent here is on its way (stored as an upload block): keeping it
  // in the saved list too would send it again at the next start.
  settleCurrentSessionFile(sessionReportsOnCloseEnabled_ ? sendSessionsToServerIncludingCurrentSession(true)
                                                         : addToSavedSessions(this));
}

// keptElsewhere is true when the session reached the saved list or a sent report.
void TallySession::settleCurrentSessionFile(bool keptElsewhere) {
  if (keptElsewhere) {
    savePending_ = false;
    dropCurrentSessionFile();
  } else {
    // Its own file keeps it until the next session (or launch) takes it.
    saveToDisk();
  }
}

bool TallySession::sendSessionsToServerIncludingCurrentSession(bool includeCurrent) {
  tallyLog(2, "TallySession: Sending sessions to server, include current %s", includeCurrent ? "YES" : "NO");
  KeptRead state = KeptRead::Missing;
  Array* saved = savedSessions(&state);
  // Records come from the saved list, Data items only, plus this session's record when asked. That
  // record may be nullopt and is then skipped. If the sender refuses, nothing is cleared and false
  // returns; with no sender instance the call still returns true and clears the list.
  std::vector<std::optional<ByteBuffer>> records;
  for (auto& item : *saved)
    if (auto* d = dynamic_cast<Data*>(item.get())) records.emplace_back(d->vec());
  if (includeCurrent) records.push_back(data());
  if (TallyGlobalVariableStorage::sharedInstance().savedResponseUrl()) {
    // A snapshot answer stands in for the upload; the saved list stays.
    TallyHTTPResponse::readFromURL(*TallyGlobalVariableStorage::sharedInstance().savedResponseUrl());
    return true;
  }
  ByteBuffer report = dataForSessions(records);
  TallyDataSender* sender = TallyDataSender::instance();
  if (sender && !sender->sendSessionsData(report)) return false;
  tallyLog(2, "TallySession: Scheduled send %lu session(s).", static_cast<unsigned long>(records.size()));
  // A list that could not be read was not in the report, and is not written over.
  if (state != KeptRead::Unreadable) setSavedSessions(Array::array());
  return true;
}

int64_t TallySession::timeIntervalSinceSessionStart(const Date* date) const {
  return TallyProtocolData::timeIntervalFrom(startTime_, date);
}

int64_t TallySession::sessionLength() const {
  // -1 while the session has no end time.
  return endTime_ ? TallyProtocolData::timeIntervalFrom(startTime_, endTime_) : -1;
}

bool TallySession::sentReportSuccessful() const {
  TallyDataSender* sender = TallyDataSender::instance();
  return sender && sender->everSentReportSuccessfully();
}

// ---- records ----

std::optional<ByteBuffer> TallySession::data() const {
  using P = TallyProtocolData;
  // Field order: header and times, string-keyed session parameters, locale, network and user
  // fields, location, page views, gender and age, event counts, event log, errors, then two empty
  // u16 counts. Returns nullopt when an event-count key is not a String, or when a log or error
  // entry has the wrong class. The reserve is only a size hint: 256 bytes plus 48 per event.
  ByteBuffer d;
  d.reserve(256 + eventLog_->count() * 48);
  P::appendUshort(static_cast<uint16_t>(serializationVersion_), d);
  P::appendString(appVersion_, d);
  P::appendTimestamp(startTime_, d);
  P::appendLong(sessionLength(), d);
  P::appendLong(totalPauseIntervalMillis_, d);
  // Only string keys are written, and the count says how many.
  uint16_t paramCount = 0;
  for (auto& e : *sessionParams_)
    if (dynamic_cast<String*>(e.key.get())) paramCount++;
  P::appendUshort(paramCount, d);
  for (auto& e : *sessionParams_)
    if (auto* key = dynamic_cast<String*>(e.key.get())) {
      P::appendString(key->str(), d);
      P::appendString(tallyText(e.value), d);
    }
  P::appendString(locale_, d);
  P::appendString(timeZone_, d);
  P::appendByte(TallyNetworkUtil::networkStatus(), d);
  P::appendString(userID(), d);
  P::appendBoolean(true, d);
  P::appendDouble(latitude_, d);
  P::appendDouble(longitude_, d);
  P::appendFloat(accuracy_, d);
  P::appendInt(pageViewCount_, d);
  P::appendByte(0, d);  // reserved
  P::appendByte(0, d);  // reserved
  P::appendByte(gender_, d);
  P::appendBoolean(age_ != nullptr, d);
  if (age_) P::appendTimestamp(age_, d);
  P::appendUshort(static_cast<uint16_t>(eventCounts_->count()), d);
  for (auto& e : *eventCounts_) {
    auto* name = dynamic_cast<String*>(e.key.get());
    if (!name) {
      tallyLog(3, "TallySession: eventName corrupted, session discarded");
      return std::nullopt;
    }
    P::appendString(name->str(), d);
    auto* n = dynamic_cast<Number*>(e.value.get());
    P::appendInt(n ? n->intValue() : 0, d);
  }
  P::appendUshort(static_cast<uint16_t>(eventLog_->count()), d);
  for (auto& item : *eventLog_) {
    auto* event = dynamic_cast<TallyEvent*>(item.get());
    if (!event) {
      tallyLog(3, "TallySession: event corrupted, session discarded");
      return std::nullopt;
    }
    event->appendDataRelativeToSessionStart(startTime_, d);
  }
  P::appendBoolean(eventLogComplete_, d);
  bool hasCrash = crashReportData_.has_value();
  // The crash entry is counted in both the total and the stored-entry count.
  P::appendInt(totalErrorCount_ + (hasCrash ? 1 : 0), d);
  P::appendUshort(static_cast<uint16_t>(errors_->count() + (hasCrash ? 1 : 0)), d);
  uint16_t largestId = 0;
  for (auto& item : *errors_) {
    auto* error = dynamic_cast<TallyError*>(item.get());
    if (!error) {
      tallyLog(3, "TallySession: error corrupted, session discarded");
      return std::nullopt;
    }
    // With stored error ids 1, 2 and 3 the crash entry gets id 4.
    largestId = std::max<uint16_t>(largestId, static_cast<uint16_t>(error->errorID()));
    error->appendToData(d);
  }
  if (hasCrash) {
    // The crash entry is dated when the record is built, not when the crash happened.
    Date* now = Date::date();
    // An empty report still counts as an entry: the count above announced it.
    ByteBuffer bytes = *crashReportData_;
    P::appendUshort(static_cast<uint16_t>(largestId + 1), d);
    P::appendTimestamp(now, d);
    P::appendString("", d);
    P::appendString("", d);
    P::appendString("", d);
    P::appendByte(TallyError::kTypeCrash, d);
    P::appendByte(1, d);
    P::appendLargeData(bytes.data(), bytes.size(), d);
  }
  P::appendUshort(0, d);
  P::appendUshort(0, d);
  return d;
}

// Layout: header, identifiers, device properties, push token, launch options, then the joined
// session records, closed by a checksum over every byte before it. nullopt records are left out
// and not counted, so [A, nullopt, B] gives a count of 2 and A's bytes followed by B's.
ByteBuffer TallySession::dataForSessions(const std::vector<std::optional<ByteBuffer>>& records) const {
  using P = TallyProtocolData;
  ByteBuffer d;
  size_t total = 512;
  for (auto& r : records)
    if (r) total += r->size();
  d.reserve(total);
  P::appendUshort(kProtocolVersion, d);
  P::appendUshort(0, d);
  P::appendLong(0, d);
  P::appendUshort(0, d);
  P::appendUshort(TallyUtil::isIPad() ? 8 : 2, d);
  P::appendUshort(kAgentVersion, d);
  P::appendTimestamp(Date::date(), d);
  P::appendString(apiKey_, d);
  P::appendString(appVersion_, d);
  auto mac = TallyUtil::getMACUID();
  auto advertiser = TallyUtil::getIdentifierForAdvertiser();
  auto vendor = TallyUtil::getIdentifierForVendor();
  // The count says how many identifiers follow. Each is written as a u16 tag and its value, in the
  // order advertiser, vendor, MAC.
  P::appendUshort(static_cast<uint16_t>((mac ? 1 : 0) + (advertiser ? 1 : 0) + (vendor ? 1 : 0)), d);
  if (advertiser) {
    P::appendUshort(7, d);
    P::appendString(*advertiser, d);
  }
  if (vendor) {
    P::appendUshort(6, d);
    P::appendString(*vendor, d);
  }
  if (mac) {
    P::appendUshort(4, d);
    P::appendShortData(mac->data(), mac->size(), d);
  }
  P::appendByte(0, d);
  P::appendBoolean(sentReportSuccessful(), d);
  // Reading the initial timestamp may store it in the keychain, hence the const_cast.
  P::appendTimestamp(const_cast<TallySession*>(this)->initialTimestamp(), d);
  P::appendTimestamp(startTime_, d);
  DeviceInfo& device = DeviceInfo::current();
  const std::pair<const char*, std::string> properties[] = {
      {"device.model.1", TallyUtil::devicePlatform()},
      {"device.os.version", device.osVersion()},
      {"device.arch", "arm32"},
      {"scr.width", std::to_string(device.screenWidth())},
      {"scr.height", std::to_string(device.screenHeight())},
  };
  // This fixed count must match the five entries of `properties`.
  P::appendUshort(5, d);
  for (auto& [key, value] : properties) {
    P::appendString(key, d);
    P::appendString(value, d);
  }
  P::appendUshort(0, d);
  P::appendBoolean(pushToken_.has_value(), d);
  if (pushToken_) P::appendString(*pushToken_, d);
  Dictionary* options = TallyGlobalVariableStorage::sharedInstance().launchOptions();
  P::appendUshort(static_cast<uint16_t>(options->count()), d);
  for (auto& e : *options) {
    P::appendString(tallyText(e.key), d);
    auto* values = dynamic_cast<Array*>(e.value.get());
    P::appendUshort(static_cast<uint16_t>(values ? values->count() : 0), d);
    if (values)
      for (auto& v : *values) P::appendString(tallyText(v), d);
  }
  uint16_t count = 0;
  ByteBuffer sessions;
  for (auto& r : records) {
    if (!r) continue;
    sessions.insert(sessions.end(), r->begin(), r->end());
    count++;
  }
  tallyLog(3, "TallySession: sessionCount[%d]", count);
  P::appendUshort(count, d);
  d.insert(d.end(), sessions.begin(), sessions.end());
  // The checksum covers everything appended so far, so it has to be the last field.
  uint32_t crc = TallyUtil::dataChecksum(d);
  tallyLog(3, "TallySession: sessions data checksum [%d]", static_cast<int>(crc));
  P::appendInt(static_cast<int32_t>(crc), d);
  return d;
}

// ---- archive ----

void TallySession::encodeWithCoder(Coder& c) const {
  // Optional fields are written only when present. The four enable flags are not archived, so a
  // decoded session has them all off.
  c.encodeInt32(kSerializationVersion, "serializationVersion");
  c.encodeObject(startTime_, "startTime");
  if (endTime_) c.encodeObject(endTime_, "endTime");
  if (pauseTime_) c.encodeObject(pauseTime_, "pauseTime");
  c.encodeInt64(totalPauseIntervalMillis_, "pauseIntervalMillis");
  c.encodeObject(sessionParams_, "sessionParams");
  c.encodeObject(eventCounts_, "eventCounts");
  c.encodeObject(pendingEventLog_, "pendingEventLog");
  c.encodeObject(eventLog_, "eventLog");
  c.encodeBool(eventLogComplete_, "eventLogComplete");
  c.encodeObject(errors_, "errors");
  c.encodeInt32(totalErrorCount_, "totalErrorCount");
  c.encodeObject(purchaseItems_, "purchaseItems");
  c.encodeDouble(latitude_, "latitude");
  c.encodeDouble(longitude_, "longitude");
  c.encodeFloat(accuracy_, "accuracy");
  c.encodeBool(crashed_, "crashed");
  if (crashReportData_) {
    Ref<Data> report(Data::dataWithBytes(crashReportData_->data(), crashReportData_->size()));
    c.encodeObject(report, "crashReportData");
  }
  Ref<String> apiKey(str(apiKey_)), appVersion(str(appVersion_)), locale(str(locale_)), tz(str(timeZone_));
  c.encodeObject(apiKey, "apiKey");
  c.encodeObject(appVersion, "appVersion");
  if (userID_) {
    Ref<String> user(str(*userID_));
    c.encodeObject(user, "userID");
  }
  c.encodeInt32(pageViewCount_, "pageViewCount");
  c.encodeObject(locale, "locale");
  c.encodeObject(tz, "timeZone");
  if (age_) c.encodeObject(age_, "age");
  c.encodeInt32(gender_, "gender");
  if (pushToken_) {
    Ref<String> token(str(*pushToken_));
    c.encodeObject(token, "pushToken");
  }
}

bool TallySession::initWithCoder(Coder& c) {
  int32_t version = c.decodeInt32ForKey("serializationVersion");
  // A version of 1 or more that differs from kSerializationVersion refuses the archive; a version
  // below 1 is accepted and kept.
  if (version >= 1 && version != kSerializationVersion) return false;
  serializationVersion_ = version;
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto* s = c.decodeObjectOfClass<String>(key);
    if (!s) return std::nullopt;
    return s->str();
  };
  // Decoded collections are copied into mutable ones, and a missing key gives an empty one, so
  // later adds never meet a null list.
  auto mutableDict = [&](const char* key) {
    auto* d = c.decodeObjectOfClass<Dictionary>(key);
    return d ? Ref<Dictionary>(Dictionary::dictionaryWithDictionary(d)) : adopt(new Dictionary());
  };
  auto mutableArray = [&](const char* key) {
    auto* a = c.decodeObjectOfClass<Array>(key);
    return a ? Ref<Array>(Array::arrayWithArray(a)) : adopt(new Array());
  };
  startTime_ = c.decodeObjectOfClass<Date>("startTime");
  endTime_ = c.decodeObjectOfClass<Date>("endTime");
  pauseTime_ = c.decodeObjectOfClass<Date>("pauseTime");
  totalPauseIntervalMillis_ = c.decodeInt64ForKey("pauseIntervalMillis");
  sessionParams_ = mutableDict("sessionParams");
  eventCounts_ = mutableDict("eventCounts");
  pendingEventLog_ = mutableArray("pendingEventLog");
  eventLog_ = mutableArray("eventLog");
  eventLogComplete_ = c.decodeBoolForKey("eventLogComplete");
  errors_ = mutableArray("errors");
  totalErrorCount_ = c.decodeInt32ForKey("totalErrorCount");
  purchaseItems_ = mutableArray("purchaseItems");
  latitude_ = c.decodeDoubleForKey("latitude");
  longitude_ = c.decodeDoubleForKey("longitude");
  accuracy_ = c.decodeFloatForKey("accuracy");
  crashed_ = c.decodeBoolForKey("crashed");
  if (auto* d = c.decodeObjectOfClass<Data>("crashReportData")) crashReportData_ = d->vec();
  apiKey_ = text("apiKey").value_or("");
  appVersion_ = text("appVersion").value_or("");
  userID_ = text("userID");
  pageViewCount_ = c.decodeInt32ForKey("pageViewCount");
  locale_ = text("locale").value_or("");
  timeZone_ = text("timeZone").value_or("");
  age_ = c.decodeObjectOfClass<Date>("age");
  gender_ = c.decodeInt32ForKey("gender");
  pushToken_ = text("pushToken");
  resumeTime_ = nullptr;
  eventLoggingEnabled_ = sessionReportsOnCloseEnabled_ = sessionReportsOnPauseEnabled_ = crashReportingEnabled_ = false;
  return true;
}

}  // namespace cb
