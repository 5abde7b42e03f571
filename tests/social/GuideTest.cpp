// The guide screen: the region rule and the guide key, the delayed start,
// the stream found (play button) or not (the embedded player), the banner
// ad off-screen without an ad, and closing at any time restoring the
// director and the music.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/scene/CCDirector.h"
#include "game/foundation/TrovSoundManager.h"
#include "game/frontend/TrovGuideViewController.h"
#include "game/frontend/TrovSocial.h"
#include "platform/ui/LinkOpener.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/MainThread.h"
#include "platform/app/Application.h"
#include "platform/app/ViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MovieView.h"
#include "platform/services/Localization.h"
#include "platform/services/Settings.h"
#include "platform/ui/ViewAnimator.h"
#include "tests/social/SocialServer.h"
#include "tests/support/FakeClocks.h"

namespace cb {
namespace {

constexpr double kNetworkTimeout = 20.0;  // real seconds

TEST(GuideRules, TheEmbeddedPlayerServesChineseSpeakersAndTheRegionCN) {
  struct Row {
    const char* locale;
    bool embedded;
  } rows[] = {
      {"en_US", false}, {"en_US.UTF-8", false}, {"ja_JP", false},      {"fr_FR@euro", false}, {"C", false},
      {"", false},      {"zh_TW", true},        {"zh_HK.UTF-8", true}, {"zh", true},          {"zh_CN", true},
      {"en_CN", true},  {"ko_CN.UTF-8", true},  {"zh-Hant-TW", true},  {"cn_US", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.locale);
    EXPECT_EQ(TrovGuideViewController::usesEmbeddedPlayer(r.locale), r.embedded);
  }
}

TEST(GuideRules, TheGuideKeyNamesTheStoryAndItsExtendedQuest) {
  struct Row {
    unsigned story, ex;
    const char* key;
  } rows[] = {{0, 0, "Free Guide 0_0"},
              {3, 2, "Free Guide 3_2"},
              {7, 10, "Free Guide 7_10"},
              {8, 0, "Free Guide 8_0"},
              {8, 4, "Free Guide 8_0"}};
  for (const Row& r : rows) EXPECT_EQ(TrovGuideViewController::guideKey(r.story, r.ex), r.key);
  EXPECT_EQ(TrovGuideViewController::startDelay(true), 5.0);
  EXPECT_EQ(TrovGuideViewController::startDelay(false), 3.0);
}

// The guide value and the messenger's android address are looked up, not
// shown: an absent entry is "", never the key.
TEST(GuideRules, AnAbsentTextIsEmptyNotTheKey) {
  struct Reload {
    ~Reload() { StringTable::reloadMain(); }
  } reload;
  StringTable::reloadMain();
  auto androidAddress = [] {
    auto* entry = static_cast<Dictionary*>(TrovSocial::natterMetaInfo("https://store.example/app")->objectAtIndex(0));
    return static_cast<String*>(entry->objectForKey("installurl"))->str();
  };
  ASSERT_EQ(StringTable::main().localizedStringForKey("Free Guide 0_0"), "Free Guide 0_0");  // not in the table
  EXPECT_EQ(TrovGuideSetup::fromGame().guideValue, "");
  EXPECT_EQ(androidAddress(), "");
  ASSERT_TRUE(StringTable::main().loadText(
      "\"Free Guide 0_0\" = \"https://video.example/watch?v=7\";\n"
      "\"NatterURLForAndroid\" = \"https://play.example/app\";"));
  EXPECT_EQ(TrovGuideSetup::fromGame().guideValue, "https://video.example/watch?v=7");
  EXPECT_EQ(androidAddress(), "https://play.example/app");
}

struct MusicFacade : TrovSoundFacade {
  bool playing = false;
  int pauses = 0, resumes = 0;
  bool isBackgroundMusicPlaying() override { return playing; }
  void pauseBackgroundMusic() override {
    ++pauses;
    playing = false;
  }
  void resumeBackgroundMusic() override {
    ++resumes;
    playing = true;
  }
};

// A watch page with one stream.
std::string watchPage(const std::string& stream) {
  std::string escaped;
  for (char c : stream) escaped += (c == '/') ? std::string("\\/") : std::string(1, c);
  return "<script>var bootstrap_data = "
         "\")]}'{\\\"content\\\":{\\\"player_data\\\":{\\\"fmt_stream_map\\\":[{\\\"url\\\":"
         "\\\"" +
         escaped + "\\\"}]}}}\";</script>";
}

class GuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainThread::markCurrentAsMain();
    settings = std::make_shared<Settings>();
    settings->set("guide.video_site", server.baseUrl());
    settings->set("guide.player_url", "");
    settings->set("ads.static_host", "");
    Settings::setCurrent(settings);
    auto facade = std::make_unique<MusicFacade>();
    music = facade.get();
    TrovSoundManager::prepare(std::move(facade));
    director = adopt(new CCDirector());
    ASSERT_TRUE(director->init());
    director->startAnimation();
    ui::ViewAnimator::shared().reset();
    server.serve("/watch/good", watchPage(server.url("/clip.mkv")), 200, "text/html");
    server.serve("/watch/bad", "<html>no data here</html>", 200, "text/html");
  }
  void TearDown() override {
    guide = nullptr;
    // The delayed start may still hold a closed guide.
    advance(6);
    ui::ViewAnimator::shared().reset();
    TrovSoundManager::purge();
    Settings::setCurrent(nullptr);
  }

