// The promotion banner against a loopback banner server: the description,
// the picture for the screen and its cache, the view sliding in with the
// close button fading in, the director paused while it is up, link and
// close, and the hostile inputs it must survive.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/scene/CCDirector.h"
#include "platform/app/Screen.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/Screenshot.h"
#include "platform/services/Settings.h"
#include "platform/ui/LinkOpener.h"
#include "platform/ui/ViewAnimator.h"
#include "social/VeskBanner.h"
#include "tests/social/SocialServer.h"
#include "tests/support/FakeClocks.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

// The tests wait on the real clock. Animation time comes only from the manual clock, which moves
// only through advance.
constexpr double kNetworkTimeout = 20.0;  // real seconds; loopback answers at once
constexpr float kPointTolerance = 0.01f;

// The defaults describe an enabled banner with every key present. The with* flags leave a key out
// of the archive entirely, which is different from writing an empty value.
struct Description {
  bool enabled = true;
  std::string imageURL, scheme = "promoted-app://", linkURL = "https://promo.example/app";
  int64_t closeType = 0;
  bool analyst = true;
  bool withImage = true, withScheme = true, withLink = true;
};

// Encodes the description under the keys the banner reads and returns the archive's bytes as a
// string to serve.
std::string archive(const Description& d) {
  KeyedArchiver* a = KeyedArchiver::archiver();
  a->encodeBool(d.enabled, "IsEnabled");
  if (d.withImage) a->encodeObject(String::string(d.imageURL), "ImageURL");
  if (d.withScheme) a->encodeObject(String::string(d.scheme), "Scheme");
  if (d.withLink) a->encodeObject(String::string(d.linkURL), "LinkURL");
  a->encodeInt64(d.closeType, "CloseButtonType");
  a->encodeBool(d.analyst, "WithAnalyst");
  EXPECT_TRUE(a->finishEncoding());
  // The bytes are copied into a string before the archiver goes out of reach.
  return std::string(reinterpret_cast<const char*>(a->encodedData()->bytes()), a->encodedData()->length());
}

