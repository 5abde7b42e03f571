// The swipeable banner: a banner with a transparent overlay page laid over
// it. The overlay's page tells the SDK through "setNativeActivationOverlay"
// when the ad is activated or deactivated and where the overlay lies, and
// hears when an ad action opens something in the application or leaves it.
#pragma once

#include "ads/banner/PUBBannerView.h"
#include "ads/web/ADKOpener.h"
#include "platform/ui/web/WebView.h"

namespace cb {

class ADKActivationView : public ui::WebView, public ADKOpenerDelegate {
  CB_OBJECT(ADKActivationView)
 public:
  static ADKActivationView* activationViewWithFrame(const CGRect& frame);
  bool initWithFrame(const CGRect& frame) override;
  void didLeaveApplication() override;
  void didOpenInApplication() override;
};

class ADKActivationViewDelegate : public Object, public ui::WebViewDelegate {
  CB_OBJECT(ADKActivationViewDelegate)
 public:
  WeakRef<ADKObjectPrivate> adController;
  WeakRef<ADKActivationView> activationView;
  bool shouldStartLoadWithRequest(ui::WebView* view, const ui::WebRequest& request,
                                  ui::WebNavigationType type) override;
  void setActivationOverlayFrameOnNextRunLoop(const CGRect& frame);
};

class PUBSwipeableBannerView : public PUBBannerView {
  CB_OBJECT(PUBSwipeableBannerView)
 public:
  static PUBSwipeableBannerView* swipeableBannerWithAdSize(const ADKAdSize& size);
  void setSwipeDelegate(ADKSwipeableBannerViewDelegate* delegate);
  ADKSwipeableBannerViewDelegate* swipeDelegate() const;
  ADKActivationView* activationView() const { return activationView_.get(); }

  bool hostIsSwipeable() const override { return true; }
  void hostShowAdView(ADKAdWebView* view, bool isWebView) override;

 private:
  void layActivationOverlay();
  Ref<ADKActivationView> activationView_;
  Ref<ADKActivationViewDelegate> activationDelegate_;
};

}  // namespace cb
