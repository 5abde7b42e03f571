// The full-screen ad an application loads ahead and presents once, and the
// start-up variant that covers the application's window with an image while
// the ad loads and gives the window back when the ad closes, fails or does
// not arrive in time.
#pragma once

#include "ads/core/ADKObjectPrivate.h"
#include "ads/web/ADKViewController.h"
#include "platform/app/ViewController.h"

namespace cb {

class ADKInterstitial : public Object {
  CB_OBJECT(ADKInterstitial)
 public:
  static constexpr double kDefaultTimeout = 5;
  static constexpr const char* kNotReadyMessage = "Cannot present interstitial.  It is not ready.";
  static constexpr const char* kZeroTimeoutMessage = "Interstitial has zero timeout.  Not displaying.";

  bool init() override;
  ~ADKInterstitial() override;

  ADKObjectPrivate* privateObject() const;
  ADKRequestPrivate* privateRequest() const { return request_.get(); }
  void setAdUnitID(const std::string& id);
  std::string adUnitID() const;
  void setDelegate(ADKInterstitialDelegate* delegate);
  ADKInterstitialDelegate* delegate() const;
  bool hasBeenUsed() const { return hasBeenUsed_; }
  bool isReady() const;

  void loadRequest(ADKRequestPrivate* request);
  void presentFromRootViewController(app::ViewController* controller);
  // `window` is the view whose subviews are covered (the key window's view).
  void loadAndDisplayRequest(ADKRequestPrivate* request, ui::View* window, ui::Image* initialImage);
  void cancel();
  void sendInterstitialError(ADKRequestError* error);
  void sendInterstitialUsageError();
  void webAction(Object* notification);
  ADKWebAppViewController* viewController() const { return viewController_.get(); }

 private:
  bool hasBeenUsed_ = false;
  Ref<ADKRequestPrivate> request_;
  Ref<ADKWebAppViewController> viewController_;
};

class ADKInterstitialAppController : public app::ViewController, public ADKInterstitialDelegate {
  CB_OBJECT(ADKInterstitialAppController)
 public:
  static constexpr const char* kTimedOutMessage = "Interstitial request timed out.";

  bool initWithWindow(ui::View* window, ui::Image* image, int timeoutSeconds, ADKInterstitial* interstitial);
  ~ADKInterstitialAppController() override;

  void interstitialDidReceiveAd(ADKInterstitial*) override;
  void interstitialDidFailToReceiveAdWithError(ADKInterstitial*, ADKRequestError* error) override;
  void interstitialWillDismissScreen(ADKInterstitial*) override;
  void timeout(Object* timer);
  void removeSelfAsDelegate();
  void restoreWindowAndRelease();

  bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
  bool shouldAutorotate() const { return true; }
  unsigned supportedInterfaceOrientations() const { return 2; }

  Timer* timeoutTimer() const { return timeout_.get(); }
  ui::ImageView* imageView() const { return imageView_.get(); }

 private:
  Ref<ADKInterstitial> interstitial_;
  WeakRef<ui::View> window_;  // the application's: not retained
  std::vector<Ref<ui::View>> storedUserViews_;
  Ref<ui::ImageView> imageView_;
  Ref<Timer> timeout_;
  bool hideStatusBar_ = false;
  Ref<ADKInterstitialAppController> selfRetain_;
  bool restored_ = false;
};

}  // namespace cb
