/*
 * Drives navigation for one web view. It turns caller loads, history moves and page-requested
 * navigations into requests, asks the delegate, fetches through a WebLoader and commits each
 * response into a new WebPage. Every new load and every stop bumps a generation counter. Deferred
 * tasks and load callbacks compare the generation they captured, so stale work does nothing, and
 * later() also drops tasks once this object is gone. started_ and loading_ track what the delegate
 * has been told, so a started load that a newer one replaces is first reported cancelled. Layout
 * is cached against a draw version that changes with page content or a page swap.
 */
#include "platform/ui/web/WebContent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebURL.h"
#include "platform/ui/web/WebView.h"

namespace cb::ui {

// Falls back to the main run loop when none is given, and starts with the shared loader.
WebContent::WebContent(WebView* owner, RunLoop* loop)
    : owner_(owner), loop_(loop ? *loop : RunLoop::main()), loader_(&WebLoader::shared()) {}

WebContent::~WebContent() {
  // Outstanding main and frame loads are cancelled before the pages are released.
  cancelMainLoad();
  for (uint64_t id : frameLoads_) loader_->cancel(id);
  page_.reset();
  retired_.clear();
}

void WebContent::setLoader(WebLoader* loader) { loader_ = loader ? loader : &WebLoader::shared(); }

// Holds a reference to the owning view so it stays alive while delegate callbacks run.
Ref<Object> WebContent::keepOwner() const { return Ref<Object>(owner_); }

void WebContent::later(std::function<void()> task) {
  // The task runs on a later pass of the loop, and not at all once this object has been destroyed.
  WeakRef<WebContent> alive = this;
  loop_.perform([alive, task = std::move(task)] {
    if (!alive.expired()) task();
  });
}

WebRequest WebContent::requestFor(const std::string& url, const std::string& referer) const {
  WebRequest request;
  request.url = url;
  request.setHeader("User-Agent", userAgent_);
  auto from = WebURL::parse(referer);
  // Referer is set only when the referrer parses and isHTTP() holds, with its fragment removed; an
  // empty referrer adds none.
  if (from && from->isHTTP()) request.setHeader("Referer", from->withoutFragment());
  return request;
}

void WebContent::loadHTMLString(const std::string& html, const std::string& baseURL) {
  // The load is deferred. loading_ is set now, and the captured generation lets a later load or
  // stopLoading() void this one before it runs.
  cancelMainLoad();
  loading_ = true;
  const uint64_t generation = ++generation_;
  later([this, generation, html, baseURL] {
    if (generation != generation_) return;
    auto base = WebURL::parse(baseURL);
    // An unparsable base URL loads as about:blank. The HTML is passed as a pointer to the task's
    // own copy.
    navigate(requestFor(base ? base->str() : "about:blank", ""), WebNavigationType::Other, true, -1, &html);
  });
}

void WebContent::loadRequest(const WebRequest& request) {
  cancelMainLoad();
  loading_ = true;
  const uint64_t generation = ++generation_;
  later([this, generation, request] {
    if (generation != generation_) return;
    WebRequest r = request;
    // The caller's User-Agent header wins; one is added only when it is missing.
    if (r.header("User-Agent").empty()) r.setHeader("User-Agent", userAgent_);
    navigate(std::move(r), WebNavigationType::Other, true);
  });
}

void WebContent::pageRequestsNavigation(WebPage* page, const std::string& url, WebNavigationType type, bool mainFrame) {
  // A stopped page asks for nothing more.
  if (page != page_.get() || page->scriptsStopped()) return;
  // Once kMaxQueuedNavigations requests are waiting, further ones are dropped, with one log line
  // per drain.
  if (queue_.size() >= kMaxQueuedNavigations) {
    if (!queueFullLogged_)
      std::fprintf(stderr, "web view: the page asked for too many navigations at once; later ones are dropped\n");
    queueFullLogged_ = true;
    return;
  }
  queue_.push_back(Queued{requestFor(url, page->url()), type, mainFrame});
  // Only one drain task runs at a time; later requests join the queue it will take.
  if (drainScheduled_) return;
  drainScheduled_ = true;
  later([this] { drainNavigations(); });
}

void WebContent::drainNavigations() {
  // Keeps the owner alive across the delegate calls that navigate() makes.
  const Ref<Object> keep = keepOwner();
  drainScheduled_ = false;
  queueFullLogged_ = false;
  std::vector<Queued> queued;
  // Swapped out so navigations queued during the drain wait for the next drain instead of joining
  // this one.
  queued.swap(queue_);
  WebPage* from = page_.get();
  for (auto& q : queued) {
    // What a page queued goes nowhere once the page was stopped or replaced.
    if (!from || page_.get() != from || from->scriptsStopped()) break;
    navigate(std::move(q.request), q.type, q.mainFrame);
  }
}

void WebContent::navigate(WebRequest request, WebNavigationType type, bool mainFrame, int entry,
                          const std::string* html) {
  const Ref<Object> keep = keepOwner();
  // fromCaller holds for HTML strings, back/forward moves and reloads.
  const bool fromCaller = html || type == WebNavigationType::BackForward || type == WebNavigationType::Reload;
  if (WebViewDelegate* d = delegate(); d && !d->shouldStartLoadWithRequest(owner_, request, type)) {
    // A cancelled load the caller started ends the loading state; one the page asked for changes nothing.
    if (mainFrame && (fromCaller || (mainLoad_ == 0 && !(page_ && page_->isLoading())))) loading_ = false;
    return;
  }
  auto url = WebURL::parse(request.url);
  const std::string scheme = url ? url->scheme : "";
  if (!mainFrame) {
    if (!WebLoader::isLoadableScheme(scheme)) {
      std::fprintf(stderr, "web view: frame not loaded, scheme not supported: %s\n", request.url.c_str());
      return;
    }
    // Frames are fetched (their servers see the request) but not shown.
    auto id = std::make_shared<uint64_t>(0);
    // The id is shared with the callback because it is known only once load() returns. A finished
    // frame load removes itself from frameLoads_.
    WeakRef<WebContent> alive = this;
    *id = loader_->load(request, [this, alive, id](const WebResponse&) {
      if (alive.expired()) return;
      std::erase(frameLoads_, *id);
    });
    frameLoads_.push_back(*id);
    return;
  }
  // The about scheme and HTML strings need no loader; every other scheme must be loadable.
  if (!html && scheme != "about" && !WebLoader::isLoadableScheme(scheme)) {
    std::fprintf(stderr, "web view: refused to load %s: only http, https and %s are loaded\n", request.url.c_str(),
                 WebLoader::kMessageScheme);
    // Refusing this URL leaves loading_ set only if something else is still loading.
    loading_ = mainLoad_ != 0 || (page_ && page_->isLoading());
    WebError error;
    error.code = WebError::UnsupportedURL;
    error.description = "unsupported URL";
    error.url = request.url;
    if (WebViewDelegate* d = delegate()) d->didFailLoadWithError(owner_, error);
    return;
  }
  // From here on the new load replaces the old one: the old fetch is cancelled and the old page
  // stopped.
  cancelMainLoad();
  if (page_) page_->stop();
  // The load this one replaces ends before it starts, as a cancelled one:
  // a delegate hears of every load it was told of.
  if (started_) {
    // The generation is bumped before the delegate hears of the cancellation, so a load the
    // delegate starts in its callback is detected and this one gives way.
    const uint64_t replaced = ++generation_;
    started_ = false;
    loading_ = false;
    WebError error;
    error.code = WebError::Cancelled;
    error.description = "cancelled: a newer load replaced it";
    error.url = currentURL_;
    if (WebViewDelegate* d = delegate()) d->didFailLoadWithError(owner_, error);
    if (replaced != generation_) return;  // the delegate stopped it or started another load
  }
  const uint64_t generation = ++generation_;
  // The back/forward list, of bounded length.
  Entry e{request.url, html != nullptr, html ? *html : std::string()};
  // An entry of 0 or more (back, forward, reload) moves within the list without changing it. A new
  // load cuts the forward entries and appends: [A, B, C] at index 0 plus D gives [A, D] at index
  // 1. Past kMaxHistoryEntries the oldest entries are dropped.
  if (entry >= 0) {
    index_ = entry;
  } else {
    history_.resize(static_cast<size_t>(index_ + 1));
    history_.push_back(std::move(e));
    if (history_.size() > kMaxHistoryEntries)
      history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kMaxHistoryEntries));
    index_ = static_cast<int>(history_.size()) - 1;
  }
  currentURL_ = request.url;
  loading_ = true;
  started_ = true;
  if (WebViewDelegate* d = delegate()) d->webViewDidStartLoad(owner_);
  if (generation != generation_) return;  // the delegate started another load
  // HTML strings and about: URLs commit at once, with no fetch.
  if (html) {
    commit(request.url, *html);
    return;
  }
  if (scheme == "about") {
    commit(request.url, "");
    return;
  }
  WeakRef<WebContent> alive = this;
  // The callback does nothing when this object is gone, or when a newer load or a stop has changed
  // the generation.
  mainLoad_ = loader_->load(request, [this, alive, generation](const WebResponse& response) {
    if (alive.expired() || generation != generation_) return;
    mainLoad_ = 0;
    if (!response.ok()) {
      WebError error;
      error.code = WebError::CannotLoad;
      error.description = response.error;
      error.url = currentURL_;
      fail(error);
      return;
    }
    // The response's URL is preferred, falling back to the requested one when it is empty.
    commit(response.url.empty() ? currentURL_ : response.url, response.body);
  });
}

