// The video-page extractor: the embedded JSON cut from the watch page and
// unescaped, the choice by quality, and the errors, against a loopback server
// that checks the User-Agent.
#include <httplib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "social/UloVideoExtractor.h"
#include "tests/social/SocialServer.h"

namespace cb {
namespace {

constexpr double kExtractorTimeout = 20.0;
const std::string kUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 5_0 like Mac OS X) AppleWebKit/534.46 (KHTML, like Gecko) Version/5.1 "
    "Mobile/9A334 Safari/7534.48.3";

// A JSON text written as the body of a script string, the way the site does.
std::string asScriptString(const std::string& json) {
  std::string out;
  for (char c : json) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '/') out += "\\/";
    else if (c == '&') out += "\\u0026";
    else out.push_back(c);
  }
  return out;
}

// Builds the stream array with each entry's itag set to its index. For example, {"A","B"} gives
// [{"itag":0,"url":"A"},{"itag":1,"url":"B"}]. The URLs go in without JSON escaping, so they must
// hold no quotation marks or backslashes.
std::string streamList(const std::vector<std::string>& urls) {
  std::string list = "[";
  for (size_t i = 0; i < urls.size(); ++i)
    list += (i ? "," : "") + std::string("{\"itag\":") + std::to_string(i) + ",\"url\":\"" + urls[i] + "\"}";
  return list + "]";
}

// Wraps the script-string form of the JSON between the marker and a closing quotation mark, inside
// a script that has more statements before and after it. The statement after it also holds a
// quotation mark and a closing brace. Passing a different marker lets a test check the spacing the
// extractor accepts.
std::string page(const std::string& json, const std::string& marker = "bootstrap_data = \")]}'") {
  return "<html><head><script>var x = 1;\nvar " + marker + asScriptString(json) +
         "\";\nvar y = \"}\";</script></head><body>watch</body></html>";
}

std::string document(const std::string& list) {
  return "{\"content\":{\"title\":\"Caf\\u00e9 \\\"one\\\"\",\"player_data\":{\"fmt_stream_map\":" + list + "}}}";
}

// Logs both delegate callbacks as text, so the tests can compare the order and contents of the
// reports as one vector.
struct Recorder : UloVideoExtractorDelegate {
  std::vector<std::string> events;
  void videoExtractorDidSuccessfullyExtractVideoURL(UloVideoExtractor*, const std::string& url) override {
    events.push_back("delegate ok " + url);
  }
  void videoExtractorFailedExtractingVideoURLWithError(UloVideoExtractor*, SocialError* e) override {
    events.push_back("delegate error " + e->domain() + " " + std::to_string(e->code()));
  }
};

TEST(UloVideoExtractorTest, TheScriptStringIsUnescapedOnce) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {R"({\"a\":1})", R"({"a":1})"},
      {R"({"a":1})", R"({"a":1})"},                                // bare quotation marks too
      {R"({\"u\":\"caf\u00e9\"})", "{\"u\":\"caf\xC3\xA9\"}"},     // \u escapes become the characters
      {R"({\"q\":\"say \\\"hi\\\"\"})", R"({"q":"say \"hi\""})"},  // an escaped quote stays escaped once
      {R"({\"j\":\"\\u0041\"})", R"({"j":"\u0041"})"},             // a JSON escape in the text is kept
      {R"({\"p\":\"http:\/\/h\/v\"})", R"({"p":"http://h/v"})"},
      {R"({\"t\":\"a\tb\"})", "{\"t\":\"a\tb\"}"},
      // An escaped surrogate pair is one character; a lone surrogate is the replacement character.
      {R"({\"e\":\"\ud83d\ude00\"})", "{\"e\":\"\xF0\x9F\x98\x80\"}"},
      {R"({\"e\":\"\uD83D\uDE00!\"})", "{\"e\":\"\xF0\x9F\x98\x80!\"}"},
      {R"({\"e\":\"\ud83dx\"})", "{\"e\":\"\xEF\xBF\xBDx\"}"},
      {R"({\"e\":\"\ud83d\u0041\"})", "{\"e\":\"\xEF\xBF\xBD" "A\"}"},
      {R"({\"e\":\"\ude00\ud83d\"})", "{\"e\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
  };
  // SCOPED_TRACE labels any failure with the row's input, because the loop alone would not show
  // which row failed.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    std::string out;
    ASSERT_TRUE(UloVideoExtractor::unescapeScriptString(r.in, out));
    EXPECT_EQ(out, r.out);
  }
}

