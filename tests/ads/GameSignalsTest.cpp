// The request signals in the game's own executable: it runs headless with
// its guide screen open against the local ad service, whose banner reports
// a click once shown; the "ms" values of the ad request and of the counted
// click are read back from the service's request log.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AdService.h"
#include "ads/foundation/ADKStringEncoding.h"

extern char** environ;

namespace cb {
namespace {

// The facts an "ms" value carries, from its websafe base 64 JSON.
struct Facts {
  std::optional<long long> geo;
  std::optional<std::string> caller;
};

Facts factsOf(const std::string& ms) {
  Facts f;
  std::optional<std::string> json = ADK_GTMStringEncoding::rfc4648Base64WebsafeStringEncoding()->stringByDecoding(ms);
  if (!json) return f;
  std::smatch m;
  if (std::regex_search(*json, m, std::regex("\"geo\"\\s*:\\s*(-?[0-9]+)"))) f.geo = std::stoll(m[1]);
  if (std::regex_search(*json, m, std::regex("\"clr\"\\s*:\\s*\"([^\"]*)\""))) f.caller = m[1];
  return f;
}

std::optional<std::string> msOf(const adservice::AdService::Request& r) {
  auto it = r.params.find("ms");
  if (it == r.params.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

class GameSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("cb-game-signals-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  // Starts the game headless with its guide open, its ads served by `service`.
  bool startGame(const adservice::AdService& service) {
    const std::string config = (dir_ / "settings.toml").string();
    std::ofstream(config) << "[ads]\nstatic_host = \"" << service.baseUrl() << "\"\nad_host = \"" << service.baseUrl()
                          << "\"\nclick_domains = \"127.0.0.1\"\n";
    const std::string data = (dir_ / "data").string(), shot = (dir_ / "last.png").string();
    std::vector<std::string> args = {CB_GAME_PROGRAM, "--headless", "--guide", "--frames",     "100000000", "--config",
                                     config,          "--data-dir", data,      "--screenshot", shot};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"ALSOFT_DRIVERS=null"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    return posix_spawn(&pid_, CB_GAME_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) == 0;
  }

  bool gameRunning() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
};

TEST_F(GameSignals, TheGameMeasuresItsBannerAndNamesTheClicksCaller) {
  adservice::AdService::Options options;
  options.clickOnShow = true;
  adservice::AdService service(options);
  ASSERT_TRUE(service.start());
  ASSERT_TRUE(startGame(service));

  // The banner's ad request, then its counted click, each with its "ms".
  std::optional<std::string> requestMs, clickMs;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while ((!requestMs || !clickMs) && gameRunning() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const auto& r : service.requests()) {
      if (r.path == "/adkit/ad" && !requestMs) requestMs = msOf(r);
      if (r.path == "/clk" && !clickMs) clickMs = msOf(r);
    }
  }
  std::string seen;
  for (const auto& r : service.requests()) seen += "\n" + r.method + " " + r.path + "?" + r.query.substr(0, 120);
  ASSERT_TRUE(requestMs) << "no ad request with signals reached the service; it saw:" << seen;
  ASSERT_TRUE(clickMs) << "no counted click with signals reached the service; it saw:" << seen;

  // The banner is in the key window: not -1 (not on screen).
  Facts request = factsOf(*requestMs);
  ASSERT_TRUE(request.geo);
  EXPECT_GE(*request.geo, 0);
  Facts click = factsOf(*clickMs);
  ASSERT_TRUE(click.geo);
  EXPECT_GE(*click.geo, 0);
  // The click's navigation handler was called by the web view's content.
  ASSERT_TRUE(click.caller);
  EXPECT_EQ(*click.caller, "cb::ui::WebContent");
  // An ad request is not made inside the navigation handler.
  EXPECT_EQ(request.caller.value_or(""), "INVALID");
  service.stop();
}

}  // namespace
}  // namespace cb