  TrovGuideViewController* open(const std::string& value, bool wifi = false, const std::string& locale = "en_US") {
    TrovGuideSetup setup;
    setup.storyIndex = 2;
    setup.storyName = "The Ice Cave";
    setup.guideValue = value;
    setup.localeIdentifier = locale;
    setup.wifi = wifi;
    guide = Ref<TrovGuideViewController>(TrovGuideViewController::controllerWithSetup(setup));
    guide->setDirector(director.get());
    guide->view();  // loads and builds the screen
    return guide.get();
  }
  void advance(double seconds) {
    time.clock.advance(seconds);
    RunLoop::main().runOnce(0);
    ui::ViewAnimator::shared().update();
  }
  bool waitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kNetworkTimeout);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      RunLoop::main().runOnce(0);
      std::this_thread::yield();
    }
    return true;
  }
  static float shownAlpha(ui::View* v) {
    return ui::ViewAnimator::shared().isAnimating(v) ? v->presentation().alpha : v->alpha();
  }

  test::ScopedManualClock time{50.0};
  test::SocialServer server;
  std::shared_ptr<Settings> settings;
  MusicFacade* music = nullptr;
  Ref<CCDirector> director;
  Ref<TrovGuideViewController> guide;
};

TEST_F(GuideTest, OnWifiTheStreamIsSoughtAfterFiveSecondsAndThePlayButtonFadesIn) {
  music->playing = true;
  TrovGuideViewController* g = open("watch/good", true);
  EXPECT_TRUE(director->isPaused());
  EXPECT_FALSE(director->isAnimating());
  EXPECT_EQ(music->pauses, 1);
  EXPECT_TRUE(g->mIsBackgroundMusicPlayed());
  EXPECT_FALSE(g->mIsVideoBlocked());
  ASSERT_TRUE(g->mIndicator() && g->mPlayButton() && g->mPlayer());
  EXPECT_TRUE(g->mIndicator()->isAnimating());
  EXPECT_EQ(g->mIndicator()->tag(), 1000);
  EXPECT_EQ(g->mPlayButton()->alpha(), 0.0f);
  EXPECT_EQ(g->mPlayer()->view()->frame().origin.y, 320.0f);  // just below the screen
  // The banner ad waits above the top edge; with no ad it stays there.
  ASSERT_NE(g->mBannerView(), nullptr);
  EXPECT_EQ(g->mBannerView()->frame().origin.x, 80.0f);
  EXPECT_EQ(g->mBannerView()->frame().origin.y, -50.0f);

  advance(4.9);
  EXPECT_EQ(server.requestCount("/watch/good"), 0u);
  advance(0.2);
  ASSERT_TRUE(waitFor([&] { return server.requestCount("/watch/good") == 1; }));
  ASSERT_TRUE(waitFor(
      [&] { return ui::ViewAnimator::shared().isAnimating(g->mPlayButton()) || g->mPlayButton()->alpha() == 1; }));
  EXPECT_EQ(g->mPlayer()->contentURL(), server.url("/clip.mkv"));
  advance(0.15);
  EXPECT_GT(shownAlpha(g->mPlayButton()), 0.0f);
  EXPECT_LT(shownAlpha(g->mPlayButton()), 1.0f);
  advance(0.2);
  EXPECT_EQ(shownAlpha(g->mPlayButton()), 1.0f);
  EXPECT_EQ(shownAlpha(g->mIndicator()), 0.0f);
  EXPECT_FALSE(g->mIndicator()->isAnimating());
  EXPECT_EQ(g->embeddedPlayerView(), nullptr);

  // Play: the player's view rises over the screen.
  g->playGuide();
  advance(0.31);
  EXPECT_EQ(g->mPlayer()->view()->transform().ty, -320.0f);

  g->close(nullptr);
  EXPECT_FALSE(director->isPaused());
  EXPECT_TRUE(director->isAnimating());
  EXPECT_EQ(music->resumes, 1);
}

