// The web view's page engine with page fixtures: navigations offered to the
// delegate (location, frames, link taps), scripts and timers, the loader
// (protocol handlers, Referer), the bounds on untrusted scripts, refused
// schemes, history and drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/web/WebContent.h"
#include "tests/platform/ui/web/PageServer.h"
#include "tests/platform/ui/web/WebFixtures.h"
#include "tests/support/FakeClocks.h"

namespace cb::ui {
namespace {

using test::RecordingDelegate;
using test::runUntil;
using test::TableHandler;

// Navigation types as the delegate protocol numbers them.
constexpr int kLinkClicked = 0;
constexpr int kBackForward = 2;
constexpr int kReload = 3;
constexpr int kOther = 5;

constexpr const char* kBase = "http://ads.example/banner/page.html";

// The script limits of these tests, unless a test sets its own: wide enough
// that no script meant to finish is stopped on a loaded machine.
constexpr ScriptHost::Limits kWebTestLimits{
    .secondsPerCall = 1.0, .secondsPerDocumentScript = 1.0, .wallSecondsPerCall = 60.0, .pageSecondsInAll = 10.0};

class WebContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handler = std::make_shared<TableHandler>();
    loader.registerProtocol(handler);
    content.setLoader(&loader);
    content.setDelegate(&delegate);
    content.setViewportSize(CGSizeMake(320, 50));
    content.setScriptLimits(kWebTestLimits);
  }

  // Loads markup with the fixture base URL and waits for the outcome.
  void load(const std::string& html, const std::string& base = kBase) {
    content.loadHTMLString(html, base);
    ASSERT_TRUE(runUntil([&] { return delegate.ended(); }));
  }
  std::string eval(const std::string& script) { return content.stringByEvaluatingJavaScript(script); }
  // Lets queued work (navigation offers, loads) run.
  void settle() {
    for (int i = 0; i < 5; ++i) RunLoop::main().runOnce();
  }

  AutoreleasePool pool;
  WebLoader loader;
  std::shared_ptr<TableHandler> handler;
  Ref<RecordingDelegate> delegateObject = adopt(new RecordingDelegate());
  RecordingDelegate& delegate = *delegateObject;
  Ref<WebContent> contentRef = adopt(new WebContent());
  WebContent& content = *contentRef;
};

