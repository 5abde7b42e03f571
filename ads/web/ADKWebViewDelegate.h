// The delegates that decide what each navigation of an ad page means: the
// "admsg" command table, links, mail and message links, files and foreign
// schemes; and the first-load and failure events. Subclasses for the
// banner's page (clicks and the render result), web apps ("onshow") and the
// in-app browser (toolbar and navigation counts).
#pragma once

#include <string>
#include <vector>

#include "ads/core/ADKAdWebView.h"
#include "ads/web/ADKOpener.h"
#include "ads/web/ADKWebView.h"

namespace cb {

class ADKWebAppViewControllerPrivate;
class ADKBrowserController;

class ADKWebViewDelegate : public Object, public ui::WebViewDelegate {
  CB_OBJECT(ADKWebViewDelegate)
 public:
  // A click counts this long after the ad is shown, not sooner (seconds).
  static constexpr double kMinimumClickDelay = 0.15;

  bool init() override;
  ~ADKWebViewDelegate() override;

  static int intForKey(const std::string& key, const Dictionary* dictionary);
  void processTouchSignals(const Dictionary* parameters);
  void processCanOpenURLs(const std::vector<std::string>& urls, ADKWebView* webView);
  virtual void processAppEvent(const Dictionary* parameters) { (void)parameters; }
  // Whether a navigation of this type may hand a URL to another application.
  virtual bool isUserAction(ui::WebView* view, ui::WebNavigationType type);

  bool shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                  ui::WebNavigationType type) override;
  void webViewDidStartLoad(ui::WebView*) override {}
  void webViewDidFinishLoad(ui::WebView* view) override;
  void didFailLoadWithError(ui::WebView* view, const ui::WebError& error) override;
  virtual void loadedFirstPage(ui::WebView*) {}

  bool hasLoadedAtLeastOnce() const { return hasLoadedAtLeastOnce_; }
  WeakRef<app::ViewController> viewController;
  ADKOpener* opener() const { return opener_.get(); }
  bool allowFileAccess = false;

 private:
  bool hasLoadedAtLeastOnce_ = false;
  Ref<ADKOpener> opener_;
};

// The page of a banner or an interstitial. The render result goes on to the
// ad object's own page delegate.
class ADKBannerPageDelegate : public ADKWebViewDelegate {
  CB_OBJECT(ADKBannerPageDelegate)
 public:
  bool initWithObjectPrivate(ADKObjectPrivate* object, ADKAdWebView* page);
  ~ADKBannerPageDelegate() override;
  ADKObjectPrivate* objectPrivate() const { return object_.get(); }
  void clearObjectPrivate();

  bool isClick(ui::WebView* view, ui::WebNavigationType type);
  bool isUserAction(ui::WebView* view, ui::WebNavigationType type) override { return isClick(view, type); }
  void processAppEvent(const Dictionary* parameters) override;
  bool shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                  ui::WebNavigationType type) override;
  void webViewDidFinishLoad(ui::WebView* view) override;
  void didFailLoadWithError(ui::WebView* view, const ui::WebError& error) override;

 private:
  WeakRef<ADKObjectPrivate> object_;
  WeakRef<ADKAdWebView> page_;  // it owns this delegate
};

class ADKWebAppWebViewDelegate : public ADKWebViewDelegate {
  CB_OBJECT(ADKWebAppWebViewDelegate)
 public:
  WeakRef<ADKWebAppViewControllerPrivate> webAppPrivate;
  WeakRef<ADKWebView> webView;
  void setPendingOnShow(bool pending);
  void postOnShowEvent();
  bool pendingOnShow() const { return pendingOnShow_; }
  bool calledOnShow() const { return calledOnShow_; }
  void webViewDidStartLoad(ui::WebView* view) override;
  void webViewDidFinishLoad(ui::WebView* view) override;

 private:
  bool pendingOnShow_ = false;
  bool calledOnShow_ = false;
};

class ADKBrowserWebViewDelegate : public ADKWebViewDelegate {
  CB_OBJECT(ADKBrowserWebViewDelegate)
 public:
  WeakRef<ADKBrowserController> browserController;
  bool shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                  ui::WebNavigationType type) override;
  void webViewDidStartLoad(ui::WebView* view) override;
  void webViewDidFinishLoad(ui::WebView* view) override;
  void didFailLoadWithError(ui::WebView* view, const ui::WebError& error) override;
};

// Page timings of web apps and the browser on the ad's slot statistics.
void ADKStartPageTimings(ADKObjectPrivate* object);
void ADKEndPageTimings(ADKObjectPrivate* object);

}  // namespace cb