// The rows map quality to position. With three streams, 2 picks the first, 1 the second, and 0 the
// third. Qualities outside that range, such as 7 and -1, fall to the last. With a single stream,
// every quality gives that stream.
TEST(UloVideoExtractorTest, TheQualityPicksAStream) {
  const std::vector<std::string> three = {"http://v.example/1?a=1&b=2", "http://v.example/2", "http://v.example/3"};
  const std::vector<std::string> one = {"http://v.example/only"};
  struct Row {
    int quality;
    const std::vector<std::string>* list;
    const char* expected;
  } rows[] = {
      {2, &three, "http://v.example/1?a=1&b=2"}, {1, &three, "http://v.example/2"},  {0, &three, "http://v.example/3"},
      {7, &three, "http://v.example/3"},         {-1, &three, "http://v.example/3"}, {2, &one, "http://v.example/only"},
      {1, &one, "http://v.example/only"},        {0, &one, "http://v.example/only"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.quality);
    // The extractor is made against a loopback address, but extractVideoURLFromFile works on the
    // page text passed to it, so no request is made here.
    UloVideoExtractor* e = UloVideoExtractor::extractorWithURL("http://127.0.0.1/watch", r.quality);
    Ref<SocialError> error;
    EXPECT_EQ(e->extractVideoURLFromFile(page(document(streamList(*r.list))), &error), r.expected);
    EXPECT_FALSE(error);
  }
}

TEST(UloVideoExtractorTest, AnEmojiInThePageDoesNotStopTheExtraction) {
  std::string watch = page("{\"content\":{\"title\":\"EMOJI run\",\"player_data\":{\"fmt_stream_map\":" +
                           streamList({"http://v.example/1"}) + "}}}");
  // The title is a placeholder that gets replaced after escaping, so the surrogate escapes reach
  // the page with single backslashes, as they appear in a script string.
  const size_t at = watch.find("EMOJI");
  ASSERT_NE(at, std::string::npos);
  // The replaced length is 5, the length of "EMOJI". The pair decodes to one four-byte UTF-8
  // character, which the JSON parser must accept.
  watch.replace(at, 5, "\\ud83d\\ude00");  // the way the site writes it in the script string
  UloVideoExtractor* e = UloVideoExtractor::extractorWithURL("http://127.0.0.1/watch", 2);
  Ref<SocialError> error;
  EXPECT_EQ(e->extractVideoURLFromFile(watch, &error), "http://v.example/1");
  EXPECT_FALSE(error) << error->localizedDescription();
}

// The pages are passed to extractVideoURLFromFile directly. Every row must return an empty string
// and set an error with the expected domain and code.
TEST(UloVideoExtractorTest, PagesWithoutWhatIsNeededGiveTheirErrors) {
  struct Row {
    const char* name;
    std::string page;
    std::string domain;
    long code;
  } rows[] = {
      {"no marker", "<html>nothing here</html>", kUloVideoExtractorErrorDomain, 3},
      {"marker without end", "bootstrap_data = \")]}'{\\\"content\\\":1", kUloVideoExtractorErrorDomain, 3},
      {"empty list", page(document("[]")), kUloVideoExtractorErrorDomain, 2},
      {"no list", page("{\"content\":{\"player_data\":{}}}"), kUloVideoExtractorErrorDomain, 2},
      {"entry without url", page(document("[{\"itag\":1}]")), kUloVideoExtractorErrorDomain, 2},
      {"not JSON", page("{\"content\" 1}"), "JKErrorDomain", -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    UloVideoExtractor* e = UloVideoExtractor::extractorWithURL("http://127.0.0.1/watch", 2);
    Ref<SocialError> error;
    EXPECT_EQ(e->extractVideoURLFromFile(r.page, &error), "");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), r.domain);
    EXPECT_EQ(error->code(), r.code);
  }
  Ref<SocialError> error;
  // The extractor's URL plays no part when a page is given directly, so "x" is enough to check the
  // message.
  UloVideoExtractor::extractorWithURL("x", 2)->extractVideoURLFromFile("no marker", &error);
  EXPECT_EQ(error->localizedDescription(), "The JSON data could not be found.");
}

class UloVideoExtractorNetworkTest : public ::testing::Test {
 protected:
  // The extractor's callbacks are delivered on the main run loop, so the test thread is marked as
  // main first.
  void SetUp() override { MainThread::markCurrentAsMain(); }

  // Runs one extraction of `path`; the server refuses a request without the
  // expected User-Agent.
  std::vector<std::string> extract(const std::string& url, int quality = 2) {
    // The recorder lives on this function's stack. The delegate is cleared before returning, so
    // the extractor does not keep a pointer to it.
    Recorder recorder;
    Ref<UloVideoExtractor> e(UloVideoExtractor::extractorWithURL(url, quality));
    e->setDelegate(&recorder);
    // The block logs either the URL or the error code. When u is null, error must be set for this
    // line to be well defined.
    e->extractVideoURLWithCompletionBlock([&](const std::string* u, SocialError* error) {
      recorder.events.push_back(u ? "block ok " + *u : "block error " + std::to_string(error->code()));
    });
    // Two events are expected, one from the delegate and one from the block. If they don't arrive
    // within the real-time limit, the check fails and the events recorded so far are returned.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return recorder.events.size() >= 2; }, kExtractorTimeout));
    e->setDelegate(nullptr);
    return recorder.events;
  }

