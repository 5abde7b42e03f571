// The block-based loader against a loopback server: completion whatever the
// status, errors, download progress only with a known length, upload
// fractions, and loads without blocks.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/Settings.h"
#include "social/URLConnection.h"
#include "tests/social/SocialServer.h"

namespace cb {
namespace {

constexpr double kNetworkTimeout = 20.0;  // seconds; loopback answers at once

struct Outcome {
  bool completed = false, failed = false;
  std::string body;
  long status = 0;
  int64_t expected = 0;
  Ref<SocialError> error;
  std::vector<float> upload, download;
  std::thread::id thread;
  bool done() const { return completed || failed; }
};

void load(URLRequest* request, Outcome& o) {
  URLConnection::asyncConnectionWithRequest(
      request,
      [&o](Data* data, URLResponse* response) {
        o.completed = true;
        o.thread = std::this_thread::get_id();
        o.body.assign(reinterpret_cast<const char*>(data->bytes()), data->length());
        o.status = response ? response->statusCode() : -1;
        o.expected = response ? response->expectedContentLength() : -2;
      },
      [&o](SocialError* error) {
        o.failed = true;
        o.thread = std::this_thread::get_id();
        o.error = Ref<SocialError>(error);
      },
      [&o](float f) { o.upload.push_back(f); }, [&o](float f) { o.download.push_back(f); });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return o.done(); }, kNetworkTimeout));
}

class URLConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { MainThread::markCurrentAsMain(); }
  test::SocialServer server;
};

TEST_F(URLConnectionTest, TheBodyArrivesWhateverTheStatusWithProgressByTheAnnouncedLength) {
  const std::string big(200000, 'x');
  struct Row {
    const char* path;
    int status;
    std::string body;
  } rows[] = {{"/ok", 200, big}, {"/broken", 500, "server trouble"}, {"/empty", 200, ""}};
  for (const Row& r : rows) server.serve(r.path, r.body, r.status);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    Outcome o;
    load(URLRequest::requestWithURL(server.url(r.path)), o);
    EXPECT_TRUE(o.completed);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    EXPECT_EQ(o.status, r.status);
    EXPECT_EQ(o.body, r.body);
    EXPECT_EQ(o.expected, static_cast<int64_t>(r.body.size()));
    EXPECT_TRUE(o.upload.empty());
    if (r.body.empty()) {
      EXPECT_TRUE(o.download.empty());
      continue;
    }
    ASSERT_FALSE(o.download.empty());
    for (size_t i = 0; i < o.download.size(); ++i) {
      EXPECT_GT(o.download[i], 0.0f);
      EXPECT_LE(o.download[i], 1.0f);
      if (i) {
        EXPECT_GT(o.download[i], o.download[i - 1]);
      }
    }
    EXPECT_EQ(o.download.back(), 1.0f);
  }
}

TEST_F(URLConnectionTest, WithoutALengthTheDownloadBlockIsNeverCalled) {
  server.handle("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset >= 30000) {
        sink.done();
        return true;
      }
      const std::string piece(10000, 'c');
      sink.write(piece.data(), piece.size());
      return true;
    });
  });
  Outcome o;
  load(URLRequest::requestWithURL(server.url("/chunked")), o);
  EXPECT_TRUE(o.completed);
  EXPECT_EQ(o.body, std::string(30000, 'c'));
  EXPECT_EQ(o.expected, -1);
  EXPECT_TRUE(o.download.empty());
}

TEST_F(URLConnectionTest, AnUploadReportsFractionsOfTheBody) {
  server.handle("/upload", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(req.body.size()), "text/plain");
  });
  URLRequest* request = URLRequest::requestWithURL(server.url("/upload"));
  request->setHTTPBody(std::vector<uint8_t>(300000, 'u'));
  request->setValueForHTTPHeaderField("application/octet-stream", "Content-Type");
  Outcome o;
  load(request, o);
  EXPECT_TRUE(o.completed);
  EXPECT_EQ(o.body, "300000");
  ASSERT_FALSE(o.upload.empty());
  for (size_t i = 0; i < o.upload.size(); ++i) {
    EXPECT_GT(o.upload[i], 0.0f);
    EXPECT_LE(o.upload[i], 1.0f);
    if (i) {
      EXPECT_GT(o.upload[i], o.upload[i - 1]);
    }
  }
  EXPECT_EQ(o.upload.back(), 1.0f);
  ASSERT_EQ(server.requestCount("/upload"), 1u);
  EXPECT_EQ(server.requests().back().method, "POST");
}

