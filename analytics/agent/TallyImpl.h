// The agent's queue and its current session: every session operation hops
// onto the serial queue "com.Tally.Analytics.Session"; records and setters
// go asynchronously, endSession and the getters synchronously.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analytics/agent/TallySession.h"
#include "platform/foundation/DispatchQueue.h"

namespace cb {

class TallyImpl {
 public:
  static constexpr const char* kQueueLabel = "com.Tally.Analytics.Session";

  // Made on the first call.
  static TallyImpl* instance();
  // The proxy installed by the latest setupCurrentSessionWithKey, nullptr before.
  static TallyImpl* currentSession();
  static void setupCurrentSessionWithKey(const std::string& key);
  // Drains the queue, then releases the proxy and its session.
  static void cleanup();

  DispatchQueue& queue() { return *queue_; }
  bool isBackgroundSupported() const { return false; }
  const std::string& apiKey() const { return apiKey_; }

  void setupForApiKey(const std::string& key);

  void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
  void setEventLoggingEnabled(bool v);
  void setUserID(std::optional<std::string> id);
  void setSessionReportsOnCloseEnabled(bool v);
  void setSessionReportsOnPauseEnabled(bool v);
  void setCrashReportingEnabled(bool v);
  void maybeIncrementPageView();
  void setGenderAsString(std::optional<std::string> g);
  void setAgeInYears(int age);
  void setPushToken(std::optional<std::string> token);
  void recordEvent(std::string name, Ref<Dictionary> parameters, bool timed);
  void endTimedEvent(std::string name, Ref<Dictionary> parameters);
  void recordError(std::string errorId, std::string message, std::string exceptionString, int errorType,
                   std::vector<uint8_t> liveReport);
  void recordPurchaseItem(Ref<Object> item);
  void pauseSession();
  void markSessionAsResuming();
  void resumeSession();
  void endSession();  // waits
  void sendSessionsToServerForCreateSession();

  // Getters (wait for the queue).
  double latitude();
  double longitude();
  float accuracy();
  int gender();
  Ref<Date> age();
  int pageViewCount();
  Ref<Date> pauseTime();

  // Runs `work` with the current session (maybe nullptr) on the queue and waits.
  void withSession(const std::function<void(TallySession*)>& work);

  ~TallyImpl();

 private:
  TallyImpl();
  void async(std::function<void(TallySession*)> work);
  void afterEvents(TallySession* session);
  void flushLoop();

  std::unique_ptr<DispatchQueue> queue_;
  Ref<TallySession> session_;  // the queue's alone
  std::string apiKey_;
  Ref<Date> startTime_;

  // Saves caused by events are batched: at most one a second.
  std::mutex flushMutex_;
  std::condition_variable flushCv_;
  bool flushArmed_ = false;
  bool flushStopping_ = false;
  std::thread flushThread_;
};

// The repeating heartbeat notification "TallyHeartBeatNotification".
class TallyHeartBeater {
 public:
  static constexpr const char* kNotification = "TallyHeartBeatNotification";
  // The first call schedules the timer on the calling thread's run loop.
  static TallyHeartBeater* createAndStartInstance(double interval);
  static TallyHeartBeater* instance();
  static void cleanup();
  double interval() const { return interval_; }
  ~TallyHeartBeater();

 private:
  void start(double interval);
  double interval_ = 0;
  Ref<Object> timer_;
};

}  // namespace cb