  void serveChecked(const std::string& path, const std::string& body) {
    // The body is captured by value because the handler outlives this call. A request with any
    // other User-Agent gets 403, so success also shows the extractor sent the expected agent.
    server.handle(path, [body](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("User-Agent") != kUserAgent) {
        res.status = 403;
        res.set_content("wrong agent", "text/plain");
        return;
      }
      res.set_content(body, "text/html");
    });
  }

  test::SocialServer server;
};

TEST_F(UloVideoExtractorNetworkTest, TheWatchPageGivesTheStreamToTheDelegateThenTheBlock) {
  const std::string stream = server.url("/videoplayback?id=7&itag=18");
  serveChecked("/watch", page(document(streamList({stream, server.url("/low")}))));
  serveChecked("/tight", page(document(streamList({stream})), "bootstrap_data=\")]}'"));
  // The delegate is told before the block. The first stream is chosen at quality 2, even though
  // the page lists a second, lower-quality stream.
  EXPECT_EQ(extract(server.url("/watch")), (std::vector<std::string>{"delegate ok " + stream, "block ok " + stream}));
  // The second page puts no spaces around the marker's equals sign, and quality 1 still gets its
  // only stream.
  EXPECT_EQ(extract(server.url("/tight"), 1),
            (std::vector<std::string>{"delegate ok " + stream, "block ok " + stream}));
  // One extraction makes exactly one request for the watch page.
  EXPECT_EQ(server.requestCount("/watch"), 1u);
}

TEST_F(UloVideoExtractorNetworkTest, DownloadFaultsAreReportedOnce) {
  // The 0xE9 byte on its own is not valid UTF-8, so the page is rejected before any marker is
  // looked for.
  serveChecked("/latin1", "<html>caf\xE9 bootstrap_data = \")]}'{}\";</html>");
  serveChecked("/empty", "");
  serveChecked("/nomarker", "<html>plain</html>");
  // A port on which connections are refused gives an error from the connection layer, not from the
  // extractor.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::refusedPort()) + "/watch";
  struct Row {
    const char* name;
    std::string url;
    std::string expected;
  } rows[] = {
      {"not UTF-8", server.url("/latin1"), "UloVideoExtractorErrorDomain 1"},
      {"empty page", server.url("/empty"), "UloVideoExtractorErrorDomain 1"},
      {"no marker", server.url("/nomarker"), "UloVideoExtractorErrorDomain 3"},
      {"not found page", server.url("/gone"), "UloVideoExtractorErrorDomain 3"},
      {"refused connection", refused, std::string(kURLConnectionErrorDomain) + " 7"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto events = extract(r.url);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "delegate error " + r.expected);
    // Only the prefix of the block's event is checked. rfind with position 0 matches only at the
    // start of the string.
    EXPECT_EQ(events[1].rfind("block error ", 0), 0u);
  }
}

TEST_F(UloVideoExtractorNetworkTest, AStoppedExtractionReportsNothing) {
  serveChecked("/watch", page(document(streamList({"http://v.example/1"}))));
  Recorder recorder;
  Ref<UloVideoExtractor> e(UloVideoExtractor::extractorWithURL(server.url("/watch"), 2));
  e->setDelegate(&recorder);
  // The retain count is recorded before starting, so the hold taken by the load can be measured
  // against it.
  const uint32_t held = e->retainCount();
  e->startExtracting();
  EXPECT_GT(e->retainCount(), held);  // the load holds it
  // Stopping must release the load's hold at once, before the run loop delivers anything.
  e->stopExtracting();
  // Whatever the load still delivers is dropped, and it lets go of the extractor.
  EXPECT_EQ(e->retainCount(), held);
  // The loop is drained so that any task queued before the stop gets its chance to run and to show
  // that it reports nothing.
  RunLoop::main().runUntil([] { return RunLoop::main().pendingTaskCount() == 0; }, kExtractorTimeout);
  EXPECT_TRUE(recorder.events.empty());
  // Started again, it runs to its end.
  e->startExtracting();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !recorder.events.empty(); }, kExtractorTimeout));
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"delegate ok http://v.example/1"}));
  EXPECT_EQ(e->extractedURL(), "http://v.example/1");
}

}  // namespace
}  // namespace cb
