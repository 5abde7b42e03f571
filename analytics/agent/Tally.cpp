/*
 * Implements the static analytics facade: most calls check their argument, write the value into
 * the shared settings store and, only when a current session exists, hand it to that session
 * through forward. startSession runs once; it sets up crash reporting from the installed factory,
 * subscribes the life-cycle handlers to four notifications, starts reachability, the heart beater
 * and the file cache, and then creates and sends the first session. createAndSendSession replays
 * the stored settings into each new session, so values set before a session exists still reach it.
 * The life-cycle handlers pause on resign-active and, on becoming active, either resume or start a
 * new session, depending on how long the pause lasted. Most bodies run inside guarded, which hands
 * any exception to TallyUtil::handleException instead of letting it reach the caller.
 */
#include "analytics/agent/Tally.h"

#include <exception>
#include <memory>
#include <mutex>

#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyGlobalVariableStorage.h"
#include "analytics/agent/TallyImpl.h"
#include "analytics/agent/TallyLog.h"
#include "analytics/agent/TallyNetworkUtil.h"
#include "analytics/agent/TallyStorage.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

// Guards the startSessionCalled check-and-set, the crash factory and reporter, and the observer
// tokens.
std::mutex gTallyMutex;  // the Tally class lock
TallyCrashReporterFactory gCrashFactory;
// Owns the reporter the factory made; the settings store only gets its raw pointer, and shutdown
// resets it last, after the settings store's cleanup.
std::unique_ptr<TallyCrashReporting> gCrashReporter;
// Tokens returned by addObserver in startSession, so that shutdown can unsubscribe each handler.
std::vector<uint64_t> gObserverTokens;

TallyGlobalVariableStorage& agentSettings() { return TallyGlobalVariableStorage::sharedInstance(); }

// The facade never lets an exception reach the host.
template <class F>
void guarded(F&& f) {
  // Both std::exception and any other thrown type are caught, so the facade method returns
  // normally either way.
  try {
    f();
  } catch (const std::exception& e) {
    TallyUtil::handleException(e);
  } catch (...) {
    TallyUtil::handleException(std::string("unknown exception"));
  }
}

}  // namespace

void tallyRegisterArchivableClasses() {
  // call_once makes this cheap and thread-safe to repeat, whether from startSession or from a
  // direct caller.
  static std::once_flag once;
  std::call_once(once, [] {
    registerFoundationClasses();
    ClassRegistry::add<TallySession>();
    ClassRegistry::add<TallyEvent>();
    ClassRegistry::add<TallyError>();
    ClassRegistry::add<TallyDataSenderIndex>();
    ClassRegistry::add<TallyDataSenderBlockInfo>();
  });
}

namespace {

// Strings of a launch-option value: strings, numbers, dates (ms since 1970) and arrays of them.
void appendLaunchStrings(const Object* value, Array* out) {
  // Only one array level is flattened: in ["a", ["b"], 3] the inner array is skipped, giving "a"
  // and "3". Dictionaries and other types add nothing.
  if (auto* s = dynamic_cast<const String*>(value)) {
    out->addObject(String::string(s->str()));
  } else if (auto* n = dynamic_cast<const Number*>(value)) {
    out->addObject(String::string(n->description()));
  } else if (auto* d = dynamic_cast<const Date*>(value)) {
    out->addObject(String::stringWithFormat("%lld", static_cast<long long>(TallyProtocolData::millisecondsSince1970(d))));
  } else if (auto* a = dynamic_cast<const Array*>(value)) {
    for (auto& item : *a)
      if (!dynamic_cast<Array*>(item.get())) appendLaunchStrings(item, out);
  }
}

void parseDictionary(const Dictionary* dict) {
  for (auto& e : *dict) {
    // An entry whose value yields no strings, such as a nested dictionary, is not stored at all.
    Array* values = Array::array();
    appendLaunchStrings(e.value, values);
    // The key is stored by its description, so non-string keys still get a name.
    if (values->count() > 0) agentSettings().setLaunchOptionsValue(e.key->description(), values);
  }
}

void parsePropertyList(const Object* value) {
  // Takes either a dictionary or an array of dictionaries; non-dictionary array items and any
  // other value are ignored.
  if (auto* a = dynamic_cast<const Array*>(value)) {
    for (auto& item : *a)
      if (auto* d = dynamic_cast<Dictionary*>(item.get())) parseDictionary(d);
  } else if (auto* d = dynamic_cast<const Dictionary*>(value)) {
    parseDictionary(d);
  }
}

void forward(const std::function<void(TallyImpl*)>& f) {
  // With no current session the call does nothing, so callers keep the value in the settings store
  // for createAndSendSession to replay later.
  if (TallyImpl* current = TallyImpl::currentSession()) f(current);
}

}  // namespace