TEST_F(WebContentTest, ScriptLocationChangesAreOfferedToTheDelegateAndCanBeCancelled) {
  struct Case {
    const char* script;
    const char* expectedURL;
  };
  const Case cases[] = {
      {"location.href = 'admsg://bridge/close';", "admsg://bridge/close"},
      {"window.location = 'admsg://bridge/open?a=expand';", "admsg://bridge/open?a=expand"},
      {"document.location = 'admsg://x/log?string=hi';", "admsg://x/log?string=hi"},
      {"location.assign('next.html');", "http://ads.example/banner/next.html"},
      {"window.location.href = '/top.html#here';", "http://ads.example/top.html#here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    delegate.clear();
    delegate.answers = {
        {"admsg:", false}, {"http://ads.example/banner/next", false}, {"http://ads.example/top", false}};
    load(std::string("<html><body><script>") + c.script + "</script></body></html>");
    settle();
    WebNavigationType type{};
    WebRequest request;
    ASSERT_TRUE(delegate.offered(c.expectedURL, &type, &request));
    EXPECT_EQ(static_cast<int>(type), kOther);
    EXPECT_EQ(request.header("Referer"), kBase);
    EXPECT_EQ(request.header("User-Agent"), content.userAgent());
    // Cancelled: the page stays.
    EXPECT_EQ(content.currentURL(), kBase);
    EXPECT_EQ(eval("document.readyState"), "complete");
  }
}

TEST_F(WebContentTest, AllowedLocationChangeLoadsTheNewPage) {
  handler->bodies["http://ads.example/banner/next.html"] = "<script>var second = 'yes';</script>";
  load("<script>setTimeout(function () { location.href = 'next.html'; }, 0);</script>");
  ASSERT_TRUE(runUntil([&] { return eval("typeof second") == "string"; }));
  EXPECT_EQ(content.currentURL(), "http://ads.example/banner/next.html");
  ASSERT_TRUE(runUntil([&] { return delegate.events.size() >= 4; }));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish", "start", "finish"}));
  ASSERT_EQ(handler->taken.size(), 1u);
  EXPECT_EQ(handler->taken[0].header("Referer"), kBase);
}

TEST_F(WebContentTest, FrameSourcesAreOfferedAndOnlyAllowedOnesAreFetched) {
  handler->bodies["admsg://bridge/allowed?n=1"] = "";
  handler->bodies["admsg://bridge/cancelled?n=2"] = "";
  delegate.answers = {{"admsg://bridge/cancelled", false}};
  load(
      "<body><iframe src='admsg://bridge/allowed?n=1'></iframe><script>"
      "var f = document.createElement('iframe'); f.src = 'admsg://bridge/cancelled?n=2';"
      "document.body.appendChild(f);</script></body>");
  settle();
  WebNavigationType type{};
  ASSERT_TRUE(delegate.offered("admsg://bridge/allowed?n=1", &type));
  EXPECT_EQ(static_cast<int>(type), kOther);
  ASSERT_TRUE(delegate.offered("admsg://bridge/cancelled?n=2", &type));
  EXPECT_EQ(static_cast<int>(type), kOther);
  ASSERT_TRUE(runUntil([&] { return handler->taken.size() >= 1; }));
  settle();
  ASSERT_EQ(handler->taken.size(), 1u);
  EXPECT_EQ(handler->taken[0].url, "admsg://bridge/allowed?n=1");
  EXPECT_EQ(handler->taken[0].header("Referer"), kBase);
  // A frame never replaces the page.
  EXPECT_EQ(content.currentURL(), kBase);
}

TEST_F(WebContentTest, LinkTapIsOfferedAsALinkClick) {
  const std::string page =
      "<body style='margin:0'><a href='http://ads.example/click?id=7'><img src='ad.png' width='100' height='40'></a>"
      "<a href='#top'><img width='50' height='40'></a>"
      "<a href='http://ads.example/never' onclick='return false'><img width='50' height='40'></a></body>";
  delegate.answers = {{"http://ads.example/click", false}};
  load(page);
  // Outside every link: nothing.
  EXPECT_FALSE(content.tapAt(CGPointMake(300, 45)));
  EXPECT_EQ(delegate.offers.size(), 1u);  // the page load itself
  // On the link: offered with its URL, the link-click type and the page as Referer; cancelled.
  EXPECT_TRUE(content.tapAt(CGPointMake(50, 20)));
  WebNavigationType type{};
  WebRequest request;
  ASSERT_TRUE(delegate.offered("http://ads.example/click?id=7", &type, &request));
  EXPECT_EQ(static_cast<int>(type), kLinkClicked);
  EXPECT_EQ(request.header("Referer"), kBase);
  EXPECT_EQ(content.currentURL(), kBase);
  EXPECT_FALSE(content.isLoading());
  // An anchor of this page and a link whose click handler says no go nowhere.
  EXPECT_TRUE(content.tapAt(CGPointMake(125, 20)));
  EXPECT_TRUE(content.tapAt(CGPointMake(175, 20)));
  EXPECT_EQ(delegate.offers.size(), 2u);
  // Allowed: the linked page loads.
  delegate.answers.clear();
  handler->bodies["http://ads.example/click?id=7"] = "<p>landing</p>";
  EXPECT_TRUE(content.tapAt(CGPointMake(50, 20)));
  ASSERT_TRUE(runUntil([&] { return delegate.events.size() >= 4; }));
  EXPECT_EQ(content.currentURL(), "http://ads.example/click?id=7");
  EXPECT_EQ(eval("document.body.textContent"), "landing");
}

TEST_F(WebContentTest, ClickListenersSeeTheTap) {
  load(
      "<body style='margin:0'><div id='box' style='height:40px' onclick='window.hits = (window.hits || 0) + 1'>"
      "box</div><script>var seen = [];"
      "document.getElementById('box').addEventListener('click', function (e) { seen.push(e.type); });"
      "document.addEventListener('click', function (e) { seen.push('doc:' + e.target.id); });</script></body>");
  EXPECT_TRUE(content.tapAt(CGPointMake(10, 10)));
  EXPECT_EQ(eval("window.hits"), "1");
  EXPECT_EQ(eval("seen.join(',')"), "click,doc:box");
}

TEST_F(WebContentTest, TimeoutsRunInOrderOfDueTimeOnTheMainLoop) {
  test::ScopedManualClock clock(100.0);
  content.loadHTMLString(
      "<script>var order = [];"
      "setTimeout(function () { order.push('a'); }, 20);"
      "setTimeout(function () { order.push('b'); }, 10);"
      "setTimeout(function (x, y) { order.push('c' + x + y); }, 10, 1, 2);"
      "var dropped = setTimeout(function () { order.push('x'); }, 5);"
      "clearTimeout(dropped);"
      "setTimeout(function () { order.push('d'); setTimeout(function () { order.push('e'); }, 0); }, 0);"
      "setTimeout(\"order.push('s')\", 30);"
      "</script>",
      kBase);
  auto runDue = [] {
    while (RunLoop::main().runOnce() > 0) {
    }
  };
  runDue();
  struct Step {
    double at;  // seconds after the load
    const char* order;
  };
  const Step steps[] = {
      {0.001, "d"},         {0.002, "d,e"},         {0.009, "d,e"},           {0.011, "d,e,b,c12"},
      {0.019, "d,e,b,c12"}, {0.021, "d,e,b,c12,a"}, {0.031, "d,e,b,c12,a,s"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at);
    clock.clock.set(100.0 + s.at);
    runDue();
    EXPECT_EQ(eval("order.join(',')"), s.order);
  }
}

TEST_F(WebContentTest, EvaluationResultsAreTheValuesText) {
  load("<body><div id='a'>hi</div></body>");
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"1 + 2", "3"},
      {"'a' + 'b'", "ab"},
      {"0.5", "0.5"},
      {"true", "true"},
      {"null", ""},
      {"undefined", ""},
      {"({a: 1})", ""},
      {"[1, 2]", ""},
      {"throw new Error('x')", ""},
      {"syntax error here", ""},
      {"var kept = 42; kept", "42"},
      {"kept", "42"},
      {"document.getElementById('a').textContent", "hi"},
      {"typeof window.setTimeout", "function"},
      {"window === this && window.window === window", "true"},
      {"navigator.userAgent.length > 0", "true"},
      {"document.body.tagName", "BODY"},
      {"location.href", kBase},
      {"location.hostname + location.pathname", "ads.example/banner/page.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.script), c.expected) << c.script;
}

TEST_F(WebContentTest, PageModelTheBridgeScriptsUse) {
  load(
      "<body><script>var angle = 'none';"
      "window.addEventListener('orientationchange', function () { angle = String(window.orientation); }, false);"
      "</script></body>");
  // The orientation script an ad page is sent when the device turns.
  eval(
      "window.__defineGetter__('orientation',function(){return 90;});"
      "(function(){var event = document.createEvent('Events');event.initEvent('orientationchange', true, false);"
      "window.dispatchEvent(event);})();");
  EXPECT_EQ(eval("angle"), "90");
  // Elements made, found and attached by script.
  eval(
      "var d = document.createElement('div'); d.id = 'made'; d.appendChild(document.createTextNode('text'));"
      "document.body.appendChild(d);");
  EXPECT_EQ(eval("document.getElementById('made').textContent"), "text");
  EXPECT_EQ(eval("document.getElementById('made').parentNode === document.body"), "true");
  EXPECT_EQ(eval("document.getElementById('missing') === null"), "true");
  EXPECT_EQ(eval("document.body.innerHTML.indexOf('<div id=\"made\">text</div>') >= 0"), "true");
}

TEST_F(WebContentTest, StylesSetByScriptAreDrawn) {
  load("<body style='margin:0'><div id='box' style='height: 50px'></div></body>");
  eval("var box = document.getElementById('box'); box.style.backgroundColor = '#00ff00';");
  EXPECT_EQ(eval("box.style.backgroundColor"), "#00ff00");
  EXPECT_EQ(eval("box.style.height"), "50px");
  WebBitmap green = content.snapshot(1);
  EXPECT_EQ(green.pixel(10, 10)[1], 255);
  EXPECT_EQ(green.pixel(10, 10)[3], 255);
  // Hidden by script: nothing drawn there any more.
  eval("box.style.display = 'none';");
  WebBitmap empty = content.snapshot(1);
  EXPECT_EQ(empty.pixel(10, 10)[3], 0);
}

TEST_F(WebContentTest, ProtocolHandlerAnswersAScriptSource) {
  handler->bodies["http://ads.example/banner/mraid.js"] = "window.bridge = 'ready'; var order = ['handler'];";
  load(
      "<html><head><script src='mraid.js'></script><script>order.push('inline:' + window.bridge);</script></head>"
      "<body></body></html>");
  EXPECT_EQ(eval("order.join(',')"), "handler,inline:ready");
  ASSERT_EQ(handler->taken.size(), 1u);
  EXPECT_EQ(handler->taken[0].header("Referer"), kBase);
  // A script element made by script loads the same way.
  handler->bodies["http://ads.example/banner/late.js"] = "window.late = 'ran';";
  eval("var s = document.createElement('script'); s.src = 'late.js'; document.head.appendChild(s);");
  ASSERT_TRUE(runUntil([&] { return eval("window.late") == "ran"; }));
}

TEST_F(WebContentTest, SubresourcesGoOverHTTPWithTheRefererAndUserAgent) {
  test::PageServer server;
  server.serve("/ad/page.html", "text/html",
               "<body><img src='pic.png' width='4' height='4'><script src='/js/run.js'></script></body>");
  server.serve("/ad/pic.png", "image/png", test::solidPNG(2, 2, 255, 0, 0));
  server.serve("/js/run.js", "application/javascript", "window.ran = 'yes';");
  WebRequest request;
  request.url = server.baseUrl() + "/ad/page.html";
  content.loadRequest(request);
  ASSERT_TRUE(runUntil([&] { return delegate.ended(); }));
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));
  EXPECT_EQ(eval("window.ran"), "yes");
  for (const char* path : {"/ad/pic.png", "/js/run.js"}) {
    SCOPED_TRACE(path);
    test::PageServer::Request seen;
    ASSERT_TRUE(server.requestFor(path, seen));
    EXPECT_EQ(seen.header("referer"), server.baseUrl() + "/ad/page.html");
    EXPECT_EQ(seen.header("user-agent"), content.userAgent());
  }
  test::PageServer::Request main;
  ASSERT_TRUE(server.requestFor("/ad/page.html", main));
  EXPECT_EQ(main.header("user-agent"), content.userAgent());
}

