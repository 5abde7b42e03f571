/*
 * Owns the process-wide agent proxy and its serial queue; the current session lives on that queue
 * and is touched only there. Setters and records wrap their work in queue tasks, and each task
 * runs only if a session exists when it executes. endSession and the generated getters wait on the
 * queue through withSession, and the getters return fallbacks when there is no session. Recorded
 * events arm a separate flush thread, which waits one second and then queues a single
 * flushPendingSave, so events in that window share one save. A second singleton posts a repeating
 * heartbeat notification from a run-loop timer.
 */
#include "analytics/agent/TallyImpl.h"

#include <chrono>

#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

namespace cb {

namespace {
// Guards gImpl only; gCurrentMutex below guards gCurrent.
std::mutex gImplMutex;     // the TallyImpl class lock
std::mutex gCurrentMutex;  // the TallySession class lock
std::unique_ptr<TallyImpl> gImpl;
TallyImpl* gCurrent = nullptr;
constexpr auto kFlushDelay = std::chrono::seconds(1);
}  // namespace

TallyImpl* TallyImpl::instance() {
  std::lock_guard<std::mutex> lock(gImplMutex);
  if (!gImpl) {
    gImpl.reset(new TallyImpl());
  }
  return gImpl.get();
}

TallyImpl* TallyImpl::currentSession() {
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  return gCurrent;
}

// Holds the current-session lock while instance() takes the implementation lock, so when both are
// held the order is current first, then implementation; setupForApiKey only posts queue work, so
// the lock is held briefly.
void TallyImpl::setupCurrentSessionWithKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(gCurrentMutex);
  gCurrent = instance();
  gCurrent->setupForApiKey(key);
}

// Clears gCurrent first so later callers see no proxy, moves the proxy out under its lock, and
// drains outside any lock so every queued task has run before the sender is cleaned up; the
// moved-out proxy is destroyed at scope end, which runs the destructor's final save.
void TallyImpl::cleanup() {
  {
    std::lock_guard<std::mutex> lock(gCurrentMutex);
    gCurrent = nullptr;
  }
  std::unique_ptr<TallyImpl> impl;
  {
    std::lock_guard<std::mutex> lock(gImplMutex);
    impl = std::move(gImpl);
  }
  // A second cleanup, or one before any instance() call, returns here and skips the sender
  // cleanup.
  if (!impl) return;
  impl->queue_->drain();
  TallyDataSender::cleanup();
}

TallyImpl::TallyImpl() : queue_(std::make_unique<DispatchQueue>(kQueueLabel)) {
  // The thread captures this; every flush member is already initialised because the assignment
  // happens in the body.
  flushThread_ = std::thread([this] { flushLoop(); });
}

// Stops and joins the flush thread first so it cannot post work afterwards, then does the last
// save and drops the session on the queue (session_ belongs to it), and only then destroys the
// queue.
TallyImpl::~TallyImpl() {
  {
    std::lock_guard<std::mutex> lock(flushMutex_);
    flushStopping_ = true;
  }
  flushCv_.notify_all();
  flushThread_.join();
  queue_->sync([this] {
    if (session_) session_->flushPendingSave();
    session_ = nullptr;
  });
  queue_.reset();
}

void TallyImpl::flushLoop() {
  std::unique_lock<std::mutex> lock(flushMutex_);
  while (!flushStopping_) {
    flushCv_.wait(lock, [this] { return flushStopping_ || flushArmed_; });
    if (flushStopping_) break;
    // The predicate lets this wait end early only on stop, so spurious wakeups keep the full
    // one-second delay.
    flushCv_.wait_for(lock, kFlushDelay, [this] { return flushStopping_; });
    // Arming that happens during the delay is cleared here, but the save posted just after still
    // covers those events.
    flushArmed_ = false;
    if (flushStopping_) break;
    queue_->async([this] {
      if (session_) session_->flushPendingSave();
    });
  }
}

// Runs on the queue; when the session's saveAfterEvents returns true, no deferred flush is armed.
void TallyImpl::afterEvents(TallySession* session) {
  if (session->saveAfterEvents()) return;
  {
    std::lock_guard<std::mutex> lock(flushMutex_);
    flushArmed_ = true;
  }
  flushCv_.notify_all();
}

// The session check happens when the task runs, not at call time, so work posted before
// setupForApiKey's task creates a session is dropped.
void TallyImpl::async(std::function<void(TallySession*)> work) {
  queue_->async([this, work = std::move(work)] {
    if (session_) work(session_);
  });
}

// Capturing work by reference is sound because sync blocks until the task finishes.
void TallyImpl::withSession(const std::function<void(TallySession*)>& work) {
  queue_->sync([this, &work] { work(session_); });
}

// apiKey_ and startTime_ are written on the caller's thread; the task captures its own copies. An
// empty key archives any existing session and leaves none, so later async work is dropped. A
// non-empty key archives and replaces the existing session, or creates the first one.
void TallyImpl::setupForApiKey(const std::string& key) {
  apiKey_ = key;
  startTime_ = Date::date();
  Ref<Date> start = startTime_;
  bool hasKey = !key.empty();
  queue_->async([this, key, start, hasKey] {
    TallySession::setFileKey(key);
    // The sender's data key is the agent's key: it starts once that is known.
    TallyDataSender::setupInstanceWithQueue(queue_.get());
    TallyAutoIncrement::instance().resetAll();
    if (session_) {
      session_->archiveSession();
      session_ = hasKey ? session_->sessionWithNewEventsWithApiKey(key, start) : nullptr;
    } else if (hasKey) {
      session_ = TallySession::sessionWithApiKey(key, start);
    }
  });
}

