// Fire-and-forget pings of tracking and click URLs (following web
// redirects, stopping at the first address of another kind), the bad-ad
// report, and the ad view's position on screen.
#pragma once

#include <deque>

#include <optional>
#include <string>

#include "ads/core/ADKCachedFile.h"
#include "ads/core/ADKURLConnection.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"

namespace cb {

class ADKClickTracker;

class ADKClickTrackerDelegate {
 public:
  virtual ~ADKClickTrackerDelegate() = default;
  virtual void trackerDidRedirect(ADKClickTracker*, ADKURL*) {}
  virtual void trackerDidFailWithError(ADKClickTracker*, ADKError*) {}
};

class ADKClickTracker : public Object, public ADKCachedFileDelegate {
  CB_OBJECT(ADKClickTracker)
 public:
  ~ADKClickTracker() override;
  void trackURL(ADKURL* url);
  void reset();
  bool hasTracked() const { return hasTracked_; }
  ADKURL* trackingURL() const { return tracker_ ? tracker_->httpDestinationURL() : nullptr; }
  ADKClickTrackerDelegate* delegate = nullptr;

  ADKError* cachedFileShouldRedirectToURL(ADKCachedFile* file, ADKURL* url) override;
  void cachedFileDownloadDidEnd(ADKCachedFile* file) override;
  void cachedFileDownloadDidFail(ADKCachedFile* file, ADKError* error) override;

  // Open background tasks of all trackers (the platform lets a process run on; tests read it).
  static int openBackgroundTasks();

 private:
  void beginBackgroundTask();
  void endBackgroundTask();
  Ref<ADKCachedFile> tracker_;
  bool hasTracked_ = false;
  unsigned backgroundTaskID_ = 0;
};

class ADKClickTrackerCollection : public Object, public ADKClickTrackerDelegate {
  CB_OBJECT(ADKClickTrackerCollection)
 public:
  // Pings under way at once; later ones wait their turn, and past the
  // waiting bound they are dropped (a page can ask for pings without end).
  static constexpr size_t kMaxConcurrentPings = 4;
  static constexpr size_t kMaxWaitingPings = 64;

  static ADKClickTrackerCollection* sharedInstance();
  ~ADKClickTrackerCollection() override;
  // URLs or URL texts; anything else is skipped.
  void trackURLs(const Array* urls);
  void trackURL(ADKURL* url);
  void cleanupTrackers();
  size_t trackerCount() const { return trackers_.size(); }
  size_t waitingCount() const { return waiting_.size(); }

  void trackerDidRedirect(ADKClickTracker*, ADKURL*) override;
  void trackerDidFailWithError(ADKClickTracker*, ADKError*) override;

 private:
  void scheduleCleanup();
  void start(ADKURL* url);
  std::vector<Ref<ADKClickTracker>> trackers_;
  std::deque<Ref<ADKURL>> waiting_;
};

class ADKBadAdUtil : public Object, public ADKURLConnectionDelegate {
  CB_OBJECT(ADKBadAdUtil)
 public:
  static ADKBadAdUtil* sharedInstance();
  void reportBadAd(const std::string* debugHeader);
  static Data* jsonData(const std::string* text);
  static ADKURL* badAdURL();
  ADKURLConnection* connection() const { return connection_.get(); }

  ADKError* shouldRedirectToURL(ADKURL*) override { return nullptr; }
  void loadDidReceiveRedirectResponse(ADKURLResponse*) override {}
  bool loadShouldUseCachedResponse(ADKURLResponse*) override { return false; }
  void loadDidReceiveCachedResponse(ADKURLResponse*) override {}
  void loadDidFinish(const std::string&, ADKURL*) override {}
  void loadDidFail(ADKError*, int) override {}

 private:
  Ref<ADKURLConnection> connection_;
};

// What the position rule reads of a view.
struct ADKViewPlacement {
  bool hasSuperview = false;
  bool hasWindow = false;
  bool hidden = false;
  CGRect frame;          // in its superview
  CGRect frameInScreen;  // converted to window, then screen coordinates
};

class ADKViewUtilities {
 public:
  // "x", "y", "width", "height", "visible"; nullptr without a superview or window.
  static Dictionary* positionOf(const ADKViewPlacement& view, const CGRect* applicationFrame);
};

}  // namespace cb