TEST_F(WebContentTest, RunawayScriptsAreStoppedAndReportedWhileTheLoopGoesOn) {
  content.setScriptLimits({.secondsPerCall = 0.05, .secondsPerDocumentScript = 0.05, .heapBytes = 16u << 20});
  struct Case {
    const char* name;
    const char* html;
    bool finishesFirst;  // the page loads before its script runs away
  };
  const Case cases[] = {
      {"loop", "<script>while (true) {}</script>", false},
      {"loop that catches", "<script>while (true) { try { while (true) {} } catch (e) {} }</script>", false},
      {"loop in a timeout", "<script>setTimeout(function () { for (;;) {} }, 0);</script>", true},
      {"loop in a listener", "<script>window.addEventListener('load', function () { while (1) {} });</script>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delegate.clear();
    bool ticked = false;
    Timer::scheduledTimerWithTimeInterval(0.01, false, [&](Timer*) { ticked = true; });
    content.loadHTMLString(c.html, kBase);
    ASSERT_TRUE(runUntil([&] { return !delegate.errors.empty(); }));
    EXPECT_EQ(delegate.errors.back().code, WebError::ScriptTimedOut);
    EXPECT_EQ(delegate.events.front(), "start");
    EXPECT_EQ(delegate.events.size() == 3, c.finishesFirst);
    EXPECT_TRUE(runUntil([&] { return ticked; }));
    // The page runs nothing more, and says so without failing again.
    EXPECT_EQ(eval("1 + 1"), "");
    EXPECT_FALSE(content.isLoading());
  }
  // An evaluation that runs away returns nothing and is reported too.
  delegate.clear();
  load("<p>fine</p>");
  EXPECT_EQ(eval("while (true) {}"), "");
  ASSERT_TRUE(runUntil([&] { return !delegate.errors.empty(); }));
  EXPECT_EQ(delegate.errors.back().code, WebError::ScriptTimedOut);
}

TEST_F(WebContentTest, HugeAllocationsAreStoppedAndReported) {
  // Time enough that only the heap's bound can stop them: in a sanitized
  // process that has run for a while, filling 8 MiB took more than a second.
  content.setScriptLimits(
      {.secondsPerCall = 30.0, .secondsPerDocumentScript = 30.0, .heapBytes = 8u << 20, .wallSecondsPerCall = 120.0});
  const char* scripts[] = {
      "var s = 'x'; while (true) s = s + s;",
      "var y = 'y'; for (var i = 0; i < 13; i++) y += y; var a = []; while (true) a.push(y + a.length);",
      "var keep = []; for (var i = 0; i < 1e7; i++) keep.push({i: i, t: 'some text'});",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    delegate.clear();
    content.loadHTMLString(std::string("<script>") + script + "</script>", kBase);
    ASSERT_TRUE(runUntil([&] { return !delegate.errors.empty(); }));
    EXPECT_EQ(delegate.errors.back().code, WebError::ScriptOutOfMemory);
  }
  // A new page has its whole budget again.
  delegate.clear();
  load("<script>var fine = new Array(1000).join('z').length;</script>");
  EXPECT_EQ(eval("fine"), "999");
}

TEST_F(WebContentTest, OnlyHTTPAndTheMessageSchemeAreLoaded) {
  const char* refused[] = {"file:///etc/passwd",  "ftp://ads.example/x.html",   "data:text/html,<p>hi</p>",
                           "javascript:alert(1)", "mailto:someone@example.com", "tel:123",
                           "chrome://settings"};
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    delegate.clear();
    handler->bodies[url] = "<p>must not load</p>";
    WebRequest request;
    request.url = url;
    content.loadRequest(request);
    ASSERT_TRUE(runUntil([&] { return delegate.ended(); }));
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"fail:-1002"}));
    EXPECT_FALSE(content.isLoading());
  }
  // Not even a registered handler is asked for those schemes, for pictures or scripts either.
  delegate.clear();
  load("<img src='file:///etc/passwd'><script src='ftp://ads.example/x.js'></script>");
  EXPECT_TRUE(handler->taken.empty());
}