TEST_F(URLConnectionTest, FailuresReachTheErrorBlockOnly) {
  struct Row {
    const char* name;
    std::string url;
    long code;
  } rows[] = {
      {"refused connection", "http://127.0.0.1:" + std::to_string(test::refusedPort()) + "/x", 7},
      {"plain http off this machine", "http://banners.example/Banners/x.xml", URLConnection::kErrorRefusedURL},
      {"not a web address", "file:///etc/passwd", URLConnection::kErrorRefusedURL},
      {"no address at all", "", URLConnection::kErrorRefusedURL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Outcome o;
    load(URLRequest::requestWithURL(r.url), o);
    EXPECT_FALSE(o.completed);
    ASSERT_TRUE(o.failed);
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    EXPECT_EQ(o.error->domain(), kURLConnectionErrorDomain);
    EXPECT_EQ(o.error->code(), r.code);
    EXPECT_FALSE(o.error->localizedDescription().empty());
  }
}

TEST_F(URLConnectionTest, RedirectsAreFollowedOnlyWhereTheFirstAddressCouldGo) {
  const std::string port = std::to_string(server.port());
  auto redirect = [&](const std::string& path, const std::string& to, int status = 302) {
    server.handle(path, [to, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_header("Location", to);
      res.set_content("moved", "text/plain");
    });
  };
  server.serve("/target", "arrived");
  redirect("/local", server.url("/target"));
  redirect("/named", "http://localhost:" + port + "/target", 301);
  redirect("/relative", "/target", 307);
  // 0.0.0.0 reaches this machine too, but plain http to a host that is not
  // loopback by name is refused, redirect or not.
  redirect("/away", "http://0.0.0.0:" + port + "/target");
  redirect("/withcredentials", "http://user:secret@127.0.0.1:" + port + "/target");
  redirect("/notweb", "file:///etc/passwd");
  for (int i = 0; i < 6; ++i) redirect("/loop" + std::to_string(i), server.url("/loop" + std::to_string(i + 1)));
  server.serve("/loop6", "too far");
  struct Row {
    const char* path;
    std::string body;  // empty: the load fails with `code`
    long code;
  } rows[] = {
      {"/local", "arrived", 0},
      {"/named", "arrived", 0},
      {"/relative", "arrived", 0},
      {"/away", "", URLConnection::kErrorRefusedURL},
      {"/withcredentials", "", URLConnection::kErrorRefusedURL},
      {"/notweb", "", URLConnection::kErrorRefusedURL},
      {"/loop0", "", 47},  // six redirects: one too many
      {"/loop1", "too far", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const size_t arrivedBefore = server.requestCount("/target");
    Outcome o;
    load(URLRequest::requestWithURL(server.url(r.path)), o);
    if (r.body.empty()) {
      ASSERT_TRUE(o.failed);
      EXPECT_EQ(o.error->domain(), kURLConnectionErrorDomain);
      EXPECT_EQ(o.error->code(), r.code);
      EXPECT_EQ(server.requestCount("/target"), arrivedBefore);
      continue;
    }
    ASSERT_TRUE(o.completed);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, r.body);  // the redirect's own body is not part of it
  }
}

TEST_F(URLConnectionTest, ALoadThatOutlastsItsTimeoutFails) {
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  server.handle("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
    res.set_content("late", "text/plain");
  });
  server.serve("/quick", "quick");
  Outcome slow;
  load(URLRequest::requestWithURL(server.url("/slow"), 0.3), slow);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  cv.notify_all();
  EXPECT_FALSE(slow.completed);
  ASSERT_TRUE(slow.failed);
  EXPECT_EQ(slow.error->code(), 28);  // timed out
  Outcome quick;
  load(URLRequest::requestWithURL(server.url("/quick"), 0.3), quick);
  EXPECT_TRUE(quick.completed);
  EXPECT_EQ(quick.body, "quick");
}