void WebContent::commit(const std::string& url, const std::string& html) {
  // The old page is stopped and kept alive until a later pass, because it may still be on the call
  // stack.
  retire();
  currentURL_ = url;
  page_ = adopt(new WebPage(static_cast<WebPageClient&>(*this), *loader_, loop_, url, userAgent_, limits_, clock_));
  // Bumping extraVersion_ changes drawVersion() even when the new page's own version equals the
  // old page's.
  ++extraVersion_;
  page_->start(html);
}

void WebContent::pageDidFinishLoading(WebPage* page) {
  // Only the current page's finish counts, and only once its main load has completed.
  if (page != page_.get() || !loading_ || mainLoad_ != 0) return;
  loading_ = false;
  // Reported on a later pass: the page is still on the stack. A load that
  // replaces it first reports it cancelled instead.
  const uint64_t generation = generation_;
  later([this, generation] {
    if (generation != generation_) return;
    started_ = false;
    if (WebViewDelegate* d = delegate()) d->webViewDidFinishLoad(owner_);
  });
}

void WebContent::pageScriptsStopped(WebPage* page, const WebError& error) {
  // Reports from a page that has been replaced are ignored; the failure reaches the delegate on a
  // later pass.
  if (page != page_.get()) return;
  loading_ = false;
  started_ = false;
  later([this, error] {
    if (WebViewDelegate* d = delegate()) d->didFailLoadWithError(owner_, error);
  });
}