TEST_F(WebContentTest, BackForwardAndReloadAreOfferedWithTheirTypes) {
  handler->bodies["http://ads.example/second.html"] = "<script>var page = 2;</script>";
  load("<script>var page = 1;</script>");
  WebRequest second;
  second.url = "http://ads.example/second.html";
  content.loadRequest(second);
  ASSERT_TRUE(runUntil([&] { return eval("page") == "2"; }));
  EXPECT_TRUE(content.canGoBack());
  EXPECT_FALSE(content.canGoForward());
  struct Step {
    std::function<void()> act;
    int type;
    const char* page;
    const char* url;
  };
  const Step steps[] = {
      {[&] { content.goBack(); }, kBackForward, "1", kBase},
      {[&] { content.goForward(); }, kBackForward, "2", "http://ads.example/second.html"},
      {[&] { content.reload(); }, kReload, "2", "http://ads.example/second.html"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.url);
    delegate.offers.clear();
    eval("page = 0");
    s.act();
    ASSERT_TRUE(runUntil([&] { return eval("page") == s.page; }));
    ASSERT_EQ(delegate.offers.size(), 1u);
    EXPECT_EQ(static_cast<int>(delegate.offers[0].type), s.type);
    EXPECT_EQ(content.currentURL(), s.url);
  }
  // Cancelled by the delegate: it stays where it is.
  delegate.answers = {{"http", false}};
  content.goBack();
  settle();
  EXPECT_EQ(content.currentURL(), "http://ads.example/second.html");
}