void Tally::setCrashReporterFactory(TallyCrashReporterFactory factory) {
  std::lock_guard<std::mutex> lock(gTallyMutex);
  // The factory is only used by a later startSession with crash reporting enabled; installing it
  // afterwards has no effect on the running agent.
  gCrashFactory = std::move(factory);
}

void Tally::startSession(const std::string& apiKey) {
  {
    std::lock_guard<std::mutex> lock(gTallyMutex);
    // Check and set happen under one lock, so a second call, even a concurrent one, logs and
    // returns; the flag is never cleared, so a session cannot be started twice.
    if (agentSettings().startSessionCalled()) {
      tallyLog(1, "Tally: startSession has been called already. It should only be called once. Returning.");
      return;
    }
    tallyLog(2, "Tally: startSession called for the first time");
    agentSettings().setStartSessionCalled(true);
  }
  // Before the agent's first write, which its queue may make at any time
  // from here on.
  TallyUtil::removeAgentStaleTemporaries();
  tallyRegisterArchivableClasses();
  tallyLog(2, "Tally: Start session called with apiKey[%s]", apiKey.c_str());
  tallyLog(1, "Tally: Starting session on Agent Version [%s] ", getTallyAgentVersion().c_str());
  if (agentSettings().crashReportingEnabled()) {
    tallyLog(2, "Tally: crash reporting enabled");
    std::lock_guard<std::mutex> lock(gTallyMutex);
    // The default error text is what gets logged when no factory was installed.
    if (gCrashFactory) gCrashReporter = gCrashFactory();
    std::string error = "no crash reporter available";
    if (gCrashReporter && gCrashReporter->enableCrashReporter(&error)) {
      agentSettings().setTallyCrashReporter(gCrashReporter.get());
    } else {
      tallyLog(2, "Tally: Failed to initialize crash reporter: %s", error.c_str());
      // A reporter that failed to enable is still handed to the settings store, so logErrorOfType
      // can still ask it for live reports.
      if (gCrashReporter) agentSettings().setTallyCrashReporter(gCrashReporter.get());
    }
  }
  // Must be stored before the file cache and createAndSendSession below, which both read the key
  // back from the settings store.
  agentSettings().setApiKey(apiKey);
  auto& center = NotificationCenter::defaultCenter();
  {
    std::lock_guard<std::mutex> lock(gTallyMutex);
    // The lambdas route each notification to the matching static handler; each token is kept for
    // shutdown.
    gObserverTokens.push_back(center.addObserver(kTallyAppWillTerminateNotification, nullptr, [](Notification*) { endSession(); }));
    gObserverTokens.push_back(center.addObserver(kTallyAppWillResignActiveNotification, nullptr,
                                                 [](Notification*) { applicationWillResignActive(); }));
    gObserverTokens.push_back(center.addObserver(kTallyAppWillEnterForegroundNotification, nullptr,
                                                 [](Notification*) { applicationWillEnterForeground(); }));
    gObserverTokens.push_back(center.addObserver(kTallyAppDidBecomeActiveNotification, nullptr,
                                                 [](Notification*) { applicationDidBecomeActive(); }));
  }
  TallyNetworkUtil::initNetworkReachability();
  TallyHeartBeater::createAndStartInstance(1.0);
  TallyFileCache::createInstanceWithApiKey(agentSettings().apiKey(), TallySession::kAgentVersionString);
  createAndSendSession();
  // Runs on the agent's queue rather than on the calling thread.
  TallyImpl::instance()->queue().async([] { TallyUtil::cleanupStoredIdentifierForVendor(); });
  tallyLog(2, "Tally: Finish starting session with apiKey[%s]", agentSettings().apiKey().c_str());
}

