/*
 * Tests the ad core's on-disk cached file, the stash that maps ad pages to their views, the
 * interception of a page's rich-media script, and the click trackers, all against a local test
 * server. SetUp points the ad static and media hosts at that server, resets the interceptor's
 * script paths and allows interception. TearDown undoes each of those steps, so every test starts
 * from the same interceptor state. The recording delegates keep each callback as text, and the
 * helpers pump the main loop until a new result arrives, so a test reads results in the order they
 * were delivered.
 */
#include "ads/core/ADKCachedFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <thread>

#include "ads/core/ADKClickTracker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/web/WebLoader.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb {
namespace {

// Keeps every redirect target and every download outcome as a string. While refuse is set, it
// answers each redirect with an error of code 42, which the cached file then reports as "fail 42".
class RecordingFileDelegate : public ADKCachedFileDelegate {
 public:
  // Returning null lets the redirect go ahead; returning an error stops the download, and that
  // error's code shows up in the recorded failure.
  ADKError* cachedFileShouldRedirectToURL(ADKCachedFile*, ADKURL* url) override {
    redirects.push_back(url->absoluteString());
    return refuse ? ADKError::errorWithDomain("test", 42, nullptr) : nullptr;
  }
  void cachedFileDownloadDidEnd(ADKCachedFile*) override { outcomes.push_back("end"); }
  void cachedFileDownloadDidFail(ADKCachedFile*, ADKError* e) override {
    // A failure that carries no error object is recorded as "fail nil", as the 404 in
    // FailuresAndRedirects shows.
    outcomes.push_back(e ? "fail " + std::to_string(e->code()) : "fail nil");
  }
  std::vector<std::string> outcomes, redirects;
  bool refuse = false;
};

class CachedFile : public test::AdsCoreTest {
 protected:
  void SetUp() override {
    AdsCoreTest::SetUp();
    // Both hosts name the local server, so the default script paths, such as
    // /mraid/v1/mraid_app_banner.js, resolve to routes the tests can serve.
    Settings::setCurrent(Settings::fromString("[ads]\nstatic_host = \"" + server.baseUrl() + "\"\nmedia_host = \"" +
                                              server.baseUrl() + "\"\n"));
    // Resetting the paths before allow() drops any path an earlier test set through
    // setBannerImplementationPath.
    ADKMRAIDInterceptor::resetToDefaultPaths();
    ADKMRAIDInterceptor::allow();
  }
  void TearDown() override {
    // The reader that ScriptAddressesAreWebAddressesOnTheAdHosts installs captures a local vector,
    // so it must be cleared before that vector is gone.
    ADKMRAIDInterceptor::setScriptReader(nullptr);
    ADKMRAIDInterceptor::resetToDefaultPaths();
    ADKMRAIDInterceptor::disallow();
    server.release();
    AdsCoreTest::TearDown();
  }
  // Waits for at least one new outcome rather than a fixed count. An ASSERT inside this void
  // helper returns only from the helper, so the calling test goes on to its own checks.
  void validate(ADKCachedFile* f) {
    size_t before = d.outcomes.size();
    f->validate();
    ASSERT_TRUE(test::pumpUntil([&] { return d.outcomes.size() > before; }));
  }

  // A page's request through the web view's loader, as the game's pages make it.
  ui::WebResponse loadFromPage(const std::string& url, const std::string& referer) {
    ui::WebRequest request;
    request.url = url;
    // An empty referer sends no Referer header at all, which the "without a referer" row depends
    // on.
    if (!referer.empty()) request.setHeader("Referer", referer);
    std::optional<ui::WebResponse> got;
    // The callback writes to a local by reference, so the pump must finish before this function
    // returns. If the wait times out, the caller gets a default-constructed response after
    // EXPECT_TRUE has recorded the failure.
    ui::WebLoader::shared().load(request, [&](const ui::WebResponse& r) { got = r; });
    EXPECT_TRUE(test::pumpUntil([&] { return got.has_value(); }));
    return got.value_or(ui::WebResponse());
  }