TEST_F(WebContentTest, StopLoadingEndsALoadAsCancelled) {
  struct Silent : WebProtocolHandler {
    Respond held;
    bool canHandle(const WebRequest&) override { return true; }
    void startLoading(const WebRequest&, Respond respond) override { held = std::move(respond); }
  };
  auto silent = std::make_shared<Silent>();
  loader.registerProtocol(silent);
  WebRequest request;
  request.url = "http://ads.example/slow.html";
  content.loadRequest(request);
  EXPECT_TRUE(content.isLoading());
  settle();
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"start"}));
  content.stopLoading();
  EXPECT_FALSE(content.isLoading());
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "fail:-999"}));
  // A late answer changes nothing.
  WebResponse late;
  late.body = "<p>late</p>";
  silent->held(late);
  settle();
  EXPECT_EQ(delegate.events.size(), 2u);
}

// A page that sends itself on before it has finished: each load it leaves
// ends as cancelled before the next starts, and the back list keeps only the
// latest entries.
TEST_F(WebContentTest, APageThatMovesOnBeforeItFinishesEndsEachLoadAndTheHistoryIsBounded) {
  const int pages = static_cast<int>(WebContent::kMaxHistoryEntries) + 10;
  auto page = [](int i) { return "http://ads.example/p" + std::to_string(i) + ".html"; };
  for (int i = 0; i < pages; ++i)
    handler->bodies[page(i)] = "<script>location.href = 'p" + std::to_string(i + 1) + ".html';</script>";
  handler->bodies[page(pages)] = "<p>last</p>";
  WebRequest first;
  first.url = page(0);
  content.loadRequest(first);
  ASSERT_TRUE(runUntil([&] { return !delegate.events.empty() && delegate.events.back() == "finish"; }, 60))
      << delegate.events.size() << " reports";
  EXPECT_EQ(content.currentURL(), page(pages));
  std::vector<std::string> expected;
  for (int i = 0; i < pages; ++i) expected.insert(expected.end(), {"start", "fail:-999"});
  expected.insert(expected.end(), {"start", "finish"});
  EXPECT_EQ(delegate.events, expected);
  EXPECT_EQ(content.historyCount(), WebContent::kMaxHistoryEntries);
  delegate.offers.clear();
  delegate.answers = {{"http", false}};
  content.goBack();
  ASSERT_EQ(delegate.offers.size(), 1u);
  EXPECT_EQ(delegate.offers[0].request.url, page(pages - 1));
}

