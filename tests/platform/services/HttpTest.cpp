/*
 * Runs a loopback HTTP server on its own thread and fetches bodies of chosen sizes through
 * HttpClient to test the cap on response size. The cap comes from the http.max_response_bytes
 * setting and falls back to 16 MiB when that is not above zero; a request's own nonzero cap
 * overrides it. Each test installs its settings as current, and SettingsGuard clears them when the
 * test ends.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/services/Http.h"
#include "platform/services/Settings.h"

namespace cb {
namespace {

// A loopback server whose /bytes/N answers N bytes of 'x'.
class BodyServer {
 public:
  // Binds to a free loopback port, then listens on a thread of its own. Waiting for is_running
  // keeps a request from arriving before the server accepts connections.
  BodyServer() {
    server_.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1].str()), 'x'), "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~BodyServer() {
    // Stopping ends listen_after_bind, which lets the join return.
    server_.stop();
    thread_.join();
  }
  std::string url(size_t bytes) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/bytes/" + std::to_string(bytes);
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Blocks until the client's callback fulfils the promise, for at most 20 seconds. On timeout it
// returns a default response, so a hung request fails the checks instead of hanging the run. A cap
// of 0 leaves the limit to the setting.
HttpResponse fetch(const std::string& url, size_t cap = 0) {
  HttpClient client;
  std::promise<HttpResponse> done;
  HttpRequest request;
  request.url = url;
  request.maxResponseBytes = cap;
  client.send(request, [&](const HttpResponse& r) { done.set_value(r); });
  auto future = done.get_future();
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
  return future.get();
}

struct SettingsGuard {
  // Clears the current settings at scope exit, so later tests do not inherit a cap.
  ~SettingsGuard() { Settings::setCurrent(nullptr); }
};

// Every HTTP layer takes its cap from here: a value of 0 or below is a
// mistake, named once, and the 16 MiB default holds.
TEST(HttpClient, TheCapSettingFallsBackToTheDefaultWhenNotAboveZero) {
  SettingsGuard guard;
  constexpr size_t kDefaultCap = 16 * 1024 * 1024;
  struct Row {
    const char* text;
    size_t cap;
    const char* named;  // in the one message, or nullptr for none
  };
  // The zero row's message carries c.toml:2 because the key is on the second line of the text. The
  // -5 row checks only the text after the location.
  const Row rows[] = {
      {"", kDefaultCap, nullptr},
      {"[http]\nmax_response_bytes = 1000\n", 1000, nullptr},
      {"[http]\nmax_response_bytes = 0\n", kDefaultCap, "c.toml:2: 'http.max_response_bytes' should be above 0, not 0"},
      {"[http]\nmax_response_bytes = -5\n", kDefaultCap, "'http.max_response_bytes' should be above 0, not -5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto settings = Settings::fromString(row.text, "c.toml");
    Settings::setCurrent(settings);
    // The setting is read twice, so a single problem afterwards shows the mistake is named once
    // rather than on every read.
    EXPECT_EQ(maxResponseBytesSetting(), row.cap);
    EXPECT_EQ(maxResponseBytesSetting(), row.cap);
    auto problems = settings->problems();
    if (!row.named) {
      EXPECT_TRUE(problems.empty());
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);  // said once
    EXPECT_NE(problems[0].find(row.named), std::string::npos) << problems[0];
  }
}

TEST(HttpClient, ResponseBodiesPastTheCapFailTheRequest) {
  BodyServer server;
  SettingsGuard guard;
  Settings::setCurrent(Settings::fromString("[http]\nmax_response_bytes = 1000\n"));
  struct Row {
    size_t bytes;
    size_t requestCap;  // 0: the setting
    bool delivered;
  };
  // Against a setting of 1000, a 1000-byte body passes and a 1001-byte body fails. The 300000-byte
  // body arrives in many chunks, so the cap must hold across reads. A request cap of 2000 wins
  // over the setting, passing 1001 bytes and failing 2001.
  const Row rows[] = {
      {1000, 0, true},       // exactly the cap
      {1001, 0, false},      // one past it
      {300000, 0, false},    // many chunks past it
      {1001, 2000, true},    // a request's own cap wins
      {2001, 2000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bytes) + " bytes, cap " + std::to_string(row.requestCap));
    HttpResponse r = fetch(server.url(row.bytes), row.requestCap);
    if (row.delivered) {
      EXPECT_TRUE(r.transportOK()) << r.error;
      EXPECT_EQ(r.statusCode, 200);
      EXPECT_EQ(r.body.size(), row.bytes);
    } else {
      EXPECT_FALSE(r.transportOK());
      EXPECT_NE(r.error.find("larger than"), std::string::npos) << r.error;
      // A refused body is not kept, not even in part.
      EXPECT_TRUE(r.body.empty());
    }
  }
}

TEST(HttpClient, DefaultCapLetsOrdinaryBodiesThrough) {
  BodyServer server;
  SettingsGuard guard;
  Settings::setCurrent(Settings::fromString(""));
  // With empty settings the 16 MiB default applies, so a 2 MiB body arrives whole.
  HttpResponse r = fetch(server.url(2 * 1024 * 1024));
  EXPECT_TRUE(r.transportOK()) << r.error;
  EXPECT_EQ(r.body.size(), 2u * 1024 * 1024);
}

}  // namespace
}  // namespace cb