TEST_F(URLConnectionTest, ABodyOverTheLimitFailsTheLoad) {
  struct SettingsGuard {
    ~SettingsGuard() { Settings::setCurrent(nullptr); }
  } guard;
  Settings::setCurrent(Settings::fromString("[http]\nmax_response_bytes = 1000\n"));
  server.serve("/exact", std::string(1000, 'e'));
  server.serve("/over", std::string(1001, 'o'));
  server.serve("/large", std::string(300000, 'l'));
  server.handle("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", server.url("/exact"));
    res.set_content(std::string(5000, 'r'), "text/plain");  // only the last answer counts
  });
  struct Row {
    const char* path;
    bool fits;
  } rows[] = {{"/exact", true}, {"/over", false}, {"/large", false}, {"/moved", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    Outcome o;
    load(URLRequest::requestWithURL(server.url(r.path)), o);
    if (r.fits) {
      ASSERT_TRUE(o.completed);
      EXPECT_EQ(o.body, std::string(1000, 'e'));
      continue;
    }
    ASSERT_TRUE(o.failed);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.error->code(), URLConnection::kErrorBodyTooLarge);
  }
}

// A limit of 0 or below is a mistake in the settings: the 16 MiB default
// still holds (a larger page must not load whole), and the value is named.
TEST_F(URLConnectionTest, ABadLimitKeepsTheDefaultCap) {
  struct SettingsGuard {
    ~SettingsGuard() { Settings::setCurrent(nullptr); }
  } guard;
  constexpr size_t kDefaultCap = 16 * 1024 * 1024;
  server.serve("/cap", std::string(kDefaultCap, 'c'));
  server.serve("/past", std::string(kDefaultCap + 1, 'p'));
  for (const char* bad : {"0", "-1"}) {
    SCOPED_TRACE(bad);
    auto settings = Settings::fromString(std::string("[http]\nmax_response_bytes = ") + bad + "\n", "bad.toml");
    Settings::setCurrent(settings);
    Outcome past;
    load(URLRequest::requestWithURL(server.url("/past")), past);
    ASSERT_TRUE(past.failed);
    EXPECT_FALSE(past.completed);
    EXPECT_EQ(past.error->code(), URLConnection::kErrorBodyTooLarge);
    Outcome fits;
    load(URLRequest::requestWithURL(server.url("/cap")), fits);
    ASSERT_TRUE(fits.completed);
    EXPECT_EQ(fits.body.size(), kDefaultCap);
    auto problems = settings->problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("'http.max_response_bytes'"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(std::string(" ") + bad), std::string::npos) << problems[0];
  }
}

TEST_F(URLConnectionTest, ALoadWithoutBlocksRunsToItsEnd) {
  server.serve("/quiet", "body");
  Ref<URLConnection> connection = adopt(new URLConnection());
  ASSERT_TRUE(connection->initWithRequest(URLRequest::requestWithURL(server.url("/quiet")), nullptr, nullptr, nullptr,
                                          nullptr));
  connection->start();
  // The load holds the loader until its end; then only our reference is left.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return connection->retainCount() == 1; }, kNetworkTimeout));
  ASSERT_NE(connection->response(), nullptr);
  EXPECT_EQ(connection->response()->statusCode(), 200);
  EXPECT_EQ(connection->data()->length(), 4u);

  // The class method with no blocks at all, and one refused.
  URLConnection::asyncConnectionWithURLString(server.url("/quiet"), nullptr, nullptr);
  URLConnection::asyncConnectionWithURLString("ftp://127.0.0.1/", nullptr, nullptr);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.requestCount("/quiet") == 2; }, kNetworkTimeout));
  RunLoop::main().runUntil([] { return RunLoop::main().pendingTaskCount() == 0; }, kNetworkTimeout);
}

}  // namespace
}  // namespace cb
