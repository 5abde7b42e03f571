// The banner an application shows: a view of one ad slot. It only sizes
// itself; everything else goes to its ad object, which lives in the SDK's
// side table under the view.
#pragma once

#include <string>

#include "ads/core/ADKObjectPrivate.h"
#include "ads/foundation/ADKAdSize.h"
#include "platform/ui/View.h"

namespace cb {

class ADKBannerView : public ui::View, public ADKAdViewHost {
  CB_OBJECT(ADKBannerView)
 public:
  // nullptr (and a publisher log line) for an invalid size.
  static ADKBannerView* bannerWithAdSize(const ADKAdSize& size);
  static ADKBannerView* bannerWithAdSize(const ADKAdSize& size, CGPoint origin);
  static ADKBannerView* bannerWithFrame(const CGRect& frame);

  bool initWithAdSize(const ADKAdSize& size);
  bool initWithAdSize(const ADKAdSize& size, CGPoint origin);
  bool initWithFrame(const CGRect& frame) override;
  bool init() override { return initWithFrame(CGRectZero); }
  // A banner laid out elsewhere: its frame's size becomes the ad size, without a load.
  void awakeFromNib();
  ~ADKBannerView() override;

  ADKObjectPrivate* adObject() const;

  ADKAdSize adSize() const;
  void setAdSize(const ADKAdSize& size);
  void setAdSize(const ADKAdSize& size, bool reload);
  void setFrame(const CGRect& frame) override;
  void setBounds(const CGRect& bounds) override;
  CGSize intrinsicContentSize() const { return CGSizeFromADKAdSize(adSize()); }
  // A banner is either invisible or fully opaque.
  void setAlpha(float alpha);

  void setAdUnitID(const std::string& id);
  std::string adUnitID() const;
  void setRootViewController(app::ViewController* controller);
  app::ViewController* rootViewController() const;
  void setDelegate(ADKBannerViewDelegate* delegate);
  ADKBannerViewDelegate* delegate() const;
  bool hasAutoRefreshed() const;
  ADKAdWebView* webView() const;
  ui::View* mediatedAdView() const;

  void loadRequest(ADKRequestPrivate* request);

  // ADKAdViewHost
  CGRect hostFrame() const override { return frame(); }
  CGRect hostBounds() const override { return bounds(); }
  bool hostIsHidden() const override { return isHidden(); }
  bool hostHasSuperview() const override { return superview() != nullptr; }
  void hostSetAdSize(const ADKAdSize& size, bool reload) override { setAdSize(size, reload); }
  void hostShowAdView(ADKAdWebView* view, bool isWebView) override;
  void hostShowMediatedView(Object* view) override;
  void hostRemoveMediatedView() override;
  ADKViewPlacement hostPlacement() const override;
  ADKBannerView* hostAsBannerView() override { return this; }

  // The text the publisher log gets for a size that cannot be used.
  static std::string invalidSizeMessage(const ADKAdSize& size);

 protected:
  // The slot engine a new banner runs (variants fetch another core script).
  virtual ADKObjectPrivate* newAdObject() const;  // +1
  virtual bool clearsBackground() const { return true; }

 private:
  void commonInitializer();
};

// The class-hierarchy text of a view as the request signals name it.
std::string ADKViewClassHierarchy(const ui::View* view);
// Makes the request signals walk this window's views (nullptr: none).
void ADKUseKeyWindowView(ui::View* window);

}  // namespace cb