  test::AdServer server;
  RecordingFileDelegate d;
};

// The first fetch has nothing to compare against. The second sends the stored date back and gets
// 304, which must count as a successful end and keep the content.
TEST_F(CachedFile, LastModifiedRoundTripAndNotModified) {
  const std::string lastModified = "Sun, 06 Nov 1994 08:49:37 GMT";  // 784111777 s after 1970
  // The route answers the first request with 200 and the second with 304, so the second validate
  // goes down the not-modified path.
  server.route("/core.js", {{200, {{"Last-Modified", lastModified}}, "v1", "application/javascript"}, {304, {}, ""}});
  ADKCachedFile* f = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url("/core.js")));
  validate(f);
  EXPECT_EQ(d.outcomes, std::vector<std::string>{"end"});
  EXPECT_EQ(f->contentAsString(), std::optional<std::string>("v1"));
  struct stat st = {};
  ASSERT_EQ(::stat(f->filePath().c_str(), &st), 0);
  // st_mtim is the POSIX stat time field; the downloaded file's modification time is set to the
  // server's Last-Modified.
  EXPECT_EQ(st.st_mtim.tv_sec, 784111777);
  // The same moment is read back as text, without the zone suffix.
  EXPECT_EQ(f->fileModificationDate(), std::optional<std::string>("Sun, 06 Nov 1994 08:49:37"));

  validate(f);
  EXPECT_EQ(d.outcomes, (std::vector<std::string>{"end", "end"}));
  EXPECT_EQ(f->contentAsString(), std::optional<std::string>("v1"));  // the 304 left the file alone
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // No file existed yet, so the first request carries no condition.
  EXPECT_EQ(requests[0].headers.count("If-Modified-Since"), 0u);
  EXPECT_EQ(requests[1].headers["If-Modified-Since"], lastModified);
  // The same file is found again by a new object for the same address.
  ADKCachedFile* again = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url("/core.js")));
  // The path depends only on the address, so a new object for the same URL finds the file already
  // on disk.
  EXPECT_EQ(again->filePath(), f->filePath());
  EXPECT_TRUE(again->fileExists());
}

TEST_F(CachedFile, FailuresAndRedirects) {
  server.route("/gone", {{404, {}, "no"}});
  ADKCachedFile* f = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url("/gone")));
  validate(f);
  // A 404 ends with no error object and leaves no file behind.
  EXPECT_EQ(d.outcomes.back(), "fail nil");
  EXPECT_FALSE(f->fileExists());

  server.route("/moved", {{302, {{"Location", "/here"}}, ""}});
  server.route("/here", {{200, {}, "content"}});
  // While refuse is set, the delegate vetoes the 302 to /here.
  d.refuse = true;
  ADKCachedFile* g = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url("/moved")));
  validate(g);
  EXPECT_EQ(d.outcomes.back(), "fail 42");
  // A refused redirect is never followed: /here was not requested at all.
  EXPECT_EQ(server.requestCount("/here"), 0u);
  d.refuse = false;
  // The same object, validated again with refusal off, follows the redirect this time and ends
  // normally.
  validate(g);
  EXPECT_EQ(d.outcomes.back(), "end");
  EXPECT_EQ(g->contentAsString(), std::optional<std::string>("content"));
  // httpDestinationURL holds the address reached after the redirect, not the address that was
  // asked for.
  EXPECT_EQ(g->httpDestinationURL()->absoluteString(), server.url("/here"));

  server.route("/busted", {{200, {}, "x"}});
  ADKCachedFile* h = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url("/busted?a=1")));
  size_t before = d.outcomes.size();
  // The cache buster is appended to the existing query "a=1", joined with &. Its value changes
  // each time, so only the prefix "a=1&unique=" is checked.
  h->validateWithCacheBuster();
  ASSERT_TRUE(test::pumpUntil([&] { return d.outcomes.size() > before; }));
  EXPECT_NE(server.requests().back().query.find("a=1&unique="), std::string::npos);
}