TEST_F(GuideTest, WithoutAStreamTheEmbeddedPlayerTakesOver) {
  TrovGuideViewController* g = open("watch/bad");
  advance(2.9);
  EXPECT_EQ(server.requestCount("/watch/bad"), 0u);
  advance(0.2);  // 3 s off Wi-Fi
  ASSERT_TRUE(waitFor([&] { return g->embeddedPlayerView() != nullptr; }));
  EXPECT_TRUE(g->mIsVideoBlocked());
  ui::WebView* web = g->embeddedPlayerView();
  EXPECT_EQ(web->superview(), g->view());
  EXPECT_EQ(web->frame().origin.x, 187.0f);
  EXPECT_EQ(web->frame().origin.y, 138.0f);
  EXPECT_EQ(web->frame().size.width, 106.0f);
  EXPECT_EQ(web->frame().size.height, 98.0f);
  EXPECT_EQ(g->mPlayButton()->alpha(), 0.0f);
  EXPECT_EQ(g->mWebView(), nullptr);  // the slot stays empty
}

TEST_F(GuideTest, ChineseLocalesShowTheEmbeddedPlayerAndNeverStartTheExtractor) {
  settings->set("guide.player_url", server.url("/player"));
  TrovGuideViewController* g = open("abc 1", true, "zh_TW");
  ASSERT_NE(g->embeddedPlayerView(), nullptr);
  EXPECT_TRUE(g->mIsVideoBlocked());
  EXPECT_EQ(g->mExtractor(), nullptr);
  EXPECT_EQ(g->mPlayButton(), nullptr);
  EXPECT_EQ(g->htmlForGuide(), "<iframe width=\"100\" height=\"100\" src=\"" + server.url("/player") +
                                   "/embed/abc%201\" frameborder=\"0\" allowfullscreen></iframe>");
  advance(5.1);
  EXPECT_TRUE(g->mIndicator()->isAnimating());
  advance(0.31);
  EXPECT_FALSE(g->mIndicator()->isAnimating());
  // The embedded player loads its own page from the server, sooner or later;
  // nothing else may come: the extractor never starts.
  EXPECT_EQ(g->mExtractor(), nullptr);
  for (const test::SocialServer::Request& r : server.requests())
    EXPECT_EQ(r.path.rfind("/player/embed/", 0), 0u) << r.method << " " << r.path;
}

TEST_F(GuideTest, ClosingBeforeTheDelayedStartLeavesNothingBehind) {
  music->playing = false;
  TrovGuideViewController* g = open("watch/good");
  EXPECT_FALSE(g->mIsBackgroundMusicPlayed());
  advance(1);
  g->close(nullptr);
  EXPECT_FALSE(director->isPaused());
  EXPECT_TRUE(director->isAnimating());
  EXPECT_EQ(music->resumes, 0);  // it was not playing
  // The delayed start still runs on the closed screen; what it finds is ignored.
  advance(2.1);
  ASSERT_TRUE(waitFor([&] { return server.requestCount("/watch/good") == 1; }));
  waitFor([&] { return g->mExtractor()->retainCount() <= 2 && RunLoop::main().pendingTaskCount() == 0; });
  advance(0.5);
  EXPECT_EQ(g->mPlayButton()->alpha(), 0.0f);
  EXPECT_EQ(g->embeddedPlayerView(), nullptr);
  EXPECT_FALSE(director->isPaused());
}