void WebContent::fail(const WebError& error) {
  loading_ = false;
  started_ = false;
  if (WebViewDelegate* d = delegate()) d->didFailLoadWithError(owner_, error);
}

void WebContent::cancelMainLoad() {
  if (mainLoad_) loader_->cancel(mainLoad_);
  mainLoad_ = 0;
}

void WebContent::retire() {
  if (!page_) return;
  page_->stop();
  retired_.push_back(std::move(page_));
  // Retired pages are released together on a later pass.
  later([this] { retired_.clear(); });
}

std::string WebContent::stringByEvaluatingJavaScript(const std::string& script) {
  if (!page_) return {};
  return page_->evaluate(script);
}

void WebContent::goBack() {
  if (!canGoBack()) return;
  // The entry is copied because navigate() may change history_; the HTML pointer then refers to
  // this copy.
  const Entry e = history_[index_ - 1];
  navigate(requestFor(e.url, ""), WebNavigationType::BackForward, true, index_ - 1, e.isHTML ? &e.html : nullptr);
}

void WebContent::goForward() {
  if (!canGoForward()) return;
  const Entry e = history_[index_ + 1];
  navigate(requestFor(e.url, ""), WebNavigationType::BackForward, true, index_ + 1, e.isHTML ? &e.html : nullptr);
}

