// The core-script controller: keeps the ad service's core script in an
// on-disk cache (revalidated at most once an hour), runs it in a hidden
// page, hands it each ad object's request parameters and routes the
// script's answers ("loadAdURL", "invalidRequest") back to the object that
// asked; "loadSdkConstants" sets the SDK-wide values. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ads/core/ADKCachedFile.h"
#include "ads/core/ADKObjectPrivate.h"
#include "ads/foundation/ADKStatistics.h"
#include "ads/web/ADKWebView.h"
#include "ads/web/ADKWebViewDelegate.h"

namespace cb {

class ADKJavaScriptController : public Object, public ADKCachedFileDelegate, public ADKJavaScriptControlling {
  CB_OBJECT(ADKJavaScriptController)
 public:
  static constexpr double kReuseSeconds = 3600;
  static constexpr const char* kStatisticsIdentifier = "ADKObjectPrivate";
  // The script's page runs on the main thread: each call into it gets at
  // most the script time every page shares in one pass of the loop, so that
  // a call that never returns still leaves the frame the rest of its time;
  // its heap is kept small. The script itself runs once, as its page loads
  // (compiling it is not counted against the call): a core script of some
  // hundred kilobytes takes a few hundredths of a second, and a machine ten
  // times slower must still have room to spare.
  static constexpr double kScriptSecondsPerCall = ui::WebPage::kScriptSecondsPerPass;
  static constexpr double kScriptSecondsToLoad = 1.0;
  static constexpr double kScriptSecondsInAll = 10.0;
  static constexpr size_t kScriptHeapBytes = 8u << 20;

  static ADKJavaScriptController* sharedInstance();
  static void clear();

  bool init() override;
  ~ADKJavaScriptController() override;

  void executeJavaScriptFileFromURL(const std::string& scriptURL, ADKObjectPrivate* delegate) override;
  void abandonRequest(ADKObjectPrivate* delegate, bool stalled) override;
  std::string cachedJavaScriptFileURL() const;
  void clearCachedFile();
  void addPendingDelegate(ADKObjectPrivate* delegate);
  void addDelegate(ADKObjectPrivate* delegate);
  void removeDelegateWithRequestId(const std::string& requestId);
  void removeAllDelegates();
  void registerForJavaScriptNotifications();
  void unregisterFromJavaScriptNotifications();
  void registerForWebViewNotifications();
  void unregisterFromWebViewNotifications();
  void setupBuildAdWebView();
  void runCommandOnWebView(const std::string& command);
  void buildAdURLFromRequestParameters(Dictionary* parameters);
  void buildAdURLForPendingDelegates();
  void failedToDownloadJavaScriptWithError(ADKError* error);
  // Tells the requests waiting on the script that they failed, each once,
  // and forgets them: those the page was asked about (`asked`; the page is
  // then dropped, as it will answer none of them) and those still queued
  // for the script (`queued`).
  void failWaitingRequests(bool asked, bool queued);
  // Drops the page and the commands queued for it; the next request builds
  // it again. The requests waiting on it are not told.
  void discardPage();

  // Answers of the script.
  void loadAdURL(Object* notification);
  void invalidRequest(Object* notification);
  void loadSdkConstants(Object* notification);
  void webViewDidFinishLoad(Object* notification);
  void webViewDidFailLoad(Object* notification);

  // ADKCachedFileDelegate
  ADKError* cachedFileShouldRedirectToURL(ADKCachedFile*, ADKURL*) override { return nullptr; }
  void cachedFileDownloadDidEnd(ADKCachedFile* file) override;
  void cachedFileDownloadDidFail(ADKCachedFile* file, ADKError* error) override;

  bool shouldCheckOid() const { return shouldCheckOid_; }
  void setShouldCheckOid(bool v) { shouldCheckOid_ = v; }
  ADKCachedFile* buildAdJS() const { return buildAdJS_.get(); }
  ADKWebView* buildAdWebView() const { return buildAdWebView_.get(); }
  size_t pendingDelegateCount() const { return pendingDelegates_.size(); }
  size_t delegateCount() const { return delegates_.size(); }
  size_t pendingCommandCount() const { return pendingJavaScriptCommands_.size(); }

 private:
  Ref<ADKCachedFile> buildAdJS_;
  Ref<ADKStatisticsCore> scriptStats_;  // the script's expiry
  Ref<ADKWebViewDelegate> buildAdWebViewDelegate_;
  Ref<ADKWebView> buildAdWebView_;
  std::vector<Ref<ADKObjectPrivate>> pendingDelegates_;  // newest first
  std::map<std::string, Ref<ADKObjectPrivate>> delegates_;
  std::vector<std::string> pendingJavaScriptCommands_;  // newest first
  uint32_t requestId_ = 1;
  bool shouldCheckOid_ = false;
  bool observingWebView_ = false;
};

// Makes ad objects show their pages in the real ad web view and build their
// URLs with the core-script controller. Called once by whoever shows ads.
void ADKInstallWebLayer();
// Back to the stand-ins (tests).
void ADKUninstallWebLayer();

// The ad object's page as an ad web view: the platform view is an ADKWebView.
class ADKPageAdWebView : public ADKAdWebView {
  CB_OBJECT(ADKPageAdWebView)
 public:
  bool initWithFrame(CGRect frame);
  ~ADKPageAdWebView() override;
  void loadHTMLString(const std::string& html, ADKURL* baseURL) override;
  void stopLoading() override { page_->stopLoading(); }
  CGRect frame() const override { return page_->frame(); }
  void setFrame(CGRect f) override { page_->setFrame(f); }
  bool isHidden() const override { return page_->isHidden(); }
  void setHidden(bool h) override { page_->setHidden(h); }
  Object* platformView() const override { return page_.get(); }
  ADKWebView* page() const { return page_.get(); }
  ADKBannerPageDelegate* pageDelegate() const { return pageDelegate_.get(); }
  // The ad object's page delegate arrives here: the page then gets the
  // navigation rules of an ad's page.
  void setDelegate(ADKAdWebViewDelegate* delegate) override;
  bool touched() const override { return page_->touched(); }
  void setTouched(bool t) override { page_->setTouched(t); }
  void setAdDebugDialog(const std::optional<std::string>& text) override {
    ADKAdWebView::setAdDebugDialog(text);
    page_->setAdDebugDialog(text);
  }

 private:
  Ref<ADKWebView> page_;
  Ref<ADKBannerPageDelegate> pageDelegate_;
};

}  // namespace cb