void TallyImpl::setLatitude(double la, double lo, float h, float v) {
  async([=](TallySession* s) { s->setLatitude(la, lo, h, v); });
}
void TallyImpl::setEventLoggingEnabled(bool v) {
  async([v](TallySession* s) { s->setEventLoggingEnabled(v); });
}
void TallyImpl::setUserID(std::optional<std::string> id) {
  async([id](TallySession* s) { s->setUserID(id); });
}
void TallyImpl::setSessionReportsOnCloseEnabled(bool v) {
  async([v](TallySession* s) { s->setSessionReportsOnCloseEnabled(v); });
}
void TallyImpl::setSessionReportsOnPauseEnabled(bool v) {
  async([v](TallySession* s) { s->setSessionReportsOnPauseEnabled(v); });
}
void TallyImpl::setCrashReportingEnabled(bool v) {
  async([v](TallySession* s) { s->setCrashReportingEnabled(v); });
}
void TallyImpl::maybeIncrementPageView() {
  async([](TallySession* s) { s->maybeIncrementPageView(); });
}
void TallyImpl::setGenderAsString(std::optional<std::string> g) {
  async([g](TallySession* s) { s->setGenderAsString(g); });
}
void TallyImpl::setAgeInYears(int age) {
  async([age](TallySession* s) { s->setAgeInYears(age); });
}
void TallyImpl::setPushToken(std::optional<std::string> token) {
  async([token](TallySession* s) { s->setPushToken(token); });
}

// Posts directly instead of through async because the flush must be armed after the event is
// recorded.
void TallyImpl::recordEvent(std::string name, Ref<Dictionary> parameters, bool timed) {
  queue_->async([this, name = std::move(name), parameters = std::move(parameters), timed] {
    if (!session_) return;
    session_->recordEvent(name, parameters, timed);
    afterEvents(session_);
  });
}

void TallyImpl::endTimedEvent(std::string name, Ref<Dictionary> parameters) {
  queue_->async([this, name = std::move(name), parameters = std::move(parameters)] {
    if (!session_) return;
    session_->endTimedEvent(name, parameters);
    afterEvents(session_);
  });
}

void TallyImpl::recordError(std::string errorId, std::string message, std::string exceptionString, int errorType,
                            std::vector<uint8_t> liveReport) {
  async([=](TallySession* s) { s->recordError(errorId, message, exceptionString, errorType, liveReport); });
}

void TallyImpl::recordPurchaseItem(Ref<Object> item) {
  async([item](TallySession* s) { s->recordPurchaseItem(item); });
}

void TallyImpl::pauseSession() {
  async([](TallySession* s) { s->pauseSession(); });
}
void TallyImpl::markSessionAsResuming() {
  async([](TallySession* s) { s->markSessionAsResuming(); });
}
void TallyImpl::resumeSession() {
  async([](TallySession* s) { s->resumeSession(); });
}
void TallyImpl::endSession() {
  withSession([](TallySession* s) {
    if (s) s->endSession();
  });
}
void TallyImpl::sendSessionsToServerForCreateSession() {
  async([](TallySession* s) { s->sendSessionsToServerForCreateSession(); });
}

// out starts at the fallback and is overwritten on the queue only when a session exists; for
// example, gender() returns -1 before any session is created.
#define CB_TALLY_GETTER(type, name, expr, fallback) \
  type TallyImpl::name() {                          \
    type out = fallback;                            \
    withSession([&](TallySession* s) {              \
      if (s) out = expr;                            \
    });                                             \
    return out;                                     \
  }
CB_TALLY_GETTER(double, latitude, s->latitude(), 0.0)
CB_TALLY_GETTER(double, longitude, s->longitude(), 0.0)
CB_TALLY_GETTER(float, accuracy, s->accuracy(), 0.0f)
CB_TALLY_GETTER(int, gender, s->gender(), -1)
CB_TALLY_GETTER(Ref<Date>, age, s->age(), nullptr)
CB_TALLY_GETTER(int, pageViewCount, s->pageViewCount(), 0)
CB_TALLY_GETTER(Ref<Date>, pauseTime, s->pauseTime(), nullptr)
#undef CB_TALLY_GETTER

// ---- heartbeat ----

namespace {
std::mutex gBeatMutex;
std::unique_ptr<TallyHeartBeater> gBeater;
}  // namespace

// interval is used only by the call that creates the beater; later calls return it unchanged.
TallyHeartBeater* TallyHeartBeater::createAndStartInstance(double interval) {
  std::lock_guard<std::mutex> lock(gBeatMutex);
  if (!gBeater) {
    gBeater.reset(new TallyHeartBeater());
    gBeater->start(interval);
  }
  return gBeater.get();
}

TallyHeartBeater* TallyHeartBeater::instance() {
  std::lock_guard<std::mutex> lock(gBeatMutex);
  return gBeater.get();
}

void TallyHeartBeater::cleanup() {
  std::lock_guard<std::mutex> lock(gBeatMutex);
  gBeater.reset();
}

void TallyHeartBeater::start(double interval) {
  interval_ = interval;
  // The timer repeats every interval seconds and posts with a null object; it fires on the run
  // loop of the thread that called start.
  timer_ = Timer::timerWithTimeInterval(interval, true, [](Timer*) {
    NotificationCenter::defaultCenter().postNotificationName(kNotification, nullptr);
  });
  RunLoop::current().addTimer(static_cast<Timer*>(timer_.get()));
}

// Invalidating stops the timer firing once the beater is reset by cleanup.
TallyHeartBeater::~TallyHeartBeater() {
  if (timer_) static_cast<Timer*>(timer_.get())->invalidate();
}

}  // namespace cb