TEST_F(WebContentTest, BackgroundAndPictureAreDrawn) {
  handler->bodies["http://ads.example/banner/red.png"] = test::solidPNG(2, 2, 255, 0, 0);
  load("<body style='margin:0; background-color:#204080'><img src='red.png' width='20' height='10'></body>");
  struct Probe {
    float scale;
    int x, y;
    uint8_t r, g, b;
  };
  const Probe probes[] = {
      {1, 0, 0, 255, 0, 0},          {1, 19, 9, 255, 0, 0},          {1, 20, 5, 0x20, 0x40, 0x80},
      {1, 5, 10, 0x20, 0x40, 0x80},  {1, 319, 49, 0x20, 0x40, 0x80}, {2, 39, 19, 255, 0, 0},
      {2, 40, 19, 0x20, 0x40, 0x80}, {2, 39, 20, 0x20, 0x40, 0x80},
  };
  for (const auto& p : probes) {
    SCOPED_TRACE(testing::Message() << "scale " << p.scale << " at " << p.x << "," << p.y);
    WebBitmap shot = content.snapshot(p.scale);
    ASSERT_EQ(shot.width, static_cast<int>(320 * p.scale));
    ASSERT_EQ(shot.height, static_cast<int>(50 * p.scale));
    const uint8_t* px = shot.pixel(p.x, p.y);
    EXPECT_EQ(px[0], p.r);
    EXPECT_EQ(px[1], p.g);
    EXPECT_EQ(px[2], p.b);
    EXPECT_EQ(px[3], 255);
  }
}

// A frame at sixty frames a second.
constexpr double kFrameSeconds = 1.0 / 60;

// Runs loop passes until every load has ended; the most any pass cost on
// `cost` (read before and after each pass).
double worstPass(const std::vector<const RecordingDelegate*>& delegates, const std::function<double()>& cost) {
  auto ended = [&] {
    return std::all_of(delegates.begin(), delegates.end(), [](const RecordingDelegate* d) { return d->ended(); });
  };
  double worst = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended() && std::chrono::steady_clock::now() < end) {
    const double before = cost();
    RunLoop::main().runOnce(0.005);
    worst = std::max(worst, cost() - before);
  }
  return worst;
}

TEST_F(WebContentTest, APageOfAThousandBusyScriptsLeavesEachFrameItsTime) {
  test::PageServer server;
  server.serve("/busy.html", "text/html", testpages::busyScriptsPage(1000));
  content.setScriptLimits(
      {.secondsPerCall = 0.05, .secondsPerDocumentScript = 0.05, .wallSecondsPerCall = 60.0, .pageSecondsInAll = 1.0});
  // Script time in steps: every reading of the script clock is a tenth of a millisecond of work.
  double steps = 0;
  content.setScriptClock([&] { return steps += 0.0001; });
  WebRequest request;
  request.url = server.baseUrl() + "/busy.html";
  content.loadRequest(request);
  const double worst = worstPass({&delegate}, [&] { return steps; });
  ASSERT_TRUE(delegate.ended());
  EXPECT_LE(worst, kFrameSeconds);
  // The scripts did run, over many passes, until the page's own bound stopped them.
  EXPECT_GT(steps, 0.5);
  EXPECT_EQ(delegate.events.back(), "fail:" + std::to_string(WebError::ScriptTimedOut));
}