TEST_F(GuideTest, NoVideoSiteConfiguredFetchesNothing) {
  settings->set("guide.video_site", "");
  TrovGuideViewController* g = open("watch/good");
  EXPECT_EQ(g->urlForGuide(), "");
  advance(3.1);
  ASSERT_TRUE(waitFor([&] { return g->embeddedPlayerView() != nullptr; }));
  EXPECT_TRUE(server.requests().empty());
  // A full address off the configured site is not used either.
  settings->set("guide.video_site", server.baseUrl());
  TrovGuideSetup setup;
  setup.guideValue = "https://elsewhere.example/watch?v=1";
  EXPECT_EQ(TrovGuideViewController::controllerWithSetup(setup)->urlForGuide(), "");
  setup.guideValue = server.url("/watch/good");
  EXPECT_EQ(TrovGuideViewController::controllerWithSetup(setup)->urlForGuide(), server.url("/watch/good"));
}

std::string clipBytes() {
  std::ifstream in(CB_MOVIE_CLIP, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The guide with a stream found on its page, the clip playing over the
// whole screen.
class GuidePlaybackTest : public GuideTest {
 protected:
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(stall_->mutex);
      stall_->released = true;
    }
    stall_->changed.notify_all();
    GuideTest::TearDown();
  }

  // Serves the clip at `path`; `stallHalfway`: only its first half, then
  // nothing until the test ends.
  void serveClip(const std::string& path, bool stallHalfway) {
    stall_->clip = clipBytes();
    ASSERT_FALSE(stall_->clip.empty());
    if (!stallHalfway) {
      server.serve(path, stall_->clip, 200, "video/x-matroska");
      return;
    }
    // The server's thread may outlive the fixture's members: the state is shared.
    std::shared_ptr<Stall> stall = stall_;
    server.handle(path, [stall](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          stall->clip.size(), "video/x-matroska", [stall](size_t offset, size_t length, httplib::DataSink& sink) {
            const size_t half = stall->clip.size() / 2;
            if (offset >= half) {
              stall->halfSent = true;
              std::unique_lock<std::mutex> lock(stall->mutex);
              stall->changed.wait_for(lock, std::chrono::seconds(60), [&] { return stall->released; });
              return false;
            }
            return sink.write(stall->clip.data() + offset, std::min(offset + length, half) - offset);
          });
    });
  }

  TrovGuideViewController* openAndPlay(const std::string& streamPath) {
    server.serve("/watch/clip", watchPage(server.url(streamPath)), 200, "text/html");
    TrovGuideViewController* g = open("watch/clip");
    advance(3.1);
    EXPECT_TRUE(waitFor([&] { return g->mPlayer()->contentURL() == server.url(streamPath); }));
    advance(0.31);
    g->playGuide();
    advance(0.31);
    EXPECT_EQ(g->mPlayer()->view()->transform().ty, -320.0f) << "the clip covers the screen";
    return g;
  }

  static bool isInside(ui::View* v, ui::View* container) {
    return v && (v == container || v->isDescendantOfView(container));
  }

  struct Stall {
    std::string clip;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<bool> halfSent{false};  // the first half is all written
  };
  const CGPoint closeAt = CGPointMake(480 - 25, 25);
  std::shared_ptr<Stall> stall_ = std::make_shared<Stall>();
};

// The clip covers the close button; its Done control ends it, the player
// goes back below the screen, and the close button closes the guide.
TEST_F(GuidePlaybackTest, DuringPlaybackDoneUncoversTheCloseButton) {
  serveClip("/clip.mkv", false);
  TrovGuideViewController* g = openAndPlay("/clip.mkv");
  ui::View* movie = g->mPlayer()->view();
  EXPECT_TRUE(isInside(g->view()->hitTest(closeAt), movie)) << "the close button is covered";
  auto* done = dynamic_cast<ui::Button*>(g->view()->hitTest(CGPointMake(30, 20)));
  ASSERT_NE(done, nullptr) << "the clip has no way out";
  EXPECT_EQ(done->currentTitle(), "Done");
  done->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  advance(0.31);
  EXPECT_EQ(movie->transform().ty, 0.0f) << "back below the screen";
  auto* closer = dynamic_cast<ui::Button*>(g->view()->hitTest(closeAt));
  ASSERT_NE(closer, nullptr);
  closer->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_TRUE(g->isClosed());
  EXPECT_FALSE(director->isPaused());
  EXPECT_TRUE(director->isAnimating());
}

