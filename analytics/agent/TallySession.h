// One analytics session: from its start through pauses and resumptions to
// its end. It collects events, errors, location, user data, page views and
// session parameters, keeps itself on disk while current and becomes a
// session record when saved or sent. Runs only on the agent's queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analytics/agent/TallyProtocolData.h"
#include "analytics/agent/TallyRecords.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/Values.h"

namespace cb {

class TallySession : public Object {
  CB_OBJECT(TallySession)
 public:
  static constexpr int kAgentVersion = 121;
  static constexpr const char* kAgentVersionString = "121";
  static constexpr int kSerializationVersion = 2;
  static constexpr uint16_t kProtocolVersion = 27;

  // Limits (process-wide).
  static int maxEventParameters();
  static int maxEventNames();
  static int maxEventLogEntries();
  static int maxErrors();
  static int maxSessions();
  static void setMaxSessions(int n);
  static void resetLimits();

  // Creation: picks up a former session left on disk, then makes a new one
  // (autoreleased). When the former one cannot be taken yet (it or the report
  // of the crash that ended it cannot be read, or the saved list not
  // written), it stays where it is, and the new one is not saved over it
  // until a later save manages to take it.
  static TallySession* sessionWithApiKey(const std::string& apiKey, Date* startTime);
  bool initWithAPIKey(const std::string& apiKey, const std::string& appVersion, Date* startDate);
  // A new session inheriting this one's pending events.
  TallySession* sessionWithNewEventsWithApiKey(const std::string& apiKey, Date* startTime);

  static std::string getAgentVersion();
  static std::string getAgentVersionWithBuild();
  static double reduceLocationPrecision(double v);

  // ---- files ----
  // The key whose hash names the files (the agent's current key).
  static void setFileKey(const std::string& apiKey);
  static std::string fileKey();
  static std::string sessionsFilePath();
  static std::string currentSessionFilePath();
  static std::string initialTimestampFilePath();
  static std::string oldInitialTimestampFilePathUptilAgentVersion109();
  static void removeCurrentSessionFile();
  // Of Data records; autoreleased, never nullptr (empty, with state
  // Unreadable, when the file cannot be read: it is then never written over).
  static Array* savedSessions(KeptRead* state = nullptr);
  static bool setSavedSessions(Array* records);
  // True when the saved list on disk holds the session.
  static bool addToSavedSessions(TallySession* session);
  static void removeOldSessionsIfNecessary(Array* records);
  void saveToDisk();
  Date* initialTimestamp();

  // ---- session operations ----
  void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
  void setEventLoggingEnabled(bool v);
  void setUserID(const std::optional<std::string>& id);
  void setSessionReportsOnCloseEnabled(bool v);
  void setSessionReportsOnPauseEnabled(bool v);
  void setCrashReportingEnabled(bool v);
  void maybeIncrementPageView();
  void setGenderAsString(const std::optional<std::string>& g);
  void setAgeInYears(int age);
  void setPushToken(const std::optional<std::string>& token);
  void recordEvent(const std::string& name, const Dictionary* parameters, bool timed = false);
  void endTimedEvent(const std::string& name, const Dictionary* parameters);
  // Exception or error text is "<name>: <reason>" or "nil"; type 2 or 1.
  void recordError(const std::string& errorId, const std::string& message, const std::string& exceptionString,
                   int errorType, const std::vector<uint8_t>& liveReport);
  void recordPurchaseItem(Object* item);
  void pauseSession();
  void markSessionAsResuming();
  void resumeSession();
  void endSession();
  void sendSessionsToServerForCreateSession() { sendSessionsToServerIncludingCurrentSession(false); }
  // False when the report could not be queued: the sessions stay where they are.
  bool sendSessionsToServerIncludingCurrentSession(bool includeCurrent);

  void resetSessionData();
  void finishSession();
  void archiveSession();
  void endTimedEvents();
  void putEventIntoLog(TallyEvent* event);
  void mergePendingEventLog();
  void mergeValidPendingEventLog();
  void getSessionParametersAtPhase(int phase);

  // Saving after events: at most once a second; true when saved now,
  // false when the save is left for flushPendingSave.
  bool saveAfterEvents();
  void flushPendingSave();
  bool hasPendingSave() const { return savePending_; }

  // ---- records ----
  std::optional<ByteBuffer> data() const;
  ByteBuffer dataForSessions(const std::vector<std::optional<ByteBuffer>>& records) const;