// The core script's hidden page, a banner, an interstitial and the guide's
// page, all busy at once: one pass's script time is theirs together.
TEST_F(WebContentTest, BusyPagesTogetherLeaveEachFrameItsTime) {
  constexpr int kPages = 4;
  double steps = 0;
  std::vector<Ref<RecordingDelegate>> delegates;
  std::vector<Ref<WebContent>> pages;
  std::vector<const RecordingDelegate*> watched;
  for (int i = 0; i < kPages; ++i) {
    delegates.push_back(adopt(new RecordingDelegate()));
    pages.push_back(adopt(new WebContent()));
    pages.back()->setDelegate(delegates.back().get());
    pages.back()->setLoader(&loader);
    pages.back()->setScriptLimits({.secondsPerCall = 0.05,
                                   .secondsPerDocumentScript = 0.05,
                                   .wallSecondsPerCall = 60.0,
                                   .pageSecondsInAll = 0.1});
    pages.back()->setScriptClock([&] { return steps += 0.0001; });
    watched.push_back(delegates.back().get());
  }
  for (auto& page : pages) page->loadHTMLString(testpages::busyScriptsPage(1000), kBase);
  const double worst = worstPass(watched, [&] { return steps; });
  for (const auto* d : watched) {
    ASSERT_TRUE(d->ended());
    EXPECT_EQ(d->events.back(), "fail:" + std::to_string(WebError::ScriptTimedOut));
  }
  EXPECT_LE(worst, kFrameSeconds);
  EXPECT_GT(steps, kPages * 0.1);
}

// The budget is a pass of one run loop: a loop that has spent its pass and
// is then left unrun holds back no page on another loop of the same thread.
TEST_F(WebContentTest, ALoopLeftAfterASpentPassHoldsBackNoOtherLoop) {
  struct LoopPage {
    AutoreleasePool pool;
    std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
    WebLoader loader{loop.get()};
    Ref<RecordingDelegate> delegate = adopt(new RecordingDelegate());
    Ref<WebContent> content = adopt(new WebContent(nullptr, loop.get()));
    LoopPage() {
      content->setLoader(&loader);
      content->setDelegate(delegate.get());
      content->setScriptLimits(kWebTestLimits);
    }
  };
  double steps = 0;
  LoopPage spent;
  spent.content->setScriptClock([&] { return steps += 0.0001; });
  spent.content->loadHTMLString(testpages::busyScriptsPage(1000), kBase);
  for (int i = 0; i < 100 && steps < WebPage::kScriptSecondsPerPass; ++i) spent.loop->runOnce();
  ASSERT_GE(steps, WebPage::kScriptSecondsPerPass);
  ASSERT_FALSE(spent.delegate->ended());

  LoopPage other;
  other.content->loadHTMLString("<script>var ran = 1;</script>", kBase);
  ASSERT_TRUE(other.loop->runUntil([&] { return other.delegate->ended(); }, 10.0));
  EXPECT_EQ(other.delegate->events.back(), "finish");
  EXPECT_EQ(other.content->stringByEvaluatingJavaScript("ran"), "1");
}

// What a page runs outside its document's scripts counts in its total too.
TEST_F(WebContentTest, APagesTimersAndEventsCountInItsTotal) {
  struct Case {
    const char* what;
    const char* html;
    const char* ranOn;  // true once the page has done what would stop it
  };
  const Case cases[] = {
      {"a timeout that sets itself again",
       "<script>var n = 0; function busy() { n++; for (var i = 0; i < 20000; i++) {} setTimeout(busy, 0); }"
       "setTimeout(busy, 0);</script>",
       "n > 1000"},
      {"a listener of the load event",
       "<script>var n = 0; window.addEventListener('load', function () { n++; for (var i = 0; i < 2000000; i++) {} "
       "});</script>",
       "n == 1 && document.readyState == 'complete'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delegate.clear();
    // Each call well within its own limit; the page's scripts together far less than its timers and events.
    content.setScriptLimits({.secondsPerCall = 1.0,
                             .secondsPerDocumentScript = 1.0,
                             .wallSecondsPerCall = 60.0,
                             .pageSecondsInAll = 0.005});
    content.loadHTMLString(c.html, kBase);
    ASSERT_TRUE(runUntil([&] { return !delegate.errors.empty() || eval(c.ranOn) == "true"; }));
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].code, WebError::ScriptTimedOut);
    EXPECT_EQ(eval("1 + 1"), "");
  }
}