// Escape reaches the presented guide through the window, whatever it shows,
// and closes it; with nothing presented the key is not the window's.
TEST_F(GuidePlaybackTest, EscapeDuringPlaybackClosesTheGuide) {
  serveClip("/clip.mkv", false);
  Ref<app::Window> window(app::Window::windowWithFrame(CGRectMake(0, 0, 480, 320)));
  Ref<app::NavigationController> nav(app::NavigationController::controllerWithRoot(app::ViewController::controller()));
  window->setRootViewController(nav.get());
  window->makeKeyAndVisible();
  EXPECT_FALSE(window->handleEscapeKey()) << "nothing presented: the game's key";
  TrovGuideViewController* g = openAndPlay("/clip.mkv");
  nav->presentViewController(g, false);
  EXPECT_EQ(window->presentedScreen(), g);
  EXPECT_TRUE(window->handleEscapeKey());
  EXPECT_TRUE(g->isClosed());
  EXPECT_FALSE(director->isPaused());
  EXPECT_EQ(window->presentedScreen(), nullptr);
  EXPECT_EQ(g->mPlayer()->playbackState(), MoviePlaybackState::Stopped);
  EXPECT_FALSE(window->handleEscapeKey());
  app::Application::shared().setKeyWindow(nullptr);
}

// A server that stops sending mid-clip: the player ends the stream through
// its error path after its bound, and the guide takes the player's view off
// the screen; the close button works again.
TEST_F(GuidePlaybackTest, AServerThatStopsSendingMidClipUncoversTheScreen) {
  serveClip("/stalls.mkv", true);
  TrovGuideViewController* g = openAndPlay("/stalls.mkv");
  MoviePlayer* player = g->mPlayer();
  ASSERT_TRUE(waitFor([&] { return player->playableDuration() > 0.3; })) << "the first half arrives";
  // The stall counts from the last data: all of the first half is in before
  // the game's time runs (on a busy machine it can still be arriving).
  ASSERT_TRUE(waitFor([&] { return stall_->halfSent.load(); })) << "the server sends the first half";
  double playable = -1;
  auto steadySince = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] {
    if (player->playableDuration() != playable) {
      playable = player->playableDuration();
      steadySince = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - steadySince > std::chrono::milliseconds(500);
  })) << "the first half is read";
  // Half a minute of the game's time at most.
  int frames = 0;
  while (player->view()->transform().ty != 0.0f && frames < 30 * 60) {
    advance(1.0 / 60);
    ++frames;
  }
  EXPECT_EQ(player->view()->transform().ty, 0.0f) << "the stalled clip holds the screen";
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
  EXPECT_FALSE(player->errorMessage().empty());
  EXPECT_TRUE(director->isPaused()) << "the guide is still open";
  auto* closer = dynamic_cast<ui::Button*>(g->view()->hitTest(closeAt));
  ASSERT_NE(closer, nullptr);
  closer->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_TRUE(g->isClosed());
}

TEST(TrovSocialTest, TheMessengerButtonSendsTheApplicationLinkWithAndroidBeforeIos) {
  ui::LinkOpener::shared().reset();
  EXPECT_FALSE(TrovSocial::sendNatterLink("Hi", "https://apps.example/app"));  // no messenger
  std::vector<std::string> links;
  ui::LinkOpener::shared().registerScheme("natterlink", [&](const std::string& url) {
    links.push_back(url);
    return true;
  });
  ASSERT_TRUE(TrovSocial::sendNatterLink("Hi", "https://apps.example/app"));
  ASSERT_EQ(links.size(), 1u);
  const std::string& link = links[0];
  EXPECT_EQ(link.rfind("natterlink://sendurl?", 0), 0u);
  EXPECT_NE(link.find("type=app"), std::string::npos);
  EXPECT_NE(link.find("appname=&"), std::string::npos);
  EXPECT_NE(link.find("url=https%3A%2F%2Fapps.example%2Fapp"), std::string::npos);
  const size_t android = link.find("%22os%22%3A%22android%22"), ios = link.find("%22os%22%3A%22ios%22");
  ASSERT_NE(android, std::string::npos);
  ASSERT_NE(ios, std::string::npos);
  EXPECT_LT(android, ios);
  EXPECT_NE(link.find("%22executeurl%22%3A%22cinderbramble%3A%2F%2F%22"), std::string::npos);
  EXPECT_NE(link.find("%22executeurl%22%3A%22none%3A%2F%2F%22"), std::string::npos);
  ui::LinkOpener::shared().reset();
}

}  // namespace
}  // namespace cb
