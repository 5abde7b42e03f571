// Banner variants: the publisher's banner, which lets the server pick one
// of its valid sizes, forwards app events and leaves impressions to the
// application; the publisher's interstitial with app events; and the
// search banner, which runs the search core script.
#pragma once

#include "ads/banner/ADKBannerView.h"
#include "ads/core/ADKSearchRequest.h"
#include "ads/web/ADKInterstitial.h"

namespace cb {

class PUBBannerView : public ADKBannerView {
  CB_OBJECT(PUBBannerView)
 public:
  static PUBBannerView* pubBannerWithAdSize(const ADKAdSize& size);
  ~PUBBannerView() override;

  // Boxed ADKAdSize values (ADKBoxedValue).
  void setValidAdSizes(Array* sizes) { validAdSizes_ = sizes; }
  Array* validAdSizes() const { return validAdSizes_.get(); }
  void setAdSizeDelegate(ADKAdSizeDelegate* delegate);
  ADKAdSizeDelegate* adSizeDelegate() const;
  void setAppEventDelegate(ADKAppEventDelegate* delegate);
  ADKAppEventDelegate* appEventDelegate() const;
  void setEnableManualImpressions(bool enable);
  bool enableManualImpressions() const;

  // Takes the size without a new request.
  void resize(const ADKAdSize& size);
  // Pings the current ad's manual impression URLs.
  void recordImpression();

  Array* hostValidAdSizes() const override { return validAdSizes_.get(); }

 private:
  Ref<Array> validAdSizes_;
};

class PUBInterstitial : public ADKInterstitial {
  CB_OBJECT(PUBInterstitial)
 public:
  void setAppEventDelegate(ADKAppEventDelegate* delegate);
  ADKAppEventDelegate* appEventDelegate() const;
};

class ADKSearchBannerView : public ADKBannerView {
  CB_OBJECT(ADKSearchBannerView)
 public:
  static ADKSearchBannerView* searchBannerWithAdSize(const ADKAdSize& size);

 protected:
  ADKObjectPrivate* newAdObject() const override { return new ADKSearchObjectPrivate(); }
  bool clearsBackground() const override { return false; }
};

}  // namespace cb