// Writes a w×h opaque reddish PNG through the platform encoder and reads the file back, so the
// bytes are a real PNG whose size the tests choose. For 8×8 the buffer holds 8*8*4 = 256 bytes.
std::string pngBytes(int w, int h) {
  test::TempDir dir("cb-png");
  std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 0);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 1] = 40;
    rgba[i + 3] = 255;
  }
  EXPECT_TRUE(platform::writePNG(dir.file("p.png"), rgba, w, h, nullptr));
  std::ifstream in(dir.file("p.png"), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the eye sees while an animation runs, else the model value.
float shownAlpha(ui::View* v) {
  // During an animation the model value already holds the end state, so only the presentation
  // value shows the position drawn at that moment.
  return ui::ViewAnimator::shared().isAnimating(v) ? v->presentation().alpha : v->alpha();
}
float shownCenterX(ui::View* v) {
  return ui::ViewAnimator::shared().isAnimating(v) ? v->presentation().center.x : v->center().x;
}

class VeskBannerTest : public ::testing::Test {
 protected:
  // The order matters. The main thread is marked first, the settings point at this test's server
  // before any banner reads them, the screen is set to 480×320 at scale 1, and the shared link
  // opener, animator and banner are reset so no state carries over from an earlier test.
  void SetUp() override {
    MainThread::markCurrentAsMain();
    settings = std::make_shared<Settings>();
    settings->set("banner.server_url", server.baseUrl());
    Settings::setCurrent(settings);
    app::Screen::main().setSize(480, 320);
    app::Screen::main().setScale(1);
    director = adopt(new CCDirector());
    ASSERT_TRUE(director->init());
    root = Ref<ui::View>(ui::View::viewWithFrame(CGRectMake(0, 0, 480, 320)));
    ui::LinkOpener::shared().reset();
    ui::ViewAnimator::shared().reset();
    VeskBanner::resetShared();
  }
  // Undoes SetUp's shared state and puts the screen back, because tests change its scale and size.
  void TearDown() override {
    VeskBanner::resetShared();
    ui::ViewAnimator::shared().reset();
    ui::LinkOpener::shared().reset();
    Settings::setCurrent(nullptr);
    app::Screen::main().setSize(480, 320);
    app::Screen::main().setScale(1);
  }

  // Everything the banner needs is set before bannerWithProjectName, the call after which the
  // tests wait for the banner's loads. Exposures reported by the banner are collected in order.
  VeskBanner* launch() {
    VeskBanner* b = VeskBanner::prepare();
    b->setDirector(director.get());
    b->setCacheFolder(cache.file("Caches"));
    b->setExposureReporter([this](const std::string& name) { exposures.push_back(name); });
    b->bannerWithProjectName("Cinderbramble", root.get());
    return b;
  }

  // Runs the main loop until `done` or a real-time limit (the test's own
  // clock is manual and does not move by itself).
  bool waitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(kNetworkTimeout);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      RunLoop::main().runOnce(0);
      std::this_thread::yield();
    }
    return true;
  }
  // Every load the banner started has ended (each holds the banner while it runs).
  bool settled(VeskBanner* b) {
    // A retain count back at one, with no pending tasks, means every load's hold has been
    // released.
    return waitFor([&] { return b->retainCount() == 1 && RunLoop::main().pendingTaskCount() == 0; });
  }
  // Lets every request the banner made come back (the server saw them and their answers were delivered).
  void settle(size_t requests) {
    // The server count alone does not mean the answer has been handled. After the pending tasks
    // drain, 50 more passes let callbacks queued by those answers run.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() >= requests; }));
    waitFor([] { return RunLoop::main().pendingTaskCount() == 0; });
    for (int i = 0; i < 50; ++i) RunLoop::main().runOnce(0);
  }
  // The animator reads the manual clock, so update must follow each move for the presentation
  // values to change.
  void advance(double seconds) {
    time.clock.advance(seconds);
    ui::ViewAnimator::shared().update();
  }
  // The default picture path is what the banner asks for on a scale-2 screen when the description
  // names /img/promo.png. Tests at scale 1 pass the plain path.
  void serveBanner(const Description& d, const std::string& imagePath = "/img/promo@2x.png") {
    server.serve("/Banners/Cinderbramble.xml", archive(d));
    server.serve(imagePath, pngBytes(8, 8), 200, "image/png");
  }

  // The manual clock starts at 100 seconds, not zero, and is advanced only by the tests.
  test::ScopedManualClock time{100.0};
  test::SocialServer server;
  test::TempDir cache{"cb-banner"};
  std::shared_ptr<Settings> settings;
  Ref<CCDirector> director;
  Ref<ui::View> root;
  std::vector<std::string> exposures;
};