// On the default port, the canonical form names port 80 and drops a trailing slash or a fragment.
// The row on port 8080 comes back unchanged, slash and fragment included.
TEST_F(CachedFile, CanonicalStashKeys) {
  struct Row {
    const char* url;
    const char* canonical;
  };
  const Row rows[] = {
      {"http://ads.test/page", "http://ads.test:80/page"},
      {"http://ads.test/page/", "http://ads.test:80/page"},
      {"http://ads.test/page#top", "http://ads.test:80/page"},
      {"http://ads.test:80/page", "http://ads.test:80/page"},
      {"http://ads.test:8080/page/#x", "http://ads.test:8080/page/#x"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ADKAdURLStash::canonicalURLForURL(ADKURL::URLWithString(r.url))->absoluteString(), r.canonical) << r.url;
}

// The interceptor uses kind to choose between the banner and the interstitial script. marked
// counts the markMRAID calls it makes when it answers a page.
struct FakeStashedView : ADKStashedView {
  Kind kind = Kind::Banner;
  int marked = 0;
  Kind stashedViewKind() const override { return kind; }
  void markMRAID() override { ++marked; }
};

TEST_F(CachedFile, RichMediaScriptInterception) {
  server.route("/mraid/v1/mraid_app_banner.js", {{200, {}, "window.mraid={};", "application/javascript"}});
  FakeStashedView view;
  ADKURL* page = ADKURL::URLWithString("http://ads.test/creative/");
  ADKURL* mraid = ADKURL::URLWithString("http://cdn.test/lib/mraid.js");
  // The referer gives the stashed page in canonical form (port 80, no trailing slash), and
  // canInitWithRequest looks that form up in the stash.
  ADKHeaderFields fromPage = {{"Referer", "http://ads.test:80/creative"}};

  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(mraid, fromPage));  // page not stashed
  ADKAdURLStash::add(page, &view);
  EXPECT_TRUE(ADKMRAIDInterceptor::canInitWithRequest(mraid, fromPage));
  // Only a request for a script named mraid.js qualifies; other.js from the same page does not.
  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(ADKURL::URLWithString("http://cdn.test/other.js"), fromPage));
  // Without a referer there is no page to look up, so nothing is intercepted.
  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(mraid, {}));  // no referer
  ADKMRAIDInterceptor::disallow();
  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(mraid, fromPage));
  ADKMRAIDInterceptor::allow();

  // The SDK's own fetch of the real script passes through, whatever its name.
  std::string own = server.url("/lib/mraid.js");
  ASSERT_TRUE(ADKMRAIDInterceptor::setBannerImplementationPath(&own));
  // A request for the configured script itself passes through, so the SDK can fetch it. A mraid.js
  // at another path on the same server is still intercepted.
  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(ADKURL::URLWithString(own), fromPage));
  EXPECT_TRUE(ADKMRAIDInterceptor::canInitWithRequest(ADKURL::URLWithString(server.url("/cdn/mraid.js")), fromPage));
  ADKAdURLStash::remove(page);
  // Once the page is removed from the stash, its requests no longer qualify.
  EXPECT_FALSE(ADKMRAIDInterceptor::canInitWithRequest(mraid, fromPage));
}

