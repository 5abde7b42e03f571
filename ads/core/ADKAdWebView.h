// What the ad object needs of the page that shows an ad, and the delegate
// that moves the ad object on when the page has loaded. The real script page
// plugs in through setFactory(); the stand-in used until then keeps the
// HTML and reports the page loaded on the next run-loop pass.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ads/foundation/ADKURL.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class ADKObjectPrivate;
class ADKAdWebView;

// Implemented by Objects (a page holds its delegate weakly).
class ADKAdWebViewDelegate {
 public:
  virtual ~ADKAdWebViewDelegate() = default;
  virtual void webViewDidFinishLoad(ADKAdWebView* view) = 0;
  virtual void webViewDidFailLoad(ADKAdWebView* view, const std::string& why) = 0;
  // The load ended unfinished because the page was sent on, or stopped.
  virtual void webViewDidCancelLoad(ADKAdWebView* view) { (void)view; }
};

class ADKAdWebView : public Object {
 public:
  using Factory = std::function<ADKAdWebView*(CGRect frame)>;  // autoreleased

  static ADKAdWebView* webViewWithFrame(CGRect frame);
  // nullptr: no page layer, every load fails.
  static void setFactory(Factory factory);
  // The stand-in page that reports each load done without drawing it (tests).
  static ADKAdWebView* standInWithFrame(CGRect frame);

  virtual void loadHTMLString(const std::string& html, ADKURL* baseURL) = 0;
  virtual void stopLoading() {}
  virtual CGRect frame() const { return frame_; }
  virtual void setFrame(CGRect f) { frame_ = f; }
  virtual bool isHidden() const { return hidden_; }
  virtual void setHidden(bool h) { hidden_ = h; }
  virtual void setScrollEnabled(bool e) { scrollEnabled_ = e; }
  bool scrollEnabled() const { return scrollEnabled_; }
  virtual void setAdDebugDialog(const std::optional<std::string>& text) { adDebugDialog_ = text; }
  const std::optional<std::string>& adDebugDialog() const { return adDebugDialog_; }
  virtual bool touched() const { return touched_; }
  virtual void setTouched(bool t) { touched_ = t; }
  // Not retained; read null once the delegate's object is gone.
  ADKAdWebViewDelegate* delegate() const { return delegate_.get(); }
  virtual void setDelegate(ADKAdWebViewDelegate* d) { delegate_ = d; }
  // The platform view that draws the page, when there is one.
  virtual Object* platformView() const { return nullptr; }

 private:
  CGRect frame_;
  bool hidden_ = false;
  bool scrollEnabled_ = true;
  bool touched_ = false;
  std::optional<std::string> adDebugDialog_;
  WeakRef<ADKAdWebViewDelegate> delegate_;
};

// The stand-in page: holds the last HTML it was given; without a page layer
// it fails each load.
class ADKPlainAdWebView : public ADKAdWebView {
  CB_OBJECT(ADKPlainAdWebView)
 public:
  void loadHTMLString(const std::string& html, ADKURL* baseURL) override;
  void stopLoading() override { ++generation_; }
  const std::string& html() const { return html_; }
  ADKURL* baseURL() const { return baseURL_.get(); }
  static constexpr const char* kNoWebLayerMessage = "No web layer is installed: the ad's page cannot be shown.";

 private:
  friend class ADKAdWebView;
  bool failsLoads_ = false;
  std::string html_;
  Ref<ADKURL> baseURL_;
  uint64_t generation_ = 0;
};

// Moves the ad object from "page loading" to "shown" or "failed"; the
// page's navigations are the banner page delegate's (ads/web).
class ADKBannerWebViewDelegate : public Object, public ADKAdWebViewDelegate {
  CB_OBJECT(ADKBannerWebViewDelegate)
 public:
  bool initWithObjectPrivate(ADKObjectPrivate* object);
  ADKObjectPrivate* objectPrivate() const { return object_.get(); }
  void clearObjectPrivate() { object_ = nullptr; }

  void webViewDidFinishLoad(ADKAdWebView* view) override;
  void webViewDidFailLoad(ADKAdWebView* view, const std::string& why) override;
  void webViewDidCancelLoad(ADKAdWebView* view) override;

 private:
  WeakRef<ADKObjectPrivate> object_;  // it owns this delegate
};

}  // namespace cb