TEST_F(VeskBannerTest, AnEnabledBannerSlidesInThenItsCloseButtonFadesIn) {
  app::Screen::main().setScale(2);
  Description d;
  d.imageURL = server.url("/img/promo.png");
  serveBanner(d);
  VeskBanner* b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  EXPECT_EQ(server.requests().front().path, "/Banners/Cinderbramble.xml");
  EXPECT_EQ(server.requestCount("/img/promo@2x.png"), 1u);
  EXPECT_TRUE(director->isPaused());
  Ref<ui::View> container(b->mBanner());
  EXPECT_EQ(container->superview(), root.get());
  // frame gives the model value, which is already where the slide ends. The drawn position is
  // checked through shownCenterX below.
  EXPECT_EQ(container->frame().origin.x, 0.0f);  // where it ends
  EXPECT_EQ(container->frame().size.width, 480.0f);
  ASSERT_NE(b->pictureButton(), nullptr);
  ASSERT_NE(b->closeButton(), nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(cache.file("Caches/promo@2x.png")));
  // The path is compared after normalising, so the stored path may differ from the cache path only
  // in spelling.
  EXPECT_EQ(b->mImagePath(), std::filesystem::path(cache.file("Caches/promo@2x.png")).lexically_normal().string());

  // Slide 0.3 s from just left of the screen; then 1.0 s later the close
  // button fades in over 0.3 s (visible 1.3 s after the slide started).
  struct Step {
    double at;         // seconds after the slide started
    float minX, maxX;  // the container's centre as drawn
    float minA, maxA;  // the close button's alpha as drawn
  } steps[] = {
      {0.0, -240, -240, 0, 0}, {0.15, -239, 239, 0, 0},        {0.31, 240, 240, 0, 0},
      {1.29, 240, 240, 0, 0},  {1.46, 240, 240, 0.01f, 0.99f}, {1.62, 240, 240, 1, 1},
  };
  double now = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    // Steps are given as absolute times, so only the difference from the previous step is
    // advanced.
    advance(s.at - now);
    now = s.at;
    EXPECT_GE(shownCenterX(container.get()), s.minX - kPointTolerance);
    EXPECT_LE(shownCenterX(container.get()), s.maxX + kPointTolerance);
    EXPECT_GE(shownAlpha(b->closeButton()), s.minA);
    EXPECT_LE(shownAlpha(b->closeButton()), s.maxA);
    EXPECT_TRUE(exposures.empty() || s.at >= 1.6);
  }
  EXPECT_EQ(ui::ViewAnimator::shared().runningCount(), 0u);
  EXPECT_EQ(b->closeButton()->alpha(), 1.0f);
  // After the fade, one exposure is reported, named after the picture file.
  EXPECT_EQ(exposures, (std::vector<std::string>{"promo@2x.png"}));

  // Touching the picture takes the banner down at once and hands the link on.
  b->pictureButton()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  // The picture removes the banner at once, with no slide out.
  EXPECT_EQ(b->mBanner(), nullptr);
  EXPECT_EQ(container->superview(), nullptr);
  EXPECT_FALSE(director->isPaused());
  EXPECT_EQ(ui::LinkOpener::shared().openedLinks(), (std::vector<std::string>{"https://promo.example/app"}));
}

TEST_F(VeskBannerTest, TheSlideAndTheFadeFollowTheClock) {
  Description d;
  d.imageURL = server.url("/img/promo.png");
  // With WithAnalyst false, no exposure may be reported at any point in this test.
  d.analyst = false;
  serveBanner(d, "/img/promo.png");
  VeskBanner* b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  Ref<ui::View> container(b->mBanner());
  // What is drawn: the presentation values the animator gives.
  auto shownX = [&] { return ui::ViewAnimator::shared().isAnimating(container.get()); };
  EXPECT_TRUE(shownX());
  advance(0.3);
  EXPECT_FALSE(ui::ViewAnimator::shared().isAnimating(container.get()));
  EXPECT_EQ(b->closeButton()->alpha(), 1.0f);  // the model value: set inside the fade's block
  EXPECT_TRUE(ui::ViewAnimator::shared().isAnimating(b->closeButton()) ||
              ui::ViewAnimator::shared().runningCount() > 0);
  // 1.0 s of delay plus 0.3 s of fade ends every animation.
  advance(1.0 + 0.3);
  EXPECT_EQ(ui::ViewAnimator::shared().runningCount(), 0u);
  EXPECT_TRUE(exposures.empty());  // not reported without WithAnalyst

  // Close: the director resumes at once, the banner slides out right over 0.3 s.
  b->closeButton()->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_FALSE(director->isPaused());
  // The banner stays in place while it slides out. Only the centre's model value has moved, to 240
  // + 480 = 720, fully off the right.
  EXPECT_NE(b->mBanner(), nullptr);
  EXPECT_NEAR(container->center().x, 240 + 480, kPointTolerance);
  advance(0.31);
  // Once the 0.3 s slide ends, the view is removed and the banner lets go of it. Closing opens no
  // link.
  EXPECT_EQ(b->mBanner(), nullptr);
  EXPECT_EQ(container->superview(), nullptr);
  EXPECT_TRUE(ui::LinkOpener::shared().openedLinks().empty());
}