// The interception as the web view's loader sees it: a page's "mraid.js" is
// answered with the configured script only for a stashed page while allowed;
// everything else goes to its own server.
TEST_F(CachedFile, ThePageLoaderIsAnsweredWithTheRichMediaScript) {
  server.route("/mraid/v1/mraid_app_banner.js", {{200, {}, "window.mraid={};", "application/javascript"}});
  server.route("/cdn/mraid.js", {{200, {}, "served mraid", "application/javascript"}});
  server.route("/cdn/other.js", {{200, {}, "served other", "application/javascript"}});
  FakeStashedView view;
  ADKURL* page = ADKURL::URLWithString("http://ads.test/creative/");
  ADKAdURLStash::add(page, &view);
  struct Row {
    const char* what;
    bool allowed;
    std::string url, referer, body;
    int marked;
  };
  // Each row sets the allowed state, loads through the shared loader and checks both the body and
  // the marks. Only the first row is answered by the interceptor, and it marks the view once.
  const Row rows[] = {
      {"from a stashed page", true, server.url("/cdn/mraid.js"), "http://ads.test:80/creative", "window.mraid={};", 1},
      {"from a page not stashed", true, server.url("/cdn/mraid.js"), "http://other.test/p", "served mraid", 0},
      {"without a referer", true, server.url("/cdn/mraid.js"), "", "served mraid", 0},
      {"another script", true, server.url("/cdn/other.js"), "http://ads.test/creative", "served other", 0},
      {"the configured script itself", true, server.url("/mraid/v1/mraid_app_banner.js"), "http://ads.test/creative",
       "window.mraid={};", 0},
      {"while not allowed", false, server.url("/cdn/mraid.js"), "http://ads.test/creative", "served mraid", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Resetting per row keeps the counts of earlier rows out of this row's check.
    view.marked = 0;
    if (r.allowed) ADKMRAIDInterceptor::allow();
    else ADKMRAIDInterceptor::disallow();
    ui::WebResponse response = loadFromPage(r.url, r.referer);
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.body, r.body);
    EXPECT_EQ(view.marked, r.marked);
    if (r.marked) {
      EXPECT_EQ(response.mimeType, "application/javascript");
      // The intercepted answer reports the configured script's address and type, not the address
      // the page asked for.
      EXPECT_EQ(response.url, server.url("/mraid/v1/mraid_app_banner.js"));
    }
  }
  // The last row left interception off; it must be on again for the missing-script case below.
  ADKMRAIDInterceptor::allow();
  // A configured script that cannot be read fails the page's request; it is
  // not sent on to the address the page named.
  const std::string missing = server.url("/mraid/missing.js");
  // This address is on the ad host, so it is accepted, but the server has no route for it.
  ASSERT_TRUE(ADKMRAIDInterceptor::setBannerImplementationPath(&missing));
  ui::WebResponse failed = loadFromPage(server.url("/cdn/mraid.js"), "http://ads.test/creative");
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(failed.error.find("rich-media script not available"), std::string::npos) << failed.error;
  // The rows from a page not stashed, without a referer and while not allowed reached
  // /cdn/mraid.js. The failed request added none.
  EXPECT_EQ(server.requestCount("/cdn/mraid.js"), 3u);  // only the three rows that passed through
  ADKAdURLStash::remove(page);
}

// "@2x" in the name gives scale 2, even with a "~ipad" suffix after it; a plain name gives 1.
TEST_F(CachedFile, ContentAsImageTakesItsScaleFromTheName) {
  // A 1×1 PNG.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00"
      "\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      70);
  struct Row {
    const char* path;
    float scale;
  };
  for (const Row& r : {Row{"/img/close.png", 1}, Row{"/img/close@2x.png", 2}, Row{"/img/x@2x~ipad.png", 2}}) {
    SCOPED_TRACE(r.path);
    server.route(r.path, {{200, {}, png, "image/png"}});
    ADKCachedFile* f = ADKCachedFile::cachedFileWithURL(&d, ADKURL::URLWithString(server.url(r.path)));
    // Before validate there is no file, so no image can be built.
    EXPECT_EQ(f->contentAsImage(), nullptr);  // nothing fetched yet
    validate(f);
    ui::Image* image = f->contentAsImage();
    ASSERT_NE(image, nullptr);
    // The pixel size stays 1 in every row; only the reported scale changes.
    EXPECT_EQ(image->pixelWidth(), 1);
    EXPECT_EQ(image->scale(), r.scale);
    f->invalidate();
  }
}