void Tally::startSession(const std::string& apiKey, const Dictionary* launchOptions) {
  // The options reach the settings store before startSession creates the first session; they are
  // stored even if startSession then returns early.
  setLaunchOptions(launchOptions);
  startSession(apiKey);
}

void Tally::createAndSendSession() {
  // Called by startSession and by applicationDidBecomeActive after a long pause. Each public
  // setter both rewrites the setting and forwards it to the new session, which is how stored
  // values reach it.
  guarded([] {
    TallyImpl::setupCurrentSessionWithKey(agentSettings().apiKey());
    setSessionReportsOnCloseEnabled(agentSettings().sessionReportsOnCloseEnabled());
    setSessionReportsOnPauseEnabled(agentSettings().sessionReportsOnPauseEnabled());
    setBackgroundSessionEnabled(agentSettings().backgroundSessionEnabled());
    setEventLoggingEnabled(agentSettings().eventLoggingEnabled());
    setCrashReportingEnabled(agentSettings().crashReportingEnabled());
    setAge(agentSettings().age());
    // A user ID or gender is replayed only if one was stored.
    if (auto id = agentSettings().userID()) setUserID(id);
    if (auto g = agentSettings().gender()) setGender(g);
    forward([](TallyImpl* s) { s->sendSessionsToServerForCreateSession(); });
  });
}

void Tally::setUserID(const std::optional<std::string>& userID) {
  guarded([&] {
    // The session gets the value first; nullopt is forwarded and stored as is, and logged as
    // "(null)".
    forward([&](TallyImpl* s) { s->setUserID(userID); });
    tallyLog(2, "Tally: setUserID[%s]", userID ? userID->c_str() : "(null)");
    agentSettings().setUserID(userID);
  });
}

void Tally::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy) {
  guarded([&] {
    TallyGlobalVariableStorage::Location l;
    l.latitude = latitude;
    l.longitude = longitude;
    l.horizontalAccuracy = horizontalAccuracy;
    l.verticalAccuracy = verticalAccuracy;
    // The fix is stamped with the current time when it is recorded, not when it was measured.
    l.timestamp = Date::date()->timeIntervalSince1970();
    agentSettings().setLocation(l);
    forward([&](TallyImpl* s) { s->setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy); });
  });
}

void Tally::logEvent(std::string_view eventName, const Dictionary* parameters, bool timed) {
  guarded([&] {
    TallyImpl* current = TallyImpl::currentSession();
    // Unlike the setters, an event with no current session is dropped and not kept anywhere.
    if (!current) return;
    // The parameters are copied here: the caller may change its dictionary afterwards.
    Ref<Dictionary> copy = parameters ? adopt(static_cast<Dictionary*>(parameters->copy())) : nullptr;
    current->recordEvent(std::string(eventName), std::move(copy), timed);
  });
}

void Tally::logEvent(const Object* eventName, const Dictionary* parameters, bool timed) {
  auto* name = dynamic_cast<const String*>(eventName);
  if (!name) {
    tallyLog(2, "Tally: Event not logged -- eventName must be of NSString type.");
    return;
  }
  logEvent(name->str(), parameters, timed);
}