TEST_F(VeskBannerTest, TheCloseButtonCornerFollowsItsType) {
  struct Row {
    int64_t type;
    CGPoint origin;
  } rows[] = {{0, {429, 0}}, {1, {0, 0}}, {2, {429, 269}}, {3, {0, 269}}, {4, {0, 0}}, {-1, {0, 0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    VeskBanner::resetShared();
    // A new cache folder for each row keeps a picture cached by an earlier row from being reused.
    test::TempDir fresh("cb-banner-corner");
    Description d;
    d.imageURL = server.url("/img/promo.png");
    d.closeType = r.type;
    serveBanner(d, "/img/promo.png");
    VeskBanner* b = VeskBanner::prepare();
    b->setDirector(director.get());
    b->setCacheFolder(fresh.path());
    b->bannerWithProjectName("Cinderbramble", root.get());
    ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
    ui::Button* close = b->closeButton();
    // The frame of a turned view is its bounding box: a square keeps its place.
    EXPECT_NEAR(close->center().x, r.origin.x + 25.5f, kPointTolerance);
    EXPECT_NEAR(close->center().y, r.origin.y + 25.5f, kPointTolerance);
    EXPECT_NEAR(close->bounds().size.width, 51, kPointTolerance);
    // Removing without animation clears the banner at once, so the next row starts with no view in
    // place.
    b->removeViewWithAnimation(false);
  }
}

TEST_F(VeskBannerTest, ThePictureNameSuitsTheScreen) {
  struct Row {
    float w, h, scale;
    const char* url;
    const char* expected;
  } rows[] = {
      {480, 320, 1, "https://b.example/img/promo.png", "promo.png"},
      {480, 320, 2, "https://b.example/img/promo.png", "promo@2x.png"},
      {568, 320, 2, "https://b.example/img/promo.png", "promo-568h@2x.png"},
      {320, 568, 2, "https://b.example/img/promo.png", "promo-568h@2x.png"},
      {568, 320, 1, "https://b.example/img/promo.png", "promo.png"},
      {1024, 768, 2, "https://b.example/img/promo.jpeg", "promo@2x.jpeg"},  // a longer extension
      {480, 320, 2, "https://b.example/img/promo", "promo@2x"},             // none at all
      {480, 320, 2, "https://b.example/img/a.pn", "a@2x.pn"},               // shorter than four characters
      {480, 320, 2, "https://b.example/img/x.png?v=3#top", "x@2x.png"},
      {480, 320, 1, "https://b.example/img/%2E%2E", ""},  // decodes to ".."
      {480, 320, 1, "https://b.example/img/..", ""},
      {480, 320, 1, "https://b.example/img/a%2Fb.png", ""},  // a separator inside
      {480, 320, 1, "https://b.example/img/.hidden", ""},
      {480, 320, 1, "https://b.example/", ""},
      {480, 320, 1, "http", ""},
      {480, 320, 1, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    app::Screen::main().setSize(r.w, r.h);
    app::Screen::main().setScale(r.scale);
    VeskBanner::resetShared();
    VeskBanner* b = VeskBanner::prepare();
    Description d;
    d.imageURL = r.url;
    server.serve("/Banners/Cinderbramble.xml", archive(d));
    b->setDirector(director.get());
    b->setCacheFolder(cache.file("Caches"));
    b->bannerWithProjectName("Cinderbramble", root.get());
    const size_t before = server.requests().size();
    // The second wait is the one that must hold: the description has been read and the banner's
    // image URL matches the row.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() > before || b->mImageURL() == r.url; }));
    ASSERT_TRUE(waitFor([&] { return b->mImageURL() == r.url; }));
    EXPECT_EQ(b->imageName(), r.expected);
    b->removeViewWithAnimation(false);
  }
}

TEST_F(VeskBannerTest, AHostilePictureNameStaysInTheCacheFolder) {
  const std::string outside = cache.file("escaped.png");
  Description d;
  // Once decoded, the path segment climbs out of the image folder. The banner must refuse it
  // without writing a file or asking for the picture.
  d.imageURL = server.url("/img/..%2F..%2Fescaped.png");
  server.serve("/Banners/Cinderbramble.xml", archive(d));
  // A handler serves /escaped.png, so if the picture were ever requested, the request count below
  // would show it.
  server.handle("/escaped.png",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("payload", "image/png"); });
  VeskBanner* b = launch();
  settle(1);
  EXPECT_FALSE(b->mIsEnabled());
  EXPECT_EQ(b->mBanner(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_EQ(server.requests().size(), 1u);  // no picture was asked for
  EXPECT_FALSE(director->isPaused());
}

// A cache folder whose look fails (a link that loops gives ELOOP, as a bad
// inode gives EIO) names no picture: the banner stays hidden and asks for none.
TEST_F(VeskBannerTest, ACacheFolderThatCannotBeLookedAtKeepsTheBannerHidden) {
  // The link is named Caches and points to Caches relative to its own folder, so resolving it
  // loops.
  std::filesystem::create_symlink("Caches", cache.file("Caches"));
  Description d;
  d.imageURL = server.url("/img/promo.png");
  serveBanner(d, "/img/promo.png");
  VeskBanner* b = nullptr;
  // The launch and the waits run under ASSERT_NO_THROW, so a filesystem error surfacing as an
  // exception fails the test instead of ending it.
  ASSERT_NO_THROW({
    b = launch();
    settle(1);
    ASSERT_TRUE(settled(b));
  });
  EXPECT_FALSE(b->mIsEnabled());
  EXPECT_EQ(b->mBanner(), nullptr);
  EXPECT_EQ(server.requestCount("/img/promo.png"), 0u);
  EXPECT_FALSE(director->isPaused());
}

TEST_F(VeskBannerTest, DescriptionsThatShowNothing) {
  struct Row {
    const char* name;
    std::function<void(test::SocialServer&)> serve;
    bool enabledAfter;
  } rows[] = {
      {"disabled",
       [](test::SocialServer& s) {
         Description d;
         d.enabled = false;
         d.imageURL = s.url("/img/promo.png");
         s.serve("/Banners/Cinderbramble.xml", archive(d));
       },
       false},
      {"installed promoted application",
       [](test::SocialServer& s) {
         Description d;
         d.imageURL = s.url("/img/promo.png");
         d.scheme = "promoted-app://";
         s.serve("/Banners/Cinderbramble.xml", archive(d));
         // The registered handler answers true for the promoted scheme, which the banner takes as
         // the promoted application being present.
         ui::LinkOpener::shared().registerScheme("promoted-app", [](const std::string&) { return true; });
       },
       false},
      {"no picture address",
       [](test::SocialServer& s) {
         Description d;
         d.withImage = false;
         s.serve("/Banners/Cinderbramble.xml", archive(d));
       },
       false},
      {"picture address not a string",
       [](test::SocialServer& s) {
         KeyedArchiver* a = KeyedArchiver::archiver();
         a->encodeBool(true, "IsEnabled");
         // The image URL is encoded as an array holding the string, so a reader that takes only
         // plain strings must reject it.
         a->encodeObject(Array::arrayWithObjects({String::string(s.url("/img/promo.png"))}), "ImageURL");
         a->finishEncoding();
         s.serve("/Banners/Cinderbramble.xml",
                 std::string(reinterpret_cast<const char*>(a->encodedData()->bytes()), a->encodedData()->length()));
       },
       false},
      {"not an archive", [](test::SocialServer& s) { s.serve("/Banners/Cinderbramble.xml", "<html>oops</html>"); },
       false},
      {"not found", [](test::SocialServer&) {}, false},
      {"picture missing on the server",
       [](test::SocialServer& s) {
         Description d;
         d.imageURL = s.url("/img/absent.png");
         s.serve("/Banners/Cinderbramble.xml", archive(d));
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VeskBanner::resetShared();
    ui::LinkOpener::shared().reset();
    // Each row gets its own server and points the settings at it, so no row sees another row's
    // served paths.
    test::SocialServer fresh;
    settings->set("banner.server_url", fresh.baseUrl());
    r.serve(fresh);
    VeskBanner* b = VeskBanner::prepare();
    b->setDirector(director.get());
    b->setCacheFolder(cache.file("Caches"));
    b->bannerWithProjectName("Cinderbramble", root.get());
    ASSERT_TRUE(settled(b));
    // Every row still asks for the description, even when nothing is shown.
    EXPECT_FALSE(fresh.requests().empty());
    EXPECT_EQ(b->mIsEnabled(), r.enabledAfter);
    EXPECT_EQ(b->mBanner(), nullptr);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_FALSE(director->isPaused());
  }
}

TEST_F(VeskBannerTest, NoServerNoDataAndRefusedConnectionsStayQuiet) {
  // No server configured: nothing is asked.
  settings->set("banner.server_url", "");
  VeskBanner* b = launch();
  EXPECT_FALSE(b->mIsEnabled());
  EXPECT_TRUE(server.requests().empty());

  // An empty body changes nothing; a refused connection disables.
  VeskBanner::resetShared();
  settings->set("banner.server_url", server.baseUrl());
  // An empty description body leaves the banner without a picture URL and shows nothing.
  // mIsEnabled is not checked for this case.
  server.serve("/Banners/Cinderbramble.xml", "");
  b = launch();
  settle(1);
  EXPECT_EQ(b->mBanner(), nullptr);
  EXPECT_TRUE(b->mImageURL().empty());

  VeskBanner::resetShared();
  // Pointing the server URL at a refused port makes the connection fail.
  settings->set("banner.server_url", "http://127.0.0.1:" + std::to_string(test::refusedPort()));
  b = launch();
  EXPECT_TRUE(settled(b));
  EXPECT_FALSE(b->mIsEnabled());
  EXPECT_EQ(b->mBanner(), nullptr);
}

TEST_F(VeskBannerTest, TheSecondLaunchShowsTheCachedPictureWithoutADownload) {
  Description d;
  d.imageURL = server.url("/img/promo.png");
  serveBanner(d, "/img/promo.png");
  VeskBanner* b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  b->removeViewWithAnimation(false);
  EXPECT_EQ(server.requestCount("/img/promo.png"), 1u);

  VeskBanner::resetShared();
  b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  // The description is fetched again on each launch, but the cached picture is not.
  EXPECT_EQ(server.requestCount("/Banners/Cinderbramble.xml"), 2u);
  EXPECT_EQ(server.requestCount("/img/promo.png"), 1u);
}

TEST_F(VeskBannerTest, OnlyABoundedPictureIsCachedAndShown) {
  struct Row {
    const char* name;
    std::string body;
    bool shown;
  } rows[] = {
      {"an error page with status 200", "<html>try again later</html>", false},
      {"a PNG signature alone", pngBytes(8, 8).substr(0, 8), false},
      {"wider than a screen can use", pngBytes(2049, 2), false},
      {"taller than a screen can use", pngBytes(2, 4096), false},
      {"a full screen at the largest scale", pngBytes(2048, 2), true},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VeskBanner::resetShared();
    // Each row uses its own picture path, so a file cached by one row cannot satisfy the next.
    const std::string picture = "/img/p" + std::to_string(n++) + ".png";
    Description d;
    d.imageURL = server.url(picture);
    server.serve("/Banners/Cinderbramble.xml", archive(d));
    server.serve(picture, r.body, 200, "image/png");
    VeskBanner* b = launch();
    if (r.shown) {
      ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
    } else {
      ASSERT_TRUE(settled(b));
    }
    EXPECT_EQ(server.requestCount(picture), 1u);
    // substr(4) drops "/img", so /img/p0.png is expected as Caches/p0.png.
    const std::string cached = cache.file("Caches") + picture.substr(4);
    EXPECT_EQ(std::filesystem::exists(cached), r.shown);
    EXPECT_EQ(b->mBanner() != nullptr, r.shown);
    // Only the 2048×2 picture passes. One more pixel of width, or 4096 of height, is refused even
    // though the data is a valid PNG.
    EXPECT_EQ(b->mIsEnabled(), r.shown);
    if (b->mBanner()) b->removeViewWithAnimation(false);
  }
}

TEST_F(VeskBannerTest, ACachedFileThatIsNoBoundedPictureIsNeitherDecodedNorKept) {
  struct Row {
    const char* name;
    std::string cached;
  } rows[] = {
      {"an error page kept by an older version", "<html>try again later</html>"},
      {"a picture too large to decode on the main thread", pngBytes(4096, 1)},
  };
  Description d;
  d.imageURL = server.url("/img/promo.png");
  serveBanner(d, "/img/promo.png");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    VeskBanner::resetShared();
    std::filesystem::create_directories(cache.file("Caches"));
    // The picture is written into the cache before launch, so the banner finds it instead of
    // downloading.
    const std::string path = cache.file("Caches") + "/promo.png";
    std::ofstream(path, std::ios::binary) << r.cached;
    VeskBanner* b = launch();
    ASSERT_TRUE(settled(b));
    EXPECT_EQ(b->mBanner(), nullptr);
    EXPECT_FALSE(director->isPaused());
    // A cached file that fails the check is deleted, not left for the next launch.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The launch after that fetches the picture again and shows it.
  VeskBanner::resetShared();
  VeskBanner* b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  // The rows' launches did not download the picture, so the only request is this fetch, made after
  // the rejected file was removed.
  EXPECT_EQ(server.requestCount("/img/promo.png"), 1u);
  ASSERT_NE(b->pictureButton()->backgroundImageForState(ui::kControlStateNormal), nullptr);
}

TEST(VeskBannerPicture, TheHeaderTellsTypeAndSize) {
  const std::string png = pngBytes(300, 7);
  uint32_t w = 0, h = 0;
  // readPNGSize reads the width and height from the PNG header without decoding the picture.
  ASSERT_TRUE(readPNGSize(reinterpret_cast<const uint8_t*>(png.data()), png.size(), w, h));
  EXPECT_EQ(w, 300u);
  EXPECT_EQ(h, 7u);
  const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00";
  EXPECT_FALSE(readPNGSize(reinterpret_cast<const uint8_t*>(gif.data()), gif.size(), w, h));
  // The IHDR width and height take bytes 16 to 23, so 20 bytes end before the height.
  EXPECT_FALSE(readPNGSize(reinterpret_cast<const uint8_t*>(png.data()), 20, w, h));  // cut inside the header
  EXPECT_FALSE(readPNGSize(nullptr, 0, w, h));
}

TEST_F(VeskBannerTest, TheBannerTurnsWithTheDeviceAndLeavesToTheLeftInLandscapeLeft) {
  Description d;
  d.imageURL = server.url("/img/promo.png");
  serveBanner(d, "/img/promo.png");
  VeskBanner* b = launch();
  ASSERT_TRUE(waitFor([&] { return b->mBanner() != nullptr; }));
  advance(2);
  NotificationCenter::defaultCenter().postNotificationName(VeskBanner::kDeviceOrientationDidChangeNotification,
                                                           Number::numberWithInt(4));
  EXPECT_EQ(b->mOrientation(), 4u);
  EXPECT_NEAR(b->mBanner()->transform().a, -1, 1e-5);
  b->didRotate(1);  // portrait: ignored
  EXPECT_EQ(b->mOrientation(), 4u);
  // Orientation 3 brings the transform back to identity, allowing a small floating-point error in
  // a.
  b->didRotate(3);
  EXPECT_TRUE(CGAffineTransformIsIdentity(b->mBanner()->transform()) ||
              std::abs(b->mBanner()->transform().a - 1) < 1e-5);
  Ref<ui::View> container(b->mBanner());
  b->close(nullptr);
  // Closing while in orientation 4 sets the centre to 240 − 480 = −240, so the slide leaves to the
  // left.
  EXPECT_NEAR(container->center().x, 240 - 480, kPointTolerance);
  advance(0.31);
  EXPECT_EQ(b->mBanner(), nullptr);
}

TEST(VeskBannerCloseImage, DrawsAWhiteRingABlackDiscAndAWhiteCross) {
  // The scale is set only while the image is drawn, then put back. The image keeps scale 2, so 51
  // points give 102 pixels.
  app::Screen::main().setScale(2);
  Ref<ui::Image> image(VeskBanner::closeImage(CGSizeMake(51, 51)));
  app::Screen::main().setScale(1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 102);
  EXPECT_EQ(image->scale(), 2.0f);
  auto at = [&](float x, float y) {
    // The point is converted to pixels by doubling it, then to an RGBA byte offset in rows 102
    // pixels wide. For example, (25.5, 25.5) gives pixel (51, 51) at byte (51*102 + 51)*4.
    const size_t i = (static_cast<size_t>(y * 2) * 102 + static_cast<size_t>(x * 2)) * 4;
    const auto& p = image->pixels();
    return std::array<int, 4>{p[i], p[i + 1], p[i + 2], p[i + 3]};
  };
  // Centre: on the cross (white). Inside the black circle but off the cross: black.
  EXPECT_EQ(at(25.5f, 25.5f), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(at(25.5f, 18.5f), (std::array<int, 4>{0, 0, 0, 255}));
  // Between the circles (radius 9.5 to 11.5 from the centre): white.
  EXPECT_EQ(at(25.5f, 25.5f - 10.5f), (std::array<int, 4>{255, 255, 255, 255}));
  // The corners are clear.
  EXPECT_EQ(at(1, 1)[3], 0);
  // Below the white circle the shadow is dark and partly transparent.
  const auto shadow = at(25.5f, 25.5f + 12.5f);
  EXPECT_GT(shadow[3], 0);
  EXPECT_LT(shadow[3], 200);
  EXPECT_LT(shadow[0], 60);
}

TEST(VeskBannerDescription, OnlyPlainValuesAreRead) {
  Description d;
  d.imageURL = "https://b.example/p.png";
  d.closeType = 2;
  const std::string bytes = archive(d);
  VeskBannerDescription out;
  ASSERT_TRUE(readVeskBannerDescription(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out));
  EXPECT_TRUE(out.isEnabled);
  EXPECT_EQ(out.imageURL, "https://b.example/p.png");
  EXPECT_EQ(out.scheme, "promoted-app://");
  EXPECT_EQ(out.linkURL, "https://promo.example/app");
  EXPECT_EQ(out.closeButtonType, 2);
  EXPECT_TRUE(out.withAnalyst);

  std::string error;
  EXPECT_FALSE(readVeskBannerDescription(nullptr, 0, out, &error));
  // One byte over the limit is refused, with the message given.
  const std::string huge(kVeskBannerDescriptionMaxBytes + 1, 'x');
  EXPECT_FALSE(readVeskBannerDescription(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), out, &error));
  EXPECT_EQ(error, "the description is too large");
}

}  // namespace
}  // namespace cb
