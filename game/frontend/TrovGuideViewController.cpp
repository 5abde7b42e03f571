/*
 * Runs the free completion guide as a view controller: opening freezes the director and the music,
 * then builds the banner, the labels, the close button and the indicator, and picks a video path
 * from the locale. On the extractor path a hidden play button and an off-screen movie player wait
 * until the extractor, started after a delay, returns a stream address. On the embedded path, or
 * after extraction fails, a small web view loads an iframe instead. close() undoes the pause with
 * the same owner name, and both close() and the destructor drop the notification observers and
 * delegate links.
 */
#include "game/frontend/TrovGuideViewController.h"

#include <cstdio>

#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovCommonUtil.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovImageManager.h"
#include "game/foundation/TrovLocalized.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovFrontend.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MovieView.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Localization.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimator.h"
#include "social/NatterLinkCenter.h"
#include "social/SocialSettings.h"
#include "social/VeskBanner.h"

namespace cb {

namespace {

// The locale's language and country ("zh_Hant_TW.UTF-8" -> "zh", "TW").
void splitLocale(const std::string& identifier, std::string& language, std::string& country) {
  // Everything from the first '.' or '@' on is dropped, so "en-US@calendar" becomes "en-US" and
  // then "en_US", giving "en" and "US".
  std::string id = identifier.substr(0, identifier.find_first_of(".@"));
  for (char& c : id)
    if (c == '-') c = '_';
  language = id.substr(0, id.find('_'));
  country.clear();
  const size_t last = id.rfind('_');
  // A country is taken only when the last part is two characters long, so "sr_Latn" yields no
  // country.
  if (last != std::string::npos && id.size() - last - 1 == 2) country = id.substr(last + 1);
}

}  // namespace

TrovGuideSetup TrovGuideSetup::fromGame() {
  TrovGuideSetup s;
  if (TrovDataManager* dm = TrovDataManager::dm()) {
    const TrovStoryData* story = dm->storyData();
    // An index outside the story list keeps exIndex at 0; the guide text is still looked up, so
    // without a data manager the key is "Free Guide 0_0".
    s.storyIndex = story->selectedIndex;
    if (s.storyIndex < story->story.size()) s.exIndex = story->story[s.storyIndex].exIndex;
    if (String* name = dm->fullNameOfStory()) s.storyName = name->str();
  }
  s.guideValue = frontend::localizedOrEmpty(TrovGuideViewController::guideKey(s.storyIndex, s.exIndex));
  s.localeIdentifier = DeviceInfo::current().localeIdentifier();
  s.wifi = TrovCommonUtil::isWifiNetwork();
  return s;
}

TrovGuideViewController* TrovGuideViewController::controllerWithSetup(const TrovGuideSetup& setup) {
  return createAutoreleased<TrovGuideViewController>([&](TrovGuideViewController* c) {
    c->setup_ = setup;
    return c->init();
  });
}

std::string TrovGuideViewController::guideKey(unsigned storyIndex, unsigned exIndex) {
  // Story 8 ignores its extended index; any other story gives, say, story 3 with exIndex 1 as
  // "Free Guide 3_1".
  if (storyIndex == kBoxStoryIndex) return "Free Guide 8_0";
  char key[64];
  std::snprintf(key, sizeof(key), "Free Guide %u_%u", storyIndex, exIndex);
  return key;
}

bool TrovGuideViewController::usesEmbeddedPlayer(const std::string& localeIdentifier) {
  std::string language, country;
  splitLocale(localeIdentifier, language, country);
  // Language and country are tested separately, so "zh_Hant_TW" (language zh) and "en_CN" (country
  // CN) both choose the embedded player.
  return language == "zh" || country == "CN" || localeIdentifier == "zh_CN";
}

TrovGuideViewController::~TrovGuideViewController() {
  // Detaching here covers a controller released without close(); observer tokens already cleared
  // by close() are skipped.
  stopObservingPlayer();
  if (mExtractor_) mExtractor_->setDelegate(nullptr);
  if (mBannerView_) mBannerView_->setDelegate(nullptr);
}

CCDirector* TrovGuideViewController::director() const { return director_ ? director_ : CCDirector::sharedDirector(); }

CGSize TrovGuideViewController::windowSize() const {
  const CGSize size = director()->winSize();
  // A director reporting an empty size falls back to 480 by 320, so the layout below always has a
  // usable size.
  if (size.width > 0 && size.height > 0) return size;
  return CGSizeMake(480, 320);
}

void TrovGuideViewController::loadView() {
  const CGSize s = windowSize();
  setView(ui::View::viewWithFrame(CGRectMake(0, 0, s.width, s.height)));
}

void TrovGuideViewController::viewDidLoad() {
  const CGSize size = windowSize();
  const float w = size.width, h = size.height;
  ui::View* root = view();
  // 1. Black, no bar.
  root->setBackgroundColor(ui::Color::black());
  // 2. The game stands still.
  director()->pause(kPauseOwner);
  director()->stopAnimation();
  if (TrovSoundManager* sm = TrovSoundManager::sm(); sm && sm->isBackgroundMusicPlaying()) {
    // The flag records that this controller paused the music, so close() resumes it only in that
    // case.
    sm->pauseBackgroundMusic();
    mIsBackgroundMusicPlayed_ = true;
  }
  // 3. The banner ad, one banner height above the top edge.
  createBannerWithOrigin(CGPointMake(w / 2 - kBannerWidth / 2, -kBannerHeight));
  // 4, 5. Title and story name.
  auto label = [&](float y, const std::string& text) {
    ui::Label* l = ui::Label::labelWithFrame(CGRectMake(0, y, w, 30));
    l->setFont("Nougat", 20);
    l->setTextAlignment(TextAlignment::Center);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextColor(ui::Color::white());
    l->setText(text);
    root->addSubview(l);
  };
  // The empty default means a missing translation leaves the title blank rather than showing the
  // key.
  label(90, StringTable::main().localizedStringForKey("Completion Guide (Free)", ""));
  label(h - 70, setup_.storyName);
  // 6. Close.
  ui::Button* closer = ui::Button::buttonWithFrame(CGRectMake(w - 51, 0, 51, 51));
  // Close and Escape (cancelOperation) both end in close(), which ignores repeated calls.
  closer->addHandler([this](ui::Control* c) { close(c); }, ui::kControlEventTouchUpInside);
  closer->setBackgroundImage(closeImage(CGSizeMake(51, 51)), ui::kControlStateNormal);
  root->addSubview(closer);
  // 7. The indicator.
  ui::ActivityIndicatorView* indicator =
      ui::ActivityIndicatorView::indicatorWithStyle(ui::ActivityIndicatorStyle::WhiteLarge);
  indicator->setCenter(CGPointMake(w / 2, h / 2 + 20));
  indicator->setTag(kIndicatorTag);
  indicator->startAnimating();
  root->addSubview(indicator);
  mIndicator_ = Ref<ui::ActivityIndicatorView>(indicator);
  // 8-10. The region decides the path.
  const CGRect box = CGRectMake(w / 2 - 53, h / 2 - 22, 106, 98);
  // Outside the embedded-player locales the extractor path is prepared, but nothing is fetched
  // until startExtracting runs.
  if (!usesEmbeddedPlayer(setup_.localeIdentifier)) {
    ui::Button* play = ui::Button::buttonWithFrame(box);
    std::string icon = "GuideIcon.png";
    if (TrovImageManager* im = TrovImageManager::im()) icon = im->convertFileName(icon);
    if (ui::Image* image = ui::Image::imageNamed(icon)) play->setImage(image, ui::kControlStateNormal);
    play->addHandler([this](ui::Control*) { playGuide(); }, ui::kControlEventTouchUpInside);
    // The play button stays invisible until the extractor succeeds and its fade raises alpha to 1.
    play->setAlpha(0);
    root->addSubview(play);
    mPlayButton_ = Ref<ui::Button>(play);

    // The player starts without content; the extracted stream address is set on it later.
    MoviePlayer* player = MoviePlayer::playerWithContentURL("");
    player->setShouldAutoplay(false);
    // Done, play/pause and the position bar: the clip over the whole screen
    // can be left before its end.
    player->setControlStyle(MovieControlStyle::Fullscreen);
    // The player's view sits one screen height down, off screen, until playGuide slides it up by
    // the same height.
    player->view()->setFrame(CGRectMake(0, h, w, h));
    root->addSubview(player->view());
    mPlayer_ = Ref<MoviePlayer>(player);

    UloVideoExtractor* extractor = UloVideoExtractor::extractorWithURL(urlForGuide(), UloVideoExtractor::kQualityFirst);
    extractor->setDelegate(this);
    mExtractor_ = Ref<UloVideoExtractor>(extractor);

    NotificationCenter& nc = NotificationCenter::defaultCenter();
    // Both tokens are stored so stopObservingPlayer can remove them; the observers only watch this
    // player.
    observers_[0] = nc.addObserver(kMoviePlayerPlaybackDidFinishNotification, player,
                                   [this](Notification* n) { MPMoviePlayerDidExitFullscreen(n); });
    observers_[1] = nc.addObserver(kMoviePlayerLoadStateDidChangeNotification, player,
                                   [this](Notification* n) { MPMoviePlayerLoadStateDidChangeDidChange(n); });
  } else {
    // The web view is shown at once; startExtracting then only stops the indicator.
    showEmbeddedPlayer();
  }
  // 11. The delayed start (it holds the controller until it runs).
  RunLoop::main().performSelectorAfterDelay(this, CB_SEL(TrovGuideViewController, startExtracting),
                                            startDelay(setup_.wifi));
}

std::string TrovGuideViewController::urlForGuide() const {
  std::string site = settings::socialSetting(settings::kGuideVideoSite);
  const std::string value = localeAddress();
  // With no site configured or no translated guide value the address is empty.
  if (site.empty() || value.empty()) return "";
  if (value.find("://") != std::string::npos) {
    // A full address is used only on the configured site.
    return value.rfind(site, 0) == 0 ? value : std::string();
  }
  // A slash is added only when neither side has one, so site "S" and value "v1" give "S/v1"; when
  // both have one the doubled slash stays.
  if (site.back() != '/' && value.front() != '/') site.push_back('/');
  return site + value;
}

std::string TrovGuideViewController::htmlForGuide() const {
  const std::string player = settings::socialSetting(settings::kGuidePlayerURL);
  // An unset player setting leaves the iframe source empty; the guide value is escaped before
  // being appended after "/embed/".
  const std::string source =
      player.empty() ? std::string() : player + "/embed/" + NatterLinkCenter::escape(localeAddress());
  return "<iframe width=\"100\" height=\"100\" src=\"" + source + "\" frameborder=\"0\" allowfullscreen></iframe>";
}

void TrovGuideViewController::showEmbeddedPlayer() {
  const CGSize size = windowSize();
  // Setting the flag first stops a later extraction failure from adding a second web view and
  // turns startExtracting into the indicator fade only.
  mIsVideoBlocked_ = true;
  ui::WebView* web = ui::WebView::webViewWithFrame(CGRectMake(size.width / 2 - 53, size.height / 2 - 22, 106, 98));
  view()->addSubview(web);
  web->loadHTMLString(htmlForGuide(), "");
  embedded_ = web;
}

void TrovGuideViewController::startExtracting() {
  if (mIsVideoBlocked_) {
    // The web view is up already: a 0.3 s pause, then the indicator stops.
    Ref<ui::ActivityIndicatorView> indicator = mIndicator_;
    if (!indicator) return;
    ui::ViewAnimator::shared().animate(
        kFadeDuration, [indicator] { indicator->setAlpha(indicator->alpha()); },
        [indicator](bool) { indicator->stopAnimating(); });
    return;
  }
  if (mExtractor_) mExtractor_->startExtracting();
}

void TrovGuideViewController::videoExtractorDidSuccessfullyExtractVideoURL(UloVideoExtractor*, const std::string& url) {
  // The address is set, but playback waits for the play button.
  if (mPlayer_) mPlayer_->setContentURL(url);
  Ref<ui::Button> play = mPlayButton_;
  Ref<ui::ActivityIndicatorView> indicator = mIndicator_;
  // The play button fades in and the indicator fades out together; the indicator's spinning stops
  // only when the fade completes.
  ui::ViewAnimator::shared().animate(
      kFadeDuration,
      [play, indicator] {
        if (play) play->setAlpha(1);
        if (indicator) indicator->setAlpha(0);
      },
      [indicator](bool) {
        if (indicator) indicator->stopAnimating();
      });
}

void TrovGuideViewController::videoExtractorFailedExtractingVideoURLWithError(UloVideoExtractor*, SocialError*) {
  // If the web view is already showing, a failure changes nothing.
  if (mIsVideoBlocked_) return;
  showEmbeddedPlayer();
}

void TrovGuideViewController::playGuide() {
  if (!mPlayer_) return;
  Ref<MoviePlayer> player = mPlayer_;
  const float height = view()->bounds().size.height;
  // The slide by minus the view height brings the player from below the screen into view, and
  // play() starts only once the slide finishes.
  ui::ViewAnimator::shared().animate(
      kPlayerSlideDuration,
      [player, height] { player->view()->setTransform(CGAffineTransformMakeTranslation(0, -height)); },
      [player](bool) { player->play(); });
}

void TrovGuideViewController::MPMoviePlayerDidExitFullscreen(Notification*) {
  if (!mPlayer_) return;
  Ref<MoviePlayer> player = mPlayer_;
  // Registered for the playback-finished notification; returning the transform to identity moves
  // the view back below the screen, where it waits for the next press.
  ui::ViewAnimator::shared().animate(kPlayerSlideDuration,
                                     [player] { player->view()->setTransform(CGAffineTransformIdentity); });
}

void TrovGuideViewController::MPMoviePlayerLoadStateDidChangeDidChange(Notification*) {
  // The status bar would be hidden here; the game's window has none.
}

void TrovGuideViewController::stopObservingPlayer() {
  // Zeroing each token means a second call, from the destructor after close(), removes nothing
  // twice.
  for (uint64_t& token : observers_) {
    if (token) NotificationCenter::defaultCenter().removeObserverToken(token);
    token = 0;
  }
}

void TrovGuideViewController::close(Object*) {
  // The flag turns every call after the first into a no-op, so the director is never resumed
  // twice.
  if (closed_) return;
  closed_ = true;
  // 1. Nothing more from the player or the extractor.
  stopObservingPlayer();
  // Clearing the delegate before stopping means no extraction result reaches a dismissed
  // controller.
  if (mExtractor_) {
    mExtractor_->setDelegate(nullptr);
    mExtractor_->stopExtracting();
  }
  if (mPlayer_) mPlayer_->stop();
  // 2, 3. The game and its music come back.
  director()->startAnimation();
  // The animation restarts before the owner-tagged resume, the reverse of the order used on
  // opening.
  director()->resume(kPauseOwner);
  if (mIsBackgroundMusicPlayed_) {
    if (TrovSoundManager* sm = TrovSoundManager::sm()) sm->resumBackgroundMusic();
  }
  // 4.
  dismissViewController(true);
}

bool TrovGuideViewController::cancelOperation() {
  close(nullptr);
  return true;
}

ADKBannerView* TrovGuideViewController::createBannerWithOrigin(CGPoint origin) {
  ADKBannerView* banner = ADKBannerView::bannerWithAdSize(kADKAdSizeBanner, origin);
  if (!banner) return nullptr;
  banner->setAdUnitID(settings::socialSetting(settings::kGuideAdUnitID));
  banner->setDelegate(this);
  banner->setRootViewController(this);
  view()->addSubview(banner);
  mBannerView_ = Ref<ADKBannerView>(banner);
  banner->loadRequest(createRequest());
  return banner;
}

ADKRequestPrivate* TrovGuideViewController::createRequest() const {
  ADKRequestPrivate* request = ADKRequest::request();
  // The request lists "Simulator" as its only test device.
  request->testDevices = Ref<Array>(Array::arrayWithObjects({String::string("Simulator")}));
  return request;
}

ui::Image* TrovGuideViewController::closeImage(const CGSize& size) { return VeskBanner::closeImage(size); }

void TrovGuideViewController::adViewDidReceiveAd(ADKBannerView* view) {
  Ref<ADKBannerView> banner(view);
  ui::ViewAnimator::shared().animate(
      kBannerSlideDuration, [banner] { banner->setTransform(CGAffineTransformMakeTranslation(0, kBannerHeight)); });
}

void TrovGuideViewController::adViewDidFailToReceiveAdWithError(ADKBannerView* view, ADKRequestError*) {
  Ref<ADKBannerView> banner(view);
  // On failure the identity transform puts it back above the top edge, hidden.
  ui::ViewAnimator::shared().animate(kBannerSlideDuration,
                                     [banner] { banner->setTransform(CGAffineTransformIdentity); });
}

}  // namespace cb