TEST_F(WebContentTest, APageOfManyLargePicturesLeavesEachFrameItsTimeAndIsBounded) {
  constexpr int kPictures = 12;
  test::PageServer server;
  server.serve("/pictures.html", "text/html", testpages::picturesPage(kPictures, "/picture.png"));
  // One colour at the largest size a page shows: small to send, large to decode.
  server.serve("/picture.png", "image/png", test::solidPNG(kMaxImageSide, kMaxImageSide, 0xc0, 0xc0, 0xc0));
  WebRequest request;
  request.url = server.baseUrl() + "/pictures.html";
  content.loadRequest(request);
  // From the pass that made the page (its script heap made, its pictures asked for) on,
  // its page model run at once: the page's set-up is not what is measured here.
  ASSERT_TRUE(runUntil([&] { return content.page() != nullptr; }));
  content.stringByEvaluatingJavaScript("0");
  const double worst = worstPass({&delegate}, threadCPUSeconds);
  ASSERT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));
  // No picture is decoded on the main thread: no pass comes near a frame's CPU time.
  EXPECT_LE(worst, kFrameSeconds);
  // Decoded, a page's pictures hold at most what one picture of the largest size does.
  size_t held = 0, shown = 0;
  for (const auto& [url, picture] : content.page()->images())
    if (picture) {
      held += picture->pixels.size();
      ++shown;
    }
  EXPECT_GE(shown, 1u);
  EXPECT_LE(held, static_cast<size_t>(kMaxImageSide) * kMaxImageSide * 4);
}

TEST_F(WebContentTest, InertScriptElementsCostWorkInProportionToTheirNumber) {
  std::string html = "<body><script>var ran = 'yes';</script>";
  for (int i = 0; i < 16000; ++i) html += "<script type='text/x-inert'></script>";
  load(html + "</body>");
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"start", "finish"}));
  EXPECT_EQ(eval("ran"), "yes");
  const WebDocument& doc = content.page()->document();
  EXPECT_LE(doc.nodesWalked(), 20 * doc.nodeCount());
}

TEST_F(WebContentTest, QueuedNavigationsAreBoundedAndAStoppedPageQueuesNone) {
  delegate.answers = {{"admsg:", false}};
  load("<script>for (var i = 0; i < 1000; i++) location.href = 'admsg://x/n?i=' + i;</script>");
  settle();
  size_t offered = 0;
  for (const auto& o : delegate.offers) offered += o.request.url.rfind("admsg:", 0) == 0;
  EXPECT_TRUE(delegate.offered("admsg://x/n?i=0")) << testing::PrintToString(delegate.events);
  EXPECT_GE(offered, 1u);
  EXPECT_LE(offered, 100u);
  // Asked for, then stopped as a runaway before the request was offered: nothing goes out.
  delegate.clear();
  delegate.answers = {{"admsg:", false}};
  content.loadHTMLString("<script>location.href = 'admsg://x/first'; while (true) {}</script>", kBase);
  ASSERT_TRUE(runUntil([&] { return !delegate.errors.empty(); }));
  settle();
  EXPECT_FALSE(delegate.offered("admsg://x/first"));
}

TEST(WebLogTextTest, ControlCharactersAreLeftOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"line\nforged: line", "lineforged: line"},
      {"\x1b[2J\x1b]0;title\x07" "cleared", "[2J]0;titlecleared"},
      {"tab\there\r", "tabhere"},
      {"del\x7f", "del"},
      {"c1 \xc2\x9b" "31m csi", "c1 31m csi"},
      {"caf\xc3\xa9 \xe2\x82\xac \xc2\xa0", "caf\xc3\xa9 \xe2\x82\xac \xc2\xa0"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withoutControlCharacters(in), out) << in;
}

}  // namespace
}  // namespace cb::ui
