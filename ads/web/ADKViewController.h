// Everything the SDK shows over the publisher's screen: a modal controller
// that tells the publisher about presenting and dismissing, hides the status
// bar and keeps the screen awake while up, restricts rotation to the ad's
// orientation code and goes away when the application returns to the
// foreground. The web app adds a full-size ad web view with a close button,
// page events and the expand/collapse of a banner's own web view; the
// in-app browser adds a toolbar.
#pragma once

#include <string>

#include "ads/core/ADKDelegateManager.h"
#include "ads/web/ADKWebViewDelegate.h"
#include "platform/app/ViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Toolbar.h"

namespace cb {

// SDK orientation codes.
enum ADKOrientationCode {
  // Orientation codes an ad can allow. None means no choice: setSupportedOrientations ignores it,
  // so it never replaces the value stored before.
  kADKOrientationNone = 0,
  kADKOrientationAny = 1,
  kADKOrientationCodePortrait = 2,
  kADKOrientationCodeLandscape = 3
};

// The desktop has no status bar: this is the flag the SDK would set on one.
class ADKStatusBar {
 public:
  // Static only, so every controller reads and changes the same hidden state.
  static bool isHidden();
  static void setHidden(bool hidden);
};

class ADKViewController : public app::ViewController {
  CB_OBJECT(ADKViewController)
 public:
  static constexpr double kAppearanceDelay = 0.6;
  static constexpr const char* kNoViewControllerMessage = "No UIViewController supplied to the ad.  Cannot continue.";

  static int orientationFromString(const std::string& text);

  bool init() override;
  ~ADKViewController() override;
  void loadView() override;

  app::ViewController* parent() const { return presentingViewController(); }
  bool isFirstADKViewController() const;
  void presentFromViewController(app::ViewController* controller);
  void presentSelfFrom(app::ViewController* controller);
  virtual void relinquishScreen();
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(int orientation) const;
  // Rotation is always allowed here; which orientations are accepted is left to
  // supportedInterfaceOrientations.
  bool shouldAutorotate() const { return true; }
  unsigned supportedInterfaceOrientations() const;
  void hideStatusBar();
  void restoreStatusBar();
  void ensureStatusBarHidden();
  void appDidEnterForeground(Object*);
  // The base answer is true; the web app overrides it.
  virtual bool shouldDismissOnAppClose() { return true; }
  // Lets go of the presentation's hold without dismissing.
  void releasePresentationRetention() { selfRetain_ = nullptr; }

  ADKDelegateManager* delegateManager();
  void setDelegateManager(ADKDelegateManager* m) { delegateManager_ = m; }
  int supportedOrientations() const { return supportedOrientations_; }
  // Starting from the default Any (1), passing None (0) leaves 1, while passing Landscape (3)
  // stores 3.
  void setSupportedOrientations(int code) {
    if (code != kADKOrientationNone) supportedOrientations_ = code;
  }
  bool viewHasAppearedNow() const { return viewDidAppear_; }
  ADKObjectPrivate* adController() const { return adController_.get(); }
  virtual void setAdController(ADKObjectPrivate* o);
  bool statusBarWasHidden() const { return statusBarWasHidden_; }
  bool interactingWithParent() const { return interactingWithParent_; }

 protected:
  void appearedOnce();

 private:
  // Any until a specific code is set.
  int supportedOrientations_ = kADKOrientationAny;
  Ref<ADKDelegateManager> delegateManager_;
  bool statusBarWasHidden_ = false;
  bool publisherIdleTimerDisabled_ = false;
  bool interactingWithParent_ = false;
  bool viewDidAppear_ = false;
  bool wasFirst_ = false;
  bool observing_ = false;
  // A strong reference, while the web-app companion keeps only a weak one to its ad controller.
  Ref<ADKObjectPrivate> adController_;
  // A reference to itself keeps the controller alive while it is set; releasePresentationRetention
  // clears it.
  Ref<ADKViewController> selfRetain_;
};

// Shared state of a web-app controller. The controller reads it through vars() and webView(),
// closeButton() and useCustomClose() read from it.
class ADKWebAppViewControllerPrivate : public Object {
  CB_OBJECT(ADKWebAppViewControllerPrivate)
 public:
  ~ADKWebAppViewControllerPrivate() override;
  bool viewHasAppeared = false;
  bool isExpandable = false;
  bool isCollapsing = false;
  Ref<ui::ImageView> bannerScreenshot;
  bool allowFileAccess = false;
  Ref<ADKURL> urlToLoad;
  // Optional, so a missing HTML string is distinct from an empty one.
  std::optional<std::string> htmlToLoad;
  Ref<ADKURL> htmlBaseURLToLoad;
  Ref<ADKWebAppWebViewDelegate> webViewDelegate;
  Ref<ADKWebView> webView;
  Ref<ui::Button> closeButton;
  bool useCustomClose = false;
  WeakRef<ADKObjectPrivate> adController;  // the controller holds it
};

class ADKWebAppViewController : public ADKViewController {
  CB_OBJECT(ADKWebAppViewController)
 public:
  static constexpr float kMRAIDCloseSize = 50;
  static constexpr float kCloseSize = 32;

