// The web view: a view that shows a page (see WebContent for what a page
// can do) and turns a finger lifted where it went down into a tap on the
// page. The page is drawn into a texture at the screen's scale whenever it
// changed, and the texture is drawn over the view's bounds. Like the
// platform's web view its background is white until told otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/web/WebContent.h"

namespace cb::ui {

class ViewTexture;

class WebView : public View {
  CB_OBJECT(WebView)
 public:
  // A finger that moves further than this (points) is no tap.
  static constexpr float kTapSlop = 10;

  static WebView* webViewWithFrame(const CGRect& frame);
  ~WebView() override;
  bool initWithFrame(const CGRect& frame) override;
  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;

  WebViewDelegate* delegate() const { return content_->delegate(); }
  void setDelegate(WebViewDelegate* delegate) { content_->setDelegate(delegate); }  // not retained

  void loadHTMLString(const std::string& html, const std::string& baseURL) { content_->loadHTMLString(html, baseURL); }
  void loadRequest(const WebRequest& request) { content_->loadRequest(request); }
  std::string stringByEvaluatingJavaScript(const std::string& script) {
    return content_->stringByEvaluatingJavaScript(script);
  }
  void goBack() { content_->goBack(); }
  void goForward() { content_->goForward(); }
  void reload() { content_->reload(); }
  void stopLoading() { content_->stopLoading(); }
  bool isLoading() const { return content_->isLoading(); }
  bool canGoBack() const { return content_->canGoBack(); }
  bool canGoForward() const { return content_->canGoForward(); }

  // The page engine behind the view (loader, script limits, user agent, snapshots).
  WebContent& content() { return *content_; }

  void drawContent(ViewDrawer& drawer) override;
  void touchesBegan(const TouchSet& touches) override;
  void touchesMoved(const TouchSet& touches) override;
  void touchesEnded(const TouchSet& touches) override;
  void touchesCancelled(const TouchSet& touches) override;

 private:
  Ref<WebContent> content_;
  Ref<ViewTexture> texture_;
  uint64_t drawnVersion_ = UINT64_MAX;
  float drawnScale_ = 0;
  CGSize drawnSize_ = CGSizeZero;
  intptr_t tapTouch_ = 0;
  bool tapping_ = false;
  CGPoint tapStart_ = CGPointZero;
};

}  // namespace cb::ui