void Tally::setLaunchOptions(const Dictionary* launchOptions) {
  if (!launchOptions) return;
  // The count before parsing decides, at the end, whether any known key was found.
  size_t before = agentSettings().launchOptionsCount();
  tallyLog(2, "TallySession: Setting launchOptions [%s], count %lu ", launchOptions->description().c_str(),
           static_cast<unsigned long>(before));
  auto one = [](const Object* v) {
    Array* a = Array::array();
    appendLaunchStrings(v, a);
    return a;
  };
  // The URL and source-application values are stored under their own key names.
  for (const char* key : {"UIApplicationLaunchOptionsURLKey", "UIApplicationLaunchOptionsSourceApplicationKey"})
    if (Object* v = launchOptions->objectForKey(key)) {
      tallyLog(2, "TallySession: Getting launchOptions from %s[%s] ", key, v->description().c_str());
      agentSettings().setLaunchOptionsValue(key, one(v));
    }
  // The remote-notification and location values are stored under names with a "Flag" suffix; the
  // newsstand value keeps its own name.
  if (Object* v = launchOptions->objectForKey("UIApplicationLaunchOptionsRemoteNotificationKey"))
    agentSettings().setLaunchOptionsValue("UIApplicationLaunchOptionsRemoteNotificationKeyFlag", one(v));
  if (Object* v = launchOptions->objectForKey("UIApplicationLaunchOptionsLocationKey"))
    agentSettings().setLaunchOptionsValue("UIApplicationLaunchOptionsLocationKeyFlag", one(v));
  if (Object* v = launchOptions->objectForKey("UIApplicationLaunchOptionsNewsstandDownloadsKey"))
    agentSettings().setLaunchOptionsValue("UIApplicationLaunchOptionsNewsstandDownloadsKey", one(v));
  if (Object* v = launchOptions->objectForKey("UIApplicationLaunchOptionsAnnotationKey")) parsePropertyList(v);
  // When the count has not changed, the whole dictionary is parsed: for example {"campaign": "x"}
  // with no known key is stored as "campaign" -> ["x"].
  if (agentSettings().launchOptionsCount() == before) parsePropertyList(launchOptions);
  tallyLog(3, "TallySession: END:Setting launchOptions [%s]", launchOptions->description().c_str());
}

void Tally::setAppVersion(const std::string& version) {
  // The version is only accepted before a session exists; afterwards it is refused with a log
  // line.
  if (TallyImpl::currentSession()) {
    tallyLog(1, "Tally: Please call setAppVersion before startSession.");
    return;
  }
  agentSettings().setAppVersion(version);
  tallyLog(2, "Tally: setAppVersion[%s]", version.c_str());
}

std::string Tally::getTallyAgentVersion() { return TallySession::getAgentVersionWithBuild(); }
void Tally::setLogLevel(int level) { TallyUtil::setLogLevel(level); }
// Debug on sets level 2 and off sets level 1, rather than turning logging off.
void Tally::setDebugLogEnabled(bool enabled) { TallyUtil::setLogLevel(enabled ? 2 : 1); }
void Tally::setShowErrorInLogEnabled(bool enabled) { TallyUtil::setShowErrorInLogEnabled(enabled); }
// applicationDidBecomeActive compares this value, in seconds, with the pause length to choose
// between resuming and starting a new session.
int Tally::sessionContinueSeconds() { return agentSettings().pauseSecondsBeforeStartingNewSession(); }
void Tally::setSessionContinueSeconds(int seconds) { agentSettings().setPauseSecondsBeforeStartingNewSession(seconds); }
void Tally::setMaxSessionsSaved(int count) { TallySession::setMaxSessions(count); }

void Tally::setSessionReportsOnCloseEnabled(bool enabled) {
  guarded([&] {
    agentSettings().setSessionReportsOnCloseEnabled(enabled);
    forward([&](TallyImpl* s) { s->setSessionReportsOnCloseEnabled(enabled); });
  });
}

void Tally::setSessionReportsOnPauseEnabled(bool enabled) {
  guarded([&] {
    agentSettings().setSessionReportsOnPauseEnabled(enabled);
    forward([&](TallyImpl* s) { s->setSessionReportsOnPauseEnabled(enabled); });
  });
}

void Tally::setEventLoggingEnabled(bool enabled) {
  guarded([&] {
    agentSettings().setEventLoggingEnabled(enabled);
    forward([&](TallyImpl* s) { s->setEventLoggingEnabled(enabled); });
  });
}

void Tally::setCrashReportingEnabled(bool enabled) {
  forward([&](TallyImpl* s) { s->setCrashReportingEnabled(enabled); });
  agentSettings().setCrashReportingEnabled(enabled);
}

void Tally::setBackgroundSessionEnabled(bool enabled) {
  // Stored only, never forwarded: it takes effect through applicationWillResignActive and through
  // the replay in createAndSendSession.
  guarded([&] {
    agentSettings().setBackgroundSessionEnabled(enabled);
    tallyLog(2, "Tally: Background session enabled[%d]", enabled);
  });
}

