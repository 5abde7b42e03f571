// The analytics agent's public face: class methods only, called on the
// host's main thread. Arguments are checked here and every session
// operation goes to the agent's serial queue; nothing returns an error.
//
// The agent sends nothing unless an API key (startSession) and a
// collection endpoint (setServerURL, or the setting "analytics.server_url")
// are configured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/agent/TallyCrashReporting.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/NotificationCenter.h"

namespace cb {

// Life-cycle notifications the agent follows (posted by the application layer).
inline constexpr const char* kTallyAppWillTerminateNotification = kAppWillTerminateNotification;
inline constexpr const char* kTallyAppWillResignActiveNotification = kAppWillResignActiveNotification;
inline constexpr const char* kTallyAppWillEnterForegroundNotification = kAppWillEnterForegroundNotification;
inline constexpr const char* kTallyAppDidBecomeActiveNotification = kAppDidBecomeActiveNotification;

class Tally {
 public:
  Tally() = delete;

  // ---- what the game uses ----
  static void startSession(const std::string& apiKey);
  static void setUserID(const std::optional<std::string>& userID);
  static void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
  static void logEvent(std::string_view eventName, const Dictionary* parameters = nullptr, bool timed = false);
  // The checked form: a name that is not a String is refused.
  static void logEvent(const Object* eventName, const Dictionary* parameters, bool timed);

  // ---- the rest ----
  static void startSession(const std::string& apiKey, const Dictionary* launchOptions);
  static void setLaunchOptions(const Dictionary* launchOptions);
  static void setAppVersion(const std::string& version);
  static std::string getTallyAgentVersion();
  static void setLogLevel(int level);
  static void setDebugLogEnabled(bool enabled);
  static void setShowErrorInLogEnabled(bool enabled);
  static int sessionContinueSeconds();
  static void setSessionContinueSeconds(int seconds);
  static void setMaxSessionsSaved(int count);
  static void setSessionReportsOnCloseEnabled(bool enabled);
  static void setSessionReportsOnPauseEnabled(bool enabled);
  static void setEventLoggingEnabled(bool enabled);
  static void setCrashReportingEnabled(bool enabled);
  static void setBackgroundSessionEnabled(bool enabled);
  static void setGender(const std::optional<std::string>& gender);
  static void setGender(const Object* gender);
  static void setAge(int age);
  static void setPushToken(const std::optional<std::string>& tokenDescription);
  static void endTimedEvent(std::string_view eventName, const Dictionary* parameters);
  static void endTimedEvent(const Object* eventName, const Dictionary* parameters);
  // An exception's or error's text is "<name>: <reason>"; nullopt writes "nil".
  static void logErrorWithException(const std::string& errorId, const std::string& message,
                                    const std::optional<std::string>& exceptionText);
  static void logErrorWithError(const std::string& errorId, const std::string& message,
                                const std::optional<std::string>& errorText);
  static void logError(const Object* errorId, const Object* message, const std::optional<std::string>& exceptionText);
  static void logPageView();
  static void setServerURL(const std::string& url);
  static void setAppCloudServerToStaging(bool staging);
  static void setSecureTransportEnabled(bool enabled);
  static void endSession();
  static void pauseSession();
  static void pauseBackgroundSession();
  static void applicationWillResignActive();
  static void applicationWillEnterForeground();
  static void applicationDidBecomeActive();
  static bool sendUsageInfo() { return true; }
  static void createAndSendSession();

  // The crash reporter library installs its factory before startSession.
  static void setCrashReporterFactory(TallyCrashReporterFactory factory);

  // Releases the agent's singletons (waits for its queue).
  static void shutdown();
};

// Applies the "analytics.*" settings (endpoint, log level, timeout, continue
// interval, saved-session limit) and answers the configured key
// ("analytics.key"); call before startSession.
std::string tallyApplySettings();
// Registers the agent's archivable classes (done by startSession; idempotent).
void tallyRegisterArchivableClasses();

}  // namespace cb