void WebContent::reload() {
  // There is nothing to reload before the first navigation, while index_ is -1.
  if (index_ < 0) return;
  const Entry e = history_[index_];
  navigate(requestFor(e.url, ""), WebNavigationType::Reload, true, index_, e.isHTML ? &e.html : nullptr);
}

void WebContent::stopLoading() {
  // Always voids deferred loads and pending page navigations, even when nothing is loading.
  ++generation_;
  queue_.clear();
  if (!loading_) return;
  cancelMainLoad();
  if (page_ && page_->isLoading()) page_->stop();
  WebError error;
  error.code = WebError::Cancelled;
  error.description = "cancelled";
  error.url = currentURL_;
  fail(error);
}

// Returns true whenever a node was hit, whether or not a link is followed.
bool WebContent::tapAt(const CGPoint& point) {
  if (!page_) return false;
  const Ref<Object> keep = keepOwner();
  int node = layout().nodeAt(point);
  if (node < 0) return false;
  WebPage* page = page_.get();
  const bool allowed = page->click(node);
  // The click handler may refuse the default action or replace the page; either ends the tap here.
  if (!allowed || page != page_.get()) return true;
  const WebDocument& doc = page->document();
  // Walks from the tapped node up through its parents to the first a element that has an href.
  for (int n = node; n >= 0; n = doc.node(n)->parent) {
    auto href = doc.node(n)->tag == "a" ? doc.attribute(n, "href") : std::nullopt;
    if (!href) continue;
    std::string target = page->resolve(*href);
    auto url = WebURL::parse(target);
    if (!url) break;
    if (url->scheme == "javascript") {
      // Runs the text after the scheme's colon as script in the current page.
      page->evaluate(target.substr(target.find(':') + 1));
      break;
    }
    if (url->hasFragment && url->withoutFragment() == WebURL::parse(page->url()).value_or(WebURL()).withoutFragment())
      break;  // an anchor on this page
    navigate(requestFor(target, page->url()), WebNavigationType::LinkClicked, true);
    break;
  }
  return true;
}

// extraVersion_ is multiplied by 1000003 so each commit moves the value far from page versions:
// page version 5 after two commits gives 2000011.
uint64_t WebContent::drawVersion() const { return (page_ ? page_->drawVersion() : 0) + extraVersion_ * 1000003u; }

const WebPageLayout& WebContent::layout() {
  const uint64_t version = drawVersion();
  // Recomputed only when the draw version or the viewport has changed; otherwise the cached layout
  // is returned.
  if (version != layoutVersion_ || viewport_.width != layoutViewport_.width ||
      viewport_.height != layoutViewport_.height) {
    if (page_) {
      WebPage* page = page_.get();
      layout_ = layoutPage(
          page->document(), page->images(), [page](const std::string& ref) { return page->resolve(ref); }, viewport_);
    } else {
      layout_ = WebPageLayout();
    }
    layoutVersion_ = version;
    layoutViewport_ = viewport_;
  }
  return layout_;
}

WebBitmap WebContent::snapshot(float scale) {
  // The bitmap size is the viewport in points times the scale, rounded: 320 by 480 at scale 2
  // gives 640 by 960. Negative results become 0.
  const int w = static_cast<int>(std::lround(viewport_.width * scale));
  const int h = static_cast<int>(std::lround(viewport_.height * scale));
  WebBitmap bitmap(std::max(w, 0), std::max(h, 0));
  paintPage(layout(), bitmap, scale);
  return bitmap;
}

}  // namespace cb::ui