// The installed reader replaces how the configured script is read, and it records each address
// asked for. Addresses with another scheme or another host are refused, and a refused setter keeps
// the path it had before.
TEST_F(CachedFile, ScriptAddressesAreWebAddressesOnTheAdHosts) {
  std::vector<std::string> read;
  ADKMRAIDInterceptor::setScriptReader([&](const std::string& address) {
    read.push_back(address);
    // Every read returns the single byte 'x', which becomes the response body.
    return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{'x'});
  });
  const std::string refused[] = {"file:///etc/passwd", "https://elsewhere.test/mraid.js", "data:text/plain,x",
                                 "ftp://127.0.0.1/m.js"};
  for (const std::string& a : refused) {
    EXPECT_FALSE(ADKMRAIDInterceptor::setBannerImplementationPath(&a)) << a;
    EXPECT_FALSE(ADKMRAIDInterceptor::setInterstitialImplementationPath(&a)) << a;
  }
  // After four refusals the banner path is still the default.
  EXPECT_EQ(ADKMRAIDInterceptor::bannerImplementationPath(), server.url("/mraid/v1/mraid_app_banner.js"));
  const std::string ok = server.url("/other/banner.js");
  EXPECT_TRUE(ADKMRAIDInterceptor::setBannerImplementationPath(&ok));
  EXPECT_EQ(ADKMRAIDInterceptor::bannerImplementationPath(), ok);

  FakeStashedView view;
  // An interstitial view makes the interceptor read the interstitial path, not the banner path set
  // just above.
  view.kind = ADKStashedView::Kind::Interstitial;
  ADKURL* page = ADKURL::URLWithString("http://ads.test/i");
  ADKAdURLStash::add(page, &view);
  ui::WebResponse response = loadFromPage(server.url("/x/mraid.js"), "http://ads.test/i");
  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.body, "x");
  // Exactly one read happened, and it was for the default interstitial path.
  EXPECT_EQ(read, std::vector<std::string>{server.url("/mraid/v1/mraid_app_interstitial.js")});
  ADKAdURLStash::remove(page);
}

// A second thread keeps looking up p3 while this thread adds and removes p0 to p6 in turn, so
// lookups race with writes to the same key.
TEST_F(CachedFile, TheStashCanBeReadWhileItIsWritten) {
  FakeStashedView view;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    // Each thread needs its own pool. The inner pool drains each iteration's objects so memory
    // does not grow over the loop.
    AutoreleasePool pool;
    ADKURL* url = ADKURL::URLWithString("http://ads.test/p3");
    // stop is atomic, so the reader sees the main thread's store after the loop.
    while (!stop) {
      AutoreleasePool inner;
      ADKAdURLStash::viewForURL(url);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    AutoreleasePool inner;
    ADKURL* url = ADKURL::URLWithString("http://ads.test/p" + std::to_string(i % 7));
    ADKAdURLStash::add(url, &view);
    ADKAdURLStash::remove(url);
  }
  stop = true;
  reader.join();
  // Every add was paired with a remove, so the stash ends empty.
  EXPECT_EQ(ADKAdURLStash::count(), 0u);
}

class RecordingTrackerDelegate : public ADKClickTrackerDelegate {
 public:
  void trackerDidRedirect(ADKClickTracker*, ADKURL* url) override { ends.push_back(url->absoluteString()); }
  void trackerDidFailWithError(ADKClickTracker*, ADKError*) override { ends.push_back("failed"); }
  std::vector<std::string> ends;
};

// A redirect to a non-web scheme ends the ping. The tracker reports that address as its one end
// and does not follow it.
TEST_F(CachedFile, APingEndsAtTheFirstAddressOfAnotherKind) {
  server.route("/click", {{302, {{"Location", "itms-apps://store.test/app/1"}}, ""}});
  server.route("/imp", {{200, {}, ""}});
  RecordingTrackerDelegate td;
  Ref<ADKClickTracker> t = adopt(new ADKClickTracker());
  t->delegate = &td;
  t->trackURL(ADKURL::URLWithString(server.url("/click")));
  // A tracker in flight counts as one open background task, and that count drops back to 0 once it
  // ends.
  EXPECT_EQ(ADKClickTracker::openBackgroundTasks(), 1);
  ASSERT_TRUE(test::pumpUntil([&] { return t->hasTracked(); }));
  EXPECT_EQ(td.ends, std::vector<std::string>{"itms-apps://store.test/app/1"});
  EXPECT_EQ(ADKClickTracker::openBackgroundTasks(), 0);
  // Draining runs any callbacks still queued; the stopped download's failure must not reach the
  // delegate as a second end.
  test::drainMainLoop();
  EXPECT_EQ(td.ends.size(), 1u);  // the stopped file's failure is not a second end

  ADKClickTrackerCollection* all = ADKClickTrackerCollection::sharedInstance();
  // Of the three entries only the string and the URL are addresses; the number is skipped, which
  // leaves two trackers and two requests.
  all->trackURLs(Array::arrayWithObjects(
      {String::string(server.url("/imp")), Number::numberWithInt(3), ADKURL::URLWithString(server.url("/imp"))}));
  EXPECT_EQ(all->trackerCount(), 2u);
  ASSERT_TRUE(test::pumpUntil([&] { return all->trackerCount() == 0; }));
  EXPECT_EQ(server.requestCount("/imp"), 2u);
}