  bool isPaused() const { return pauseTime_ != nullptr; }
  int64_t timeIntervalSinceSessionStart(const Date* date) const;
  int64_t sessionLength() const;
  bool sentReportSuccessful() const;

  // ---- fields ----
  const std::string& apiKey() const { return apiKey_; }
  const std::string& appVersion() const { return appVersion_; }
  Date* startTime() const { return startTime_; }
  Date* endTime() const { return endTime_; }
  Date* pauseTime() const { return pauseTime_; }
  Date* resumeTime() const { return resumeTime_; }
  int64_t totalPauseIntervalMillis() const { return totalPauseIntervalMillis_; }
  Dictionary* sessionParams() const { return sessionParams_; }
  Dictionary* eventCounts() const { return eventCounts_; }
  Array* eventLog() const { return eventLog_; }
  Array* pendingEventLog() const { return pendingEventLog_; }
  bool eventLogComplete() const { return eventLogComplete_; }
  Array* errors() const { return errors_; }
  int32_t totalErrorCount() const { return totalErrorCount_; }
  Array* purchaseItems() const { return purchaseItems_; }
  double latitude() const { return latitude_; }
  double longitude() const { return longitude_; }
  float accuracy() const { return accuracy_; }
  int32_t pageViewCount() const { return pageViewCount_; }
  const std::string& locale() const { return locale_; }
  const std::string& timeZone() const { return timeZone_; }
  int32_t gender() const { return gender_; }
  Date* age() const { return age_; }
  std::string userID() const { return userID_.value_or(""); }
  const std::optional<std::string>& pushToken() const { return pushToken_; }
  bool crashed() const { return crashed_; }
  const std::optional<std::vector<uint8_t>>& crashReportData() const { return crashReportData_; }
  int32_t serializationVersion() const { return serializationVersion_; }
  bool eventLoggingEnabled() const { return eventLoggingEnabled_; }
  bool sessionReportsOnCloseEnabled() const { return sessionReportsOnCloseEnabled_; }
  bool sessionReportsOnPauseEnabled() const { return sessionReportsOnPauseEnabled_; }
  bool crashReportingEnabled() const { return crashReportingEnabled_; }
  void setStartTime(Date* d) { startTime_ = d; }
  void setCrashed(bool v) { crashed_ = v; }
  void setCrashReportData(std::optional<std::vector<uint8_t>> d) { crashReportData_ = std::move(d); }
  void setSessionParams(Dictionary* d) { sessionParams_ = d; }
  void setLocaleAndTimeZone(const std::string& locale, const std::string& timeZone) {
    locale_ = locale;
    timeZone_ = timeZone;
  }

  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

 private:
  void putIntoSaved();
  static bool takeFormerSession();
  void dropCurrentSessionFile();
  // After the session was put in the saved list or queued (keptElsewhere), or not.
  void settleCurrentSessionFile(bool keptElsewhere);

  std::string apiKey_;
  std::string appVersion_;
  Ref<Date> startTime_, endTime_, pauseTime_, resumeTime_;
  int64_t totalPauseIntervalMillis_ = 0;
  Ref<Dictionary> sessionParams_;
  Ref<Dictionary> eventCounts_;
  Ref<Array> eventLog_;
  Ref<Array> pendingEventLog_;
  bool eventLogComplete_ = true;
  Ref<Array> errors_;
  int32_t totalErrorCount_ = 0;
  Ref<Array> purchaseItems_;
  double latitude_ = 0, longitude_ = 0;
  float accuracy_ = 0;
  int32_t pageViewCount_ = 0;
  std::string locale_, timeZone_;
  int32_t gender_ = -1;
  Ref<Date> age_;
  std::optional<std::string> userID_;
  std::optional<std::string> pushToken_;
  std::atomic<bool> crashed_{false};
  std::optional<std::vector<uint8_t>> crashReportData_;
  int32_t serializationVersion_ = 0;
  bool eventLoggingEnabled_ = true;
  bool sessionReportsOnCloseEnabled_ = true;
  bool sessionReportsOnPauseEnabled_ = false;
  bool crashReportingEnabled_ = false;
  // Sent at its pause and unchanged since: replacing it must not send it again.
  bool sentUnchanged_ = false;
  bool savePending_ = false;
  // The current-session file still holds an earlier launch's session.
  bool holdsFormerSession_ = false;
  double lastSaveClock_ = -1e300;  // WallClock seconds of the last save
};

}  // namespace cb
