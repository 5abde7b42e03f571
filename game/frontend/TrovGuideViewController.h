// The free completion guide: a full-screen controller over the frozen game
// (director paused and not drawing, music paused) with a banner ad at the
// top. The guide value for the story just failed names a page of the video
// site, whose stream the extractor finds and the movie player plays; in
// Chinese-language locales and the region CN (or when extraction fails) the
// regional site's embeddable player is shown in a small web view instead.
// Both sites are settings (guide.video_site, guide.player_url), empty by
// default: then nothing is fetched. Main thread.
#pragma once

#include <string>

#include "ads/banner/ADKBannerView.h"
#include "ads/core/ADKDelegateManager.h"
#include "ads/core/ADKRequest.h"
#include "platform/app/ViewController.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/web/WebView.h"
#include "social/UloVideoExtractor.h"

namespace cb {

class CCDirector;
class Notification;

// What the guide reads of the game when it opens.
struct TrovGuideSetup {
  unsigned storyIndex = 0;
  unsigned exIndex = 0;
  std::string storyName;         // the story's full name
  std::string guideValue;        // the localized string for guideKey()
  std::string localeIdentifier;  // "en_US", "zh_TW", ...
  bool wifi = false;

  static TrovGuideSetup fromGame();
};

class TrovGuideViewController : public app::ViewController,
                                public UloVideoExtractorDelegate,
                                public ADKBannerViewDelegate {
  CB_OBJECT(TrovGuideViewController)
 public:
  static constexpr const char* kPauseOwner = "guide";
  static constexpr float kBannerWidth = 320, kBannerHeight = 50;
  static constexpr double kWifiDelay = 5.0, kCellularDelay = 3.0;
  static constexpr double kFadeDuration = 0.3, kPlayerSlideDuration = 0.3, kBannerSlideDuration = 0.4;
  static constexpr int kIndicatorTag = 1000;
  static constexpr unsigned kBoxStoryIndex = 8;

  static TrovGuideViewController* controllerWithSetup(const TrovGuideSetup& setup);

  // "Free Guide %d_%d" of the story and its extended quest; "Free Guide 8_0" for story 8.
  static std::string guideKey(unsigned storyIndex, unsigned exIndex);
  // The embedded player for "zh" speakers, the region CN and "zh_CN".
  static bool usesEmbeddedPlayer(const std::string& localeIdentifier);
  // The delayed start, from opening.
  static double startDelay(bool wifi) { return wifi ? kWifiDelay : kCellularDelay; }

  ~TrovGuideViewController() override;

  void loadView() override;
  void viewDidLoad() override;
  void close(Object* sender);
  // Escape closes the guide, whatever it is doing (as the close button).
  bool cancelOperation() override;
  void startExtracting();
  void playGuide();
  // The video page ("" when the site is not configured or the value points elsewhere).
  std::string urlForGuide() const;
  std::string htmlForGuide() const;
  std::string localeAddress() const { return setup_.guideValue; }
  ADKBannerView* createBannerWithOrigin(CGPoint origin);
  ADKRequestPrivate* createRequest() const;
  static ui::Image* closeImage(const CGSize& size);

  // UloVideoExtractorDelegate
  void videoExtractorDidSuccessfullyExtractVideoURL(UloVideoExtractor* extractor, const std::string& url) override;
  void videoExtractorFailedExtractingVideoURLWithError(UloVideoExtractor* extractor, SocialError* error) override;
  // ADKBannerViewDelegate
  void adViewDidReceiveAd(ADKBannerView* view) override;
  void adViewDidFailToReceiveAdWithError(ADKBannerView* view, ADKRequestError* error) override;
  // Movie-player observers.
  void MPMoviePlayerDidExitFullscreen(Notification* notification);
  void MPMoviePlayerLoadStateDidChangeDidChange(Notification* notification);

  // Orientation: landscape only.
  unsigned supportedInterfaceOrientations() const { return 24; }
  bool shouldAutorotate(int deviceOrientation) const { return deviceOrientation != 1; }
  bool shouldAutorotateToInterfaceOrientation(int o) const { return o == 3 || o == 4; }

  // The director frozen while the guide is up; the shared one unless set.
  void setDirector(CCDirector* director) { director_ = director; }

  ADKBannerView* mBannerView() const { return mBannerView_.get(); }
  ui::ActivityIndicatorView* mIndicator() const { return mIndicator_.get(); }
  ui::Button* mPlayButton() const { return mPlayButton_.get(); }
  MoviePlayer* mPlayer() const { return mPlayer_.get(); }
  UloVideoExtractor* mExtractor() const { return mExtractor_.get(); }
  ui::WebView* mWebView() const { return mWebView_.get(); }
  // The embedded player's web view once shown (it belongs to the view tree).
  ui::WebView* embeddedPlayerView() const { return embedded_; }
  bool mIsBackgroundMusicPlayed() const { return mIsBackgroundMusicPlayed_; }
  bool mIsVideoBlocked() const { return mIsVideoBlocked_; }
  bool isClosed() const { return closed_; }

 private:
  CCDirector* director() const;
  CGSize windowSize() const;
  void showEmbeddedPlayer();
  void stopObservingPlayer();

  TrovGuideSetup setup_;
  Ref<ADKBannerView> mBannerView_;
  Ref<ui::ActivityIndicatorView> mIndicator_;
  Ref<ui::Button> mPlayButton_;
  Ref<MoviePlayer> mPlayer_;
  Ref<UloVideoExtractor> mExtractor_;
  Ref<ui::WebView> mWebView_;  // stays empty
  ui::WebView* embedded_ = nullptr;
  bool mIsBackgroundMusicPlayed_ = false;
  bool mIsVideoBlocked_ = false;
  bool closed_ = false;
  CCDirector* director_ = nullptr;
  uint64_t observers_[2] = {0, 0};
};

}  // namespace cb
