/*
 * Pings tracking and click URLs by downloading each through a cached file that follows http and
 * https redirects and stops at the first address of another scheme. It also posts bad-ad reports
 * as JSON and computes an ad view's position on screen. Each tracker owns one download and at most
 * one entry in a process-wide count of open background tasks, and it reports the end or failure of
 * its ping to its delegate once. The shared collection runs at most four trackers and queues up to
 * 64 more URLs. On each tracker's report it schedules a run-loop cleanup that drops finished
 * trackers and starts queued URLs.
 */
#include "ads/core/ADKClickTracker.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "ads/core/ADKRequestError.h"
#include "ads/foundation/ADKSettings.h"
#include "ads/foundation/ADKUserDefaults.h"
#include "ads/foundation/ADKUtilities.h"
#include "platform/foundation/RunLoop.h"

namespace cb {

namespace {
// Counts the trackers that hold a background task; backgroundTaskID_ keeps each tracker's share at
// zero or one.
std::atomic<int> gOpenTasks{0};
// Starts at 1 so that an ID of 0 in backgroundTaskID_ can mean that no task is open.
std::atomic<unsigned> gNextTask{1};
}  // namespace

int ADKClickTracker::openBackgroundTasks() { return gOpenTasks.load(); }

ADKClickTracker::~ADKClickTracker() { reset(); }

void ADKClickTracker::trackURL(ADKURL* url) {
  if (!url) return;
  // Drops any earlier download and clears hasTracked_, so a late report from the old file cannot
  // end the new ping.
  reset();
  // Begun before the download starts so the count covers the whole ping; it ends in
  // cachedFileDownloadDidEnd, cachedFileDownloadDidFail or reset.
  beginBackgroundTask();
  tracker_ = ADKCachedFile::cachedFileWithURL(this, url);
  tracker_->setKeepsBody(false);
  tracker_->validate();
}

void ADKClickTracker::beginBackgroundTask() {
  if (backgroundTaskID_) return;
  backgroundTaskID_ = gNextTask++;
  ++gOpenTasks;
}

void ADKClickTracker::endBackgroundTask() {
  if (!backgroundTaskID_) return;
  backgroundTaskID_ = 0;
  --gOpenTasks;
}

void ADKClickTracker::reset() {
  hasTracked_ = false;
  if (tracker_) {
    // The delegate link is cut before invalidating, so nothing the invalidated file reports
    // reaches this tracker.
    tracker_->setDelegate(nullptr);
    tracker_->invalidate();
    tracker_ = nullptr;
  }
  endBackgroundTask();
}

ADKError* ADKClickTracker::cachedFileShouldRedirectToURL(ADKCachedFile* file, ADKURL* url) {
  std::string scheme = url->scheme();
  // The scheme is lowercased before the test, so "HTTPS" passes like "https".
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This is a prefix test: "http" and "https" are followed with a null result, while a scheme such
  // as "tel" ends the ping and gets an error back.
  if (scheme.rfind("http", 0) == 0) return nullptr;
  // Another kind of address (a store page, say): the ping has done its work.
  Ref<ADKCachedFile> keep(file);
  cachedFileDownloadDidEnd(file);
  return ADKError::errorWithDomain(kADKErrorDomain, 0, nullptr);
}

void ADKClickTracker::cachedFileDownloadDidEnd(ADKCachedFile*) {
  // hasTracked_ lets exactly one of end and fail reach the delegate for each ping, whichever comes
  // first.
  if (hasTracked_) return;
  hasTracked_ = true;
  // The delegate may drop its last reference to this tracker during the callback.
  Ref<ADKClickTracker> keep(this);
  // trackingURL reads tracker_'s destination, so it is null if the tracker was reset before this
  // call.
  if (delegate) delegate->trackerDidRedirect(this, trackingURL());
  endBackgroundTask();
}

void ADKClickTracker::cachedFileDownloadDidFail(ADKCachedFile*, ADKError* error) {
  if (hasTracked_) return;
  hasTracked_ = true;
  Ref<ADKClickTracker> keep(this);
  if (delegate) delegate->trackerDidFailWithError(this, error);
  endBackgroundTask();
}

// Collection

ADKClickTrackerCollection* ADKClickTrackerCollection::sharedInstance() {
  static ADKClickTrackerCollection* shared = new ADKClickTrackerCollection();
  return shared;
}

ADKClickTrackerCollection::~ADKClickTrackerCollection() {
  // Resetting ends each tracker's download and its share of the open-task count.
  for (auto& t : trackers_) t->reset();
}

void ADKClickTrackerCollection::trackURLs(const Array* urls) {
  if (!urls) return;
  for (const auto& o : *urls) {
    // An ADKURL is used as it is, and a String is parsed; any other object, or text that does not
    // parse, leaves url null and is skipped.
    ADKURL* url = dynamic_cast<ADKURL*>(o.get());
    if (auto* s = dynamic_cast<String*>(o.get())) url = ADKURL::URLWithString(s->str());
    if (!url) continue;
    trackURL(url);
  }
}

void ADKClickTrackerCollection::trackURL(ADKURL* url) {
  if (!url) return;
  // Finished trackers stay in trackers_ until cleanup, so only unfinished ones count. With 4
  // trackers of which 1 is done, running is 3 and a fifth ping starts at once.
  const auto running = std::count_if(trackers_.begin(), trackers_.end(),
                                     [](const Ref<ADKClickTracker>& t) { return !t->hasTracked(); });
  if (static_cast<size_t>(running) < kMaxConcurrentPings) {
    start(url);
  } else if (waiting_.size() < kMaxWaitingPings) {
    waiting_.push_back(Ref<ADKURL>(url));
  } else {
    ADKMacros::pubLog("Too many tracking pings at once; one was dropped");
  }
}

void ADKClickTrackerCollection::start(ADKURL* url) {
  // The tracker is owned by trackers_ only. Its delegate is set before trackURL so any report of
  // the download reaches this collection.
  Ref<ADKClickTracker> t = adopt(new ADKClickTracker());
  t->delegate = this;
  t->trackURL(url);
  trackers_.push_back(t);
}

void ADKClickTrackerCollection::cleanupTrackers() {
  // Erases every tracker whose ping has ended; after this each remaining tracker is still running,
  // so size() is the running count used below.
  trackers_.erase(
      std::remove_if(trackers_.begin(), trackers_.end(), [](const Ref<ADKClickTracker>& t) { return t->hasTracked(); }),
      trackers_.end());
  // Finished pings make room for waiting ones.
  while (!waiting_.empty() && trackers_.size() < kMaxConcurrentPings) {
    Ref<ADKURL> next = waiting_.front();
    waiting_.pop_front();
    start(next.get());
  }
}

void ADKClickTrackerCollection::scheduleCleanup() {
  // A zero delay runs the cleanup on a later run-loop turn, not inside the tracker's own callback,
  // so the tracker is not erased while its callback is still running.
  performSelectorAfterDelay(this, CB_SEL(ADKClickTrackerCollection, cleanupTrackers), 0);
}

void ADKClickTrackerCollection::trackerDidRedirect(ADKClickTracker*, ADKURL*) { scheduleCleanup(); }
void ADKClickTrackerCollection::trackerDidFailWithError(ADKClickTracker*, ADKError*) { scheduleCleanup(); }

// Bad-ad report

ADKBadAdUtil* ADKBadAdUtil::sharedInstance() {
  static ADKBadAdUtil* shared = new ADKBadAdUtil();
  return shared;
}

ADKURL* ADKBadAdUtil::badAdURL() {
  // A non-empty user default overrides the report address; an empty value counts as absent.
  if (String* path = ADKUserDefaults::standardUserDefaults()->stringForKey("bad_ad_report_path");
      path && !path->str().empty())
    return ADKURL::URLWithString(path->str());
  // Otherwise the address is the configured host plus "/s/reportAd". Without a host the result is
  // null and reportBadAd sends nothing.
  std::string host = Settings::current()->get(settings::kAdsReportHost);
  if (host.empty()) return nullptr;
  return ADKURL::URLWithString(host + "/s/reportAd");
}

Data* ADKBadAdUtil::jsonData(const std::string* text) {
  Dictionary* d = Dictionary::dictionary();
  // The body is a JSON object with the one key "debugHeader", holding the text, or JSON null when
  // no text is given.
  d->setObject(text ? static_cast<Object*>(String::string(*text)) : Null::null(), "debugHeader");
  String* json = ADKMacros::jsonifyDictionary(d);
  return Data::dataWithBytes(json->str().data(), json->str().size());
}

void ADKBadAdUtil::reportBadAd(const std::string* debugHeader) {
  ADKURL* url = badAdURL();
  if (!url) return;
  Data* body = jsonData(debugHeader);
  if (connection_) connection_->setDelegate(nullptr);
  // An earlier report still under way finishes unobserved.
  connection_ = adopt(ADKMNSURLConnectionFactory::sharedFactory()->newConnectionWithRequest(nullptr, nullptr, false));
  // Static, so the pointer passed to startWithURL stays valid after this call returns.
  static const std::string kType = "application/json";
  connection_->startWithURL(url, body, &kType, this);
}

// Position

Dictionary* ADKViewUtilities::positionOf(const ADKViewPlacement& view, const CGRect* applicationFrame) {
  // A null application frame becomes a zero rect. Then only a view whose screen origin is at or
  // left of and above 0, and which reaches past 0, counts as visible.
  CGRect app = applicationFrame ? *applicationFrame : CGRectZero;
  if (!view.hasSuperview || !view.hasWindow) return nullptr;
  const CGRect& r = view.frameInScreen;
  // The view is visible if it is shown, its screen origin plus its own size reaches past 0 on both
  // axes, and its origin is not beyond the application frame. For example, x -10 and width 50 give
  // a right edge of 40, which is visible in a 320-wide frame.
  bool visible = !view.hidden && r.origin.x + view.frame.size.width > 0 && r.origin.y + view.frame.size.height > 0 &&
                 !(r.origin.x > app.size.width) && !(r.origin.y > app.size.height);
  Dictionary* d = Dictionary::dictionary();
  d->setObject(Number::numberWithFloat(r.origin.x), "x");
  d->setObject(Number::numberWithFloat(r.origin.y), "y");
  d->setObject(Number::numberWithFloat(r.size.width), "width");
  d->setObject(Number::numberWithFloat(r.size.height), "height");
  d->setObject(Number::numberWithBool(visible), "visible");
  return d;
}

}  // namespace cb