// A page can ask for pings without end ("httpTrack", "click"): only a few are
// under way at once, a bounded number wait their turn, the rest are dropped.
TEST_F(CachedFile, PingsAreFewAtOnceAndTheWaitingOnesAreBounded) {
  // Each /ping answer is delayed 0.05 s, so earlier trackers are still open while the loop below
  // queues the rest.
  server.route("/ping", {{200, {}, "", "text/plain", 0.05}});
  ADKClickTrackerCollection* all = ADKClickTrackerCollection::sharedInstance();
  // The collection is shared, so trackers left by earlier tests must finish first.
  ASSERT_TRUE(test::pumpUntil([&] { return all->trackerCount() == 0; }));
  for (int i = 0; i < 500; ++i) all->trackURL(ADKURL::URLWithString(server.url("/ping?i=" + std::to_string(i))));
  // No more than 8 trackers run at once, even with 500 requested.
  EXPECT_LE(all->trackerCount(), 8u);
  ASSERT_TRUE(test::pumpUntil([&] { return all->trackerCount() == 0 && all->waitingCount() == 0; }, 60));
  const size_t sent = server.requestCount("/ping");
  // More than the running set went out, so waiting requests were sent later. Fewer than 500 went
  // out, so the rest were dropped.
  EXPECT_GT(sent, 8u);  // the waiting ones went out in turn
  EXPECT_LT(sent, 500u);
  // The first ones asked for are among those sent.
  bool firstSent = false;
  // The earliest request, i=0, is among those sent.
  for (const auto& r : server.requests()) firstSent |= r.path == "/ping" && r.query == "i=0";
  EXPECT_TRUE(firstSent);
}

// Counts what the caches folder holds when a ping ends.
class CachesAtTheEnd : public ADKClickTrackerDelegate {
 public:
  void trackerDidRedirect(ADKClickTracker*, ADKURL*) override { count(); }
  void trackerDidFailWithError(ADKClickTracker*, ADKError*) override { count(); }
  // Walks the caches folder recursively and counts regular files. The error_code overloads end the
  // walk on a failure instead of throwing.
  void count() {
    ended = true;
    std::error_code ec;
    std::string caches = Folders::caches();
    // A missing or unnamed caches folder counts as zero files.
    if (caches.empty() || !std::filesystem::exists(caches, ec)) return;
    for (auto it = std::filesystem::recursive_directory_iterator(caches, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec)) ++files;
  }
  bool ended = false;
  int files = 0;
};

// A 4 KiB body, fetched directly or after one redirect, must leave no file in the caches folder by
// the time the tracker ends.
TEST_F(CachedFile, APingKeepsNoBody) {
  server.route("/imp", {{200, {}, std::string(4096, 'x')}});
  server.route("/hop", {{302, {{"Location", server.url("/imp")}}, ""}});
  for (const char* path : {"/imp", "/hop"}) {
    CachesAtTheEnd td;
    Ref<ADKClickTracker> t = adopt(new ADKClickTracker());
    t->delegate = &td;
    t->trackURL(ADKURL::URLWithString(server.url(path)));
    ASSERT_TRUE(test::pumpUntil([&] { return td.ended; })) << path;
    EXPECT_EQ(td.files, 0) << path;
  }
  // Each of the two paths reached /imp exactly once.
  EXPECT_EQ(server.requestCount("/imp"), 2u);
}

}  // namespace
}  // namespace cb
