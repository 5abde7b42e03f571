// The pieces under the web view: URL resolution, colours and style rules,
// the document tree and the bounded script heap.
#include <duktape.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ui/web/ScriptHost.h"
#include "platform/ui/web/WebDocument.h"
#include "platform/ui/web/WebStyle.h"
#include "platform/ui/web/WebURL.h"

namespace cb::ui {
namespace {

// The reference resolution examples of RFC 3986 (section 5.4), base "http://a/b/c/d;p?q".
TEST(WebURLTest, ReferencesResolveAsTheURLStandardSays) {
  // Every reference below resolves against this one base, so each expected value assumes the path
  // "/b/c/d;p" and the query "q".
  const auto base = WebURL::parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  const std::pair<const char*, const char*> cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      // What pages write around URLs does not count.
      {"  g\n", "http://a/b/c/g"},
  };
  for (const auto& [ref, expected] : cases) {
    auto resolved = resolveURL(&*base, ref);
    // ASSERT stops the loop at the first reference that fails to resolve, and the streamed
    // reference names the failing row.
    ASSERT_TRUE(resolved) << ref;
    EXPECT_EQ(resolved->str(), expected) << ref;
  }
}

TEST(WebURLTest, PartsOfAbsoluteURLs) {
  // The input is in mixed case: the scheme and host come back lower-cased, while the user part
  // keeps its case, as the withoutFragment check shows.
  auto u = WebURL::parse("HTTPS://User@Ads.Example:8443/p/q.html?x=1#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "ads.example");
  EXPECT_EQ(u->port, "8443");
  EXPECT_EQ(u->path, "/p/q.html");
  EXPECT_EQ(u->query, "x=1");
  EXPECT_EQ(u->fragment, "frag");
  // Built from the parts: "#frag" goes, but the user, the port and the query stay.
  EXPECT_EQ(u->withoutFragment(), "https://User@ads.example:8443/p/q.html?x=1");
  // None of these starts with a valid scheme. resolveURL with no base must refuse them too, not
  // treat them as relative.
  for (const char* bad : {"", "no scheme", "1http://x", "://x", "/relative"}) {
    EXPECT_FALSE(WebURL::parse(bad)) << bad;
    EXPECT_FALSE(resolveURL(nullptr, bad)) << bad;
  }
}

TEST(WebStyleTest, Colours) {
  struct Case {
    const char* text;
    bool ok;
    RGBA8 color;
  };
  // Short hex doubles each digit (f becomes ff, 255). Alpha 0.5 gives 128 (0.5 times 255 is 127.5,
  // rounded up). 50% gives 128. Out-of-range numbers clamp (300 to 255, -5 to 0). Names ignore
  // case.
  const Case cases[] = {
      {"#f00", true, {255, 0, 0, 255}},
      {"#204080", true, {0x20, 0x40, 0x80, 255}},
      {"  #ABCDEF ", true, {0xab, 0xcd, 0xef, 255}},
      {"rgb(1, 2, 3)", true, {1, 2, 3, 255}},
      {"rgba(10,20,30,0.5)", true, {10, 20, 30, 128}},
      {"rgb(100%, 0%, 50%)", true, {255, 0, 128, 255}},
      {"rgb(300, -5, 0)", true, {255, 0, 0, 255}},
      {"Red", true, {255, 0, 0, 255}},
      {"transparent", true, {0, 0, 0, 0}},
      {"#12", false, {}},
      {"#12345g", false, {}},
      {"rgb(1,2)", false, {}},
      {"rgb(1,2,3", false, {}},
      {"blurple", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    auto color = parseColor(c.text);
    // Presence is asserted first so that a missing value is never dereferenced below.
    ASSERT_EQ(color.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*color, c.color) << c.text;
    }
  }
}

TEST(WebStyleTest, StyleSheetsKeepSimpleSelectorsOnly) {
  std::vector<StyleRule> rules;
  // Only rules with a plain tag, id or class selector are kept. "div p", "a:hover" and the rule
  // inside @media are the only ones that set color, so the loop at the end proves they were
  // dropped by finding color nowhere.
  parseStyleSheet(
      "/* banner */ body, #ad { margin: 0; background: #fff url(x.png) } .big{font-size:20px} "
      "div p { color: red } a:hover { color: blue } @media screen { body { color: red } }",
      rules);
  // The group "body, #ad" yields one rule per selector: body, then #ad, then .big.
  ASSERT_GE(rules.size(), 3u);
  EXPECT_EQ(rules[0].tag, "body");
  // at() throws if margin is absent, which fails the test instead of reading an empty value.
  EXPECT_EQ(rules[0].declarations.at("margin"), "0");
  EXPECT_EQ(rules[1].id, "ad");
  EXPECT_EQ(rules[2].klass, "big");
  for (const auto& r : rules) EXPECT_EQ(r.declarations.count("color"), 0u) << r.tag << r.id << r.klass;
}

TEST(WebDocumentTest, ParsesAndEditsWithinBounds) {
  WebDocument doc;
  ASSERT_TRUE(doc.parse("<p id=x>one<b>two</b></p><img src=a.png>"));
  int p = doc.elementById("x");
  ASSERT_GE(p, 0);
  EXPECT_EQ(doc.textContent(p), "onetwo");
  // The fragment has no body tag, yet p's parent is body: the parser supplies one.
  EXPECT_EQ(doc.node(doc.node(p)->parent)->tag, "body");
  EXPECT_EQ(doc.elementsByTagName("img").size(), 1u);
  // No cycles: a node cannot go under its own child.
  int b = doc.elementsByTagName("b")[0];
  // b is p's child, so putting p before b would place p inside its own subtree; insertBefore
  // refuses and returns false.
  EXPECT_FALSE(doc.insertBefore(b, p));
  EXPECT_FALSE(doc.insertBefore(p, p));
  // Detached nodes are not found.
  EXPECT_TRUE(doc.removeChild(doc.body(), p));
  EXPECT_EQ(doc.elementById("x"), -1);
  // Too much markup gives an empty page, not a crash.
  EXPECT_FALSE(doc.parse(std::string(WebDocument::kMaxHTMLBytes + 1, 'a')));
  EXPECT_GE(doc.body(), 0);
  // Nesting a few hundred deep is a page; tens of thousands deep would
  // hold the parser for seconds and is refused at once.
  std::string deep;
  // 500 rounds open 1000 elements. The script's "<" and "&&" must stay text, and the unclosed p,
  // br and img must not change the count of 500 divs.
  for (int i = 0; i < 500; ++i) deep += "<div><span>";
  EXPECT_TRUE(doc.parse(deep + "<script>if (a<b && c<d) {}</script><p><p><br><img>"));
  EXPECT_EQ(doc.elementsByTagName("div").size(), 500u);
  // deep now holds 20500 unclosed divs. The refused parse leaves no div at all, so the previous
  // tree does not survive it.
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  EXPECT_FALSE(doc.parse(deep));
  EXPECT_TRUE(doc.elementsByTagName("div").empty());
}

class ScriptHostTest : public ::testing::Test {
 protected:
  // Every reading of the clock moves it a tenth of a millisecond on, so time limits trip without waiting.
  double now = 0;
  // The lambda captures this and adds 0.0001 per reading, so a 0.05 s limit trips after about 500
  // readings.
  ScriptHost::Clock stepping = [this] { return now += 0.0001; };
};

TEST_F(ScriptHostTest, OverrunsAreCaughtAndTheHeapStaysUsable) {
  ScriptHost host({.secondsPerCall = 0.05, .heapBytes = 4u << 20}, stepping);
  ASSERT_TRUE(host.valid());
  struct Case {
    const char* script;
    ScriptHost::Outcome outcome;
    const char* result;
  };
  // The overruns include a loop that catches inside itself and a finally block that loops during
  // unwinding. The last Ok case shows the host still works after all of them.
  const Case cases[] = {
      {"6 * 7", ScriptHost::Outcome::Ok, "42"},
      {"while (true) {}", ScriptHost::Outcome::TimedOut, ""},
      {"for (;;) { try { for (;;) {} } catch (e) {} }", ScriptHost::Outcome::TimedOut, ""},
      {"(function f() { try { f(); } finally { while (true) {} } })()", ScriptHost::Outcome::TimedOut, ""},
      {"var s = 'ab'; for (;;) s += s;", ScriptHost::Outcome::OutOfMemory, ""},
      {"undefinedFunction()", ScriptHost::Outcome::Failed, ""},
      {"'still ' + 'fine'", ScriptHost::Outcome::Ok, "still fine"},
  };
  for (const auto& c : cases) {
    // result starts as "unset", so an Ok case must overwrite it to pass.
    std::string result = "unset", error;
    EXPECT_EQ(host.evaluate(c.script, "test", &result, &error), c.outcome) << c.script << ": " << error;
    if (c.outcome == ScriptHost::Outcome::Ok) {
      EXPECT_EQ(result, c.result) << c.script;
    }
  }
  // Even after the out-of-memory case, use stays within the 4 MiB (4 << 20) cap.
  EXPECT_LE(host.heapUsed(), 4u << 20);
}

TEST_F(ScriptHostTest, TheLimitHoldsOnTheRealClockToo) {
  // No clock is given, so the host reads the real one; without a working limit this call would
  // never return.
  ScriptHost host({.secondsPerCall = 0.05, .heapBytes = 4u << 20});
  std::string error;
  EXPECT_EQ(host.evaluate("while (true) {}", "test", nullptr, &error), ScriptHost::Outcome::TimedOut);
}

// Time the thread spends off the CPU (here asleep in a native call, as a thread
// of a loaded machine waits for a core) does not count against a call; only
// the far larger wall-clock bound does.
TEST_F(ScriptHostTest, TheLimitCountsTheThreadsOwnTimeWithAWallClockBoundBehindIt) {
  struct Case {
    const char* what;
    ScriptHost::Limits limits;
    int napMilliseconds;
    ScriptHost::Outcome outcome;
  };
  // The first nap, 120 ms, passes the 0.05 s call limit but not the 60 s wall bound. The second,
  // 150 ms, passes the 0.1 s wall bound.
  const Case cases[] = {
      {"kept waiting past the call's limit",
       {.secondsPerCall = 0.05, .heapBytes = 4u << 20, .wallSecondsPerCall = 60.0},
       120,
       ScriptHost::Outcome::Ok},
      {"kept waiting past the wall-clock bound",
       {.secondsPerCall = 0.05, .heapBytes = 4u << 20, .wallSecondsPerCall = 0.1},
       150,
       ScriptHost::Outcome::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptHost host(c.limits);
    ASSERT_TRUE(host.valid());
    std::string result, error;
    const int nap = c.napMilliseconds;
    // run hands the callback the raw duktape context, so the test can register a native function
    // before evaluating.
    auto outcome = host.run(
        [nap](duk_hthread* ctx) {
          // Pushes the global object, pushes a one-argument function, and stores it as "nap"
          // (which pops the function). The pop of the global leaves the stack balanced.
          duk_push_global_object(ctx);
          duk_push_c_function(
              ctx,
              [](duk_context* c) -> duk_ret_t {
                std::this_thread::sleep_for(std::chrono::milliseconds(duk_require_int(c, 0)));
                return 0;
              },
              1);
          duk_put_prop_string(ctx, -2, "nap");
          duk_pop(ctx);
          // After the nap, 20000 iterations spend real CPU time on the thread; x ends above 0, so
          // the script's value is 'done'.
          const std::string code = "nap(" + std::to_string(nap) +
                                   "); var x = 0; for (var i = 0; i < 20000; i++) { x += i % 7; } x > 0 ? 'done' : ''";
          duk_push_string(ctx, code.c_str());
          duk_push_string(ctx, "test");
          // Compiles the source with "test" as its file name; calling it with no arguments leaves
          // 'done' on the stack, the value the Ok case expects in result.
          duk_compile(ctx, DUK_COMPILE_EVAL);
          duk_call(ctx, 0);
        },
        &result, &error);
    EXPECT_EQ(outcome, c.outcome) << error;
    if (c.outcome == ScriptHost::Outcome::Ok) {
      EXPECT_EQ(result, "done");
    }
  }
}

}  // namespace
}  // namespace cb::ui