  // The default init builds a web app without a web view passed in.
  bool init() override { return initWithWebView(nullptr); }
  bool initWithWebView(ADKWebView* webView);
  ~ADKWebAppViewController() override;

  ADKWebView* webView() const { return vars_->webView.get(); }
  ADKWebAppViewControllerPrivate* vars() const { return vars_.get(); }
  ui::Button* closeButton() const { return vars_->closeButton.get(); }
  void load(ADKURL* url);
  void loadHTML(const std::string* html, ADKURL* baseURL);
  void setAdController(ADKObjectPrivate* o) override;
  void setAllowFileAccess(bool allow);
  bool allowFileAccess() const;
  void setUseCustomClose(bool custom);
  bool useCustomClose() const { return vars_->useCustomClose; }
  bool shouldDismissOnAppClose() override;
  void relinquishScreen() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void willRotateToInterfaceOrientation(int orientation);
  void didRotateFromInterfaceOrientation(int orientation);
  // relinquishScreen is virtual, so a tap runs the web app's override.
  void closeTapped(Object*) { relinquishScreen(); }

 private:
  Ref<ADKWebAppViewControllerPrivate> vars_;
};

// The SDK's built-in images (PNG files written in Base64), chosen by the
// screen's density.
class ADKIntrinsicImages {
 public:
  static ADKIntrinsicImages& sharedInstance();
  // Receives both encodings and returns the one for the screen's density.
  std::string chooseImage(const std::string& oneX, const std::string& twoX) const;
  ui::Image* createImageFromEncoding(const std::string& base64) const;
  ui::Image* browserBackButton();
  ui::Image* browserForwardButton();
  ui::Image* closeButton();
  // Static, so it needs no shared instance.
  static ui::Image* screenshotOfView(ui::View* view);

 private:
  ADKIntrinsicImages() = default;
  Ref<ui::Image> back_, forward_, close_;
};

// In-app browser: a web view under a toolbar with back, forward, reload, open-externally, done and
// a spinner. Its delegate refreshes the toolbar as pages load.
class ADKBrowserController : public ADKViewController {
  CB_OBJECT(ADKBrowserController)
 public:
  static constexpr float kToolbarHeight = 44;
  // The smaller height is used for a phone in landscape; other cases use kToolbarHeight.
  static constexpr float kPhoneLandscapeToolbarHeight = 30;
  static constexpr float kButtonWidth = 27;

  bool init() override;
  ~ADKBrowserController() override;
  ADKWebView* webView() const { return webView_.get(); }
  ui::Toolbar* toolbar() const { return toolbar_.get(); }
  // Loads with no referring URL.
  void load(ADKURL* url) { load(url, nullptr); }
  void load(ADKURL* url, ADKURL* referringURL);
  void back(Object* = nullptr);
  void forward(Object* = nullptr);
  void reload(Object* = nullptr);
  void stop(Object* = nullptr);
  void openInSafari(Object* = nullptr);
  // Done closes the browser through the same relinquishScreen path as every other controller.
  void done(Object*) { relinquishScreen(); }
  ui::BarButtonItem* buttonWithImage(ui::Image* image, const std::string& name, int width, bool enabled,
                                     SelObject action);
  void createToolbarButtons();
  void refreshToolbar();
  void viewWillAppear(bool animated) override;
  void didRotateFromInterfaceOrientation(int orientation);

  ui::BarButtonItem* backButton() const { return backButton_.get(); }
  ui::BarButtonItem* forwardButton() const { return forwardButton_.get(); }
  ui::BarButtonItem* reloadButton() const { return reloadButton_.get(); }
  ui::BarButtonItem* safariButton() const { return safariButton_.get(); }
  ui::BarButtonItem* doneButton() const { return doneButton_.get(); }
  ui::BarButtonItem* spinnerContainingButton() const { return spinnerContainingButton_.get(); }
  ui::ActivityIndicatorView* spinner() const { return spinner_.get(); }
  // The toolbar's items in order, by accessibility label ("" for spaces).
  std::vector<std::string> toolbarLabels() const;

 private:
  Ref<ADKURL> urlToLoad_, referringURLToLoad_;
  Ref<ADKBrowserWebViewDelegate> webViewDelegate_;
  Ref<ADKWebView> webView_;
  Ref<ui::Toolbar> toolbar_;
  // flexibleSpaceButton_ has no getter; in toolbarLabels, spaces appear as empty strings.
  Ref<ui::BarButtonItem> flexibleSpaceButton_, backButton_, forwardButton_, reloadButton_, safariButton_, doneButton_,
      spinnerContainingButton_;
  Ref<ui::ActivityIndicatorView> spinner_;
};

}  // namespace cb