void Tally::setGender(const std::optional<std::string>& gender) {
  guarded([&] {
    forward([&](TallyImpl* s) { s->setGenderAsString(gender); });
    tallyLog(2, "Tally: setGender[%s]", gender ? gender->c_str() : "(null)");
    agentSettings().setGender(gender);
  });
}

void Tally::setGender(const Object* gender) {
  auto* s = dynamic_cast<const String*>(gender);
  if (!s) {
    tallyLog(2, "Tally: setGender failed -- gender must be of NSString type.");
    return;
  }
  setGender(std::optional<std::string>(s->str()));
}

void Tally::setAge(int age) {
  guarded([&] {
    agentSettings().setAge(age);
    forward([&](TallyImpl* s) { s->setAgeInYears(age); });
  });
}

void Tally::setPushToken(const std::optional<std::string>& tokenDescription) {
  // nullopt is ignored and leaves the stored token as it was; the session gets the value read back
  // from the settings store.
  if (!tokenDescription) return;
  agentSettings().setPushToken(*tokenDescription);
  forward([](TallyImpl* s) { s->setPushToken(agentSettings().pushToken()); });
}

void Tally::endTimedEvent(std::string_view eventName, const Dictionary* parameters) {
  guarded([&] {
    // The copy is made even when no session exists, and it is then dropped.
    Ref<Dictionary> copy = parameters ? adopt(static_cast<Dictionary*>(parameters->copy())) : nullptr;
    forward([&](TallyImpl* s) { s->endTimedEvent(std::string(eventName), copy); });
  });
}

void Tally::endTimedEvent(const Object* eventName, const Dictionary* parameters) {
  auto* name = dynamic_cast<const String*>(eventName);
  if (!name) {
    tallyLog(2, "Tally: Event not logged -- eventName must be of NSString type.");
    return;
  }
  endTimedEvent(name->str(), parameters);
}

namespace {
// type is 2 for an exception and 1 for an error, which also picks the word in the log line.
void logErrorOfType(const std::string& errorId, const std::string& message, const std::optional<std::string>& text,
                    int type) {
  guarded([&] {
    std::vector<uint8_t> live;
    // A live report is attached only with crash reporting enabled and a reporter set; if
    // generation fails, the error is sent with an empty report.
    if (agentSettings().crashReportingEnabled()) {
      std::string error = "no crash reporter";
      std::optional<std::vector<uint8_t>> report;
      if (TallyCrashReporting* reporter = agentSettings().tallyCrashReporter()) report = reporter->generateLiveReport(&error);
      if (report) live = std::move(*report);
      else tallyLog(2, "TallySession: Failed to generate crash report: %s", error.c_str());
    }
    // A missing text is sent as the literal string "nil".
    std::string exceptionText = text.value_or("nil");
    tallyLog(2, "TallySession: Recording error id[%s] with message[%s] and %s[%s]", errorId.c_str(), message.c_str(),
             type == 2 ? "exception" : "error", exceptionText.c_str());
    forward([&](TallyImpl* s) { s->recordError(errorId, message, exceptionText, type, live); });
  });
}
}  // namespace

void Tally::logErrorWithException(const std::string& errorId, const std::string& message,
                                  const std::optional<std::string>& exceptionText) {
  logErrorOfType(errorId, message, exceptionText, 2);
}

void Tally::logErrorWithError(const std::string& errorId, const std::string& message,
                              const std::optional<std::string>& errorText) {
  logErrorOfType(errorId, message, errorText, 1);
}

void Tally::logError(const Object* errorId, const Object* message, const std::optional<std::string>& exceptionText) {
  // Both the ID and the message must be Strings; if either is not, nothing is recorded.
  auto* id = dynamic_cast<const String*>(errorId);
  if (!id) {
    tallyLog(2, "Tally: Error not logged -- errorId must be of NSString type.");
    return;
  }
  auto* text = dynamic_cast<const String*>(message);
  if (!text) {
    tallyLog(2, "Tally: Error not logged -- message must be of NSString type.");
    return;
  }
  logErrorWithException(id->str(), text->str(), exceptionText);
}

