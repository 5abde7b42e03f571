// Everything a web view does apart from being a view: loads pages (each
// offered to the delegate first), keeps the back/forward list, runs scripts
// on request, turns taps into link navigations, and lays out and draws the
// page into a picture. All of it on the main run loop; loads and their
// delegate callbacks come on later passes, never inside the call that asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/web/ScriptHost.h"
#include "platform/ui/web/WebLayout.h"
#include "platform/ui/web/WebLoader.h"
#include "platform/ui/web/WebNavigation.h"
#include "platform/ui/web/WebPage.h"

namespace cb {
class RunLoop;
}

namespace cb::ui {

class WebView;

// The delegate protocol; every method is optional. Implemented by Objects:
// the content holds its delegate weakly.
class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // Asked before every load of the page and its frames; false cancels it.
  virtual bool shouldStartLoadWithRequest(WebView* view, const WebRequest& request, WebNavigationType type) {
    (void)view, (void)request, (void)type;
    return true;
  }
  virtual void webViewDidStartLoad(WebView* view) { (void)view; }
  virtual void webViewDidFinishLoad(WebView* view) { (void)view; }
  virtual void didFailLoadWithError(WebView* view, const WebError& error) { (void)view, (void)error; }
};

// Reference counted: its loads and loop work hold it weakly and come to
// nothing once it is gone.
class WebContent : public Object, private WebPageClient {
  CB_OBJECT(WebContent)

 public:
  static constexpr const char* kDefaultUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Cinderbramble/1.0 Mobile";
  // Navigations a page may have waiting at once; later ones are dropped.
  static constexpr size_t kMaxQueuedNavigations = 64;
  // Entries the back/forward list keeps; the oldest go first.
  static constexpr size_t kMaxHistoryEntries = 50;

  // `owner` is what the delegate is told about; `loop` (the main loop when
  // nullptr) runs loads, timers and callbacks.
  explicit WebContent(WebView* owner = nullptr, RunLoop* loop = nullptr);

  WebViewDelegate* delegate() const { return delegate_.get(); }
  void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }  // not retained
  WebLoader& loader() const { return *loader_; }
  void setLoader(WebLoader* loader);  // not owned; nullptr: the shared loader
  void setScriptLimits(ScriptHost::Limits limits) { limits_ = limits; }
  const ScriptHost::Limits& scriptLimits() const { return limits_; }
  // The clock script time limits are measured on (monotonic seconds).
  void setScriptClock(ScriptHost::Clock clock) { clock_ = std::move(clock); }
  const std::string& userAgent() const { return userAgent_; }
  void setUserAgent(std::string agent) { userAgent_ = std::move(agent); }
  CGSize viewportSize() const { return viewport_; }
  void setViewportSize(CGSize size) { viewport_ = size; }

  void loadHTMLString(const std::string& html, const std::string& baseURL);
  void loadRequest(const WebRequest& request);
  // The text of the script's value ("" for objects, undefined, errors and
  // when no page has scripts).
  std::string stringByEvaluatingJavaScript(const std::string& script);
  void goBack();
  void goForward();
  void reload();
  // Ends the load in progress (reported as a cancelled load); a loaded page keeps running.
  void stopLoading();
  bool canGoBack() const { return index_ > 0; }
  bool canGoForward() const { return index_ + 1 < static_cast<int>(history_.size()); }
  bool isLoading() const { return loading_; }
  size_t historyCount() const { return history_.size(); }
  // The URL of the page shown (or being loaded), "" before the first.
  const std::string& currentURL() const { return currentURL_; }

  // A tap at a point of the page: its element's click event, then, for a
  // link, a navigation. True when a link or click handler was under it.
  bool tapAt(const CGPoint& point);

  // The layout of the page at the viewport size, made again when stale.
  const WebPageLayout& layout();
  // Grows whenever what the page shows may have changed.
  uint64_t drawVersion() const;
  // The page drawn into a picture of viewport × scale pixels (transparent where it shows nothing).
  WebBitmap snapshot(float scale);

  WebPage* page() const { return page_.get(); }

 protected:
  ~WebContent() override;

 private:
  struct Entry {
    std::string url;
    bool isHTML = false;
    std::string html;
  };
  struct Queued {
    WebRequest request;
    WebNavigationType type;
    bool mainFrame;
  };
  // What a delegate call may free (the view that owns this content, when a
  // command closes its screen), held until the step that made the call ends.
  Ref<Object> keepOwner() const;

  void pageRequestsNavigation(WebPage* page, const std::string& url, WebNavigationType type, bool mainFrame) override;
  void pageDidFinishLoading(WebPage* page) override;
  void pageScriptsStopped(WebPage* page, const WebError& error) override;
  CGSize pageViewportSize() const override { return viewport_; }

  WebRequest requestFor(const std::string& url, const std::string& referer) const;
  void later(std::function<void()> task);
  void drainNavigations();
  // Offers a load to the delegate and starts it; `entry` is the history
  // entry it moves to (-1: a new entry).
  void navigate(WebRequest request, WebNavigationType type, bool mainFrame, int entry = -1,
                const std::string* html = nullptr);
  void commit(const std::string& url, const std::string& html);
  void fail(const WebError& error);
  void cancelMainLoad();
  void retire();

  WebView* owner_;
  RunLoop& loop_;
  WeakRef<WebViewDelegate> delegate_;
  WebLoader* loader_;
  ScriptHost::Limits limits_;
  ScriptHost::Clock clock_;
  std::string userAgent_ = kDefaultUserAgent;
  CGSize viewport_ = CGSizeZero;

  Ref<WebPage> page_;
  std::vector<Ref<WebPage>> retired_;  // freed on a later pass: they may be on the stack
  std::vector<Entry> history_;
  int index_ = -1;
  std::string currentURL_;
  bool loading_ = false;
  bool started_ = false;  // the delegate was told a main-frame load started and not yet how it ended
  uint64_t mainLoad_ = 0;
  uint64_t generation_ = 0;  // a newer load makes older scheduled steps void
  std::vector<uint64_t> frameLoads_;
  std::vector<Queued> queue_;
  bool drainScheduled_ = false;
  bool queueFullLogged_ = false;

  WebPageLayout layout_;
  uint64_t layoutVersion_ = UINT64_MAX;
  CGSize layoutViewport_ = CGSizeZero;
  uint64_t extraVersion_ = 0;
};

}  // namespace cb::ui