void Tally::logPageView() {
  guarded([] { forward([](TallyImpl* s) { s->maybeIncrementPageView(); }); });
}

void Tally::setServerURL(const std::string& url) { TallyNetworkUtil::setServerURL(url); }
void Tally::setAppCloudServerToStaging(bool staging) { TallyNetworkUtil::setAppCloudServerToStaging(staging); }
void Tally::setSecureTransportEnabled(bool enabled) {
  guarded([&] { TallyNetworkUtil::setSecureTransportEnabled(enabled); });
}

void Tally::endSession() {
  guarded([] {
    tallyLog(3, "Tally: endSession called.");
    forward([](TallyImpl* s) { s->endSession(); });
  });
}

void Tally::pauseSession() {
  guarded([] {
    // The pause time stored here is what applicationDidBecomeActive measures the pause from.
    agentSettings().setPauseTime(Date::date());
    forward([](TallyImpl* s) { s->pauseSession(); });
  });
}

void Tally::pauseBackgroundSession() {
  // Only pauses when the application is in the background; otherwise the call does nothing.
  if (!TallyUtil::applicationInBackground()) return;
  pauseSession();
}

void Tally::applicationWillResignActive() {
  // With background sessions enabled, resigning active does not pause the session.
  if (!agentSettings().backgroundSessionEnabled()) pauseSession();
}

void Tally::applicationWillEnterForeground() {
  guarded([] { forward([](TallyImpl* s) { s->markSessionAsResuming(); }); });
}

void Tally::applicationDidBecomeActive() {
  Date* pause = agentSettings().pauseTime();
  // With no stored pause, elapsed is 0, so the session is resumed. The stored time is not cleared
  // here, so a later activation measures from the same pause.
  int64_t elapsed = pause ? TallyProtocolData::timeIntervalFrom(pause, Date::date()) : 0;
  // 64-bit: a continue interval above 24 days must not wrap negative.
  int64_t limit = static_cast<int64_t>(agentSettings().pauseSecondsBeforeStartingNewSession()) * 1000;
  // Elapsed is compared in milliseconds: with 10 continue seconds the limit is 10000, so a
  // 12-second pause (12000) starts a new session.
  if (elapsed > limit) {
    tallyLog(3, "Tally: setSessionContinueSeconds exceeded. AutoIncrement is resetting");
    createAndSendSession();
  } else {
    forward([](TallyImpl* s) { s->resumeSession(); });
  }
}

void Tally::shutdown() {
  {
    std::lock_guard<std::mutex> lock(gTallyMutex);
    // Observers are removed first, so no life-cycle handler can run while the singletons below are
    // released.
    for (uint64_t token : gObserverTokens) NotificationCenter::defaultCenter().removeObserverToken(token);
    gObserverTokens.clear();
  }
  TallyImpl::cleanup();
  TallyHeartBeater::cleanup();
  TallyFileCache::cleanup();
  TallyNetworkUtil::cleanup();
  TallyGlobalVariableStorage::cleanup();
  std::lock_guard<std::mutex> lock(gTallyMutex);
  // Reset last, after the settings store holding its raw pointer has been cleaned up.
  gCrashReporter.reset();
}

std::string tallyApplySettings() {
  auto s = Settings::current();
  TallyUtil::setLogLevel(static_cast<int>(s->get(settings::kAnalyticsLogLevel)));
  TallyNetworkUtil::setServerURL(s->get(settings::kAnalyticsServerURL));
  TallyNetworkUtil::setRequestTimeout(s->get(settings::kAnalyticsRequestTimeout));
  // This writes into the settings store, where applicationDidBecomeActive reads it back.
  Tally::setSessionContinueSeconds(static_cast<int>(s->get(settings::kAnalyticsContinueSeconds)));
  Tally::setMaxSessionsSaved(static_cast<int>(s->get(settings::kAnalyticsMaxSessionsSaved)));
  // Only the key is returned; the caller still has to pass it to startSession.
  return s->get(settings::kAnalyticsKey);
}

}  // namespace cb
