// Opening links: http(s) only unless a scheme is registered, recorded in
// tests, and handed to the opener as one argument, never through a shell.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui/LinkOpener.h"
#include "tests/support/TempDir.h"

using namespace cb;
using namespace cb::ui;

namespace {

class Links : public testing::Test {
 protected:
  void TearDown() override { LinkOpener::shared().reset(); }
  LinkOpener& opener = LinkOpener::shared();
};

}  // namespace

TEST_F(Links, OnlyWebLinksAndRegisteredSchemesCanOpen) {
  int handled = 0;
  opener.registerScheme("Messenger", [&](const std::string&) {
    ++handled;
    return true;
  });
  struct Row {
    const char* url;
    bool can;
  } rows[] = {
      {"http://example.com/a", true},
      {"HTTPS://example.com", true},
      {"messenger://send?text=hi", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"cinderbramble://open", false},
      {"no scheme at all", false},
      {"", false},
      {"1http://x", false},
      {"http://example.com/\nInjected: line", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(opener.canOpenURL(r.url), r.can) << r.url;
    EXPECT_EQ(opener.openURL(r.url), r.can) << r.url;
    if (!r.can) {
      EXPECT_FALSE(opener.lastRefusal().empty()) << r.url;
    }
  }
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(opener.openedLinks(), (std::vector<std::string>{"http://example.com/a", "HTTPS://example.com"}));
  opener.unregisterScheme("messenger");
  EXPECT_FALSE(opener.canOpenURL("messenger://send"));
}

TEST_F(Links, RecordingIsTheDefaultAndOpensNothing) {
  test::TempDir dir;
  std::string marker = dir.file("ran");
  // Were anything started, this would create the marker.
  opener.setOpenerCommand({"/usr/bin/touch", marker});
  EXPECT_EQ(opener.mode(), LinkOpener::Mode::Record);
  EXPECT_TRUE(opener.openURL("https://example.com"));
  opener.waitForOpeners();
  EXPECT_FALSE(std::ifstream(marker).good());
  EXPECT_EQ(opener.openedLinks().size(), 1u);
}

TEST_F(Links, ALinkWithShellCharactersReachesTheOpenerAsOneArgument) {
  test::TempDir dir;
  std::string out = dir.file("args");
  std::string marker = dir.file("pwned");
  // The opener stands in for xdg-open: it writes how many arguments it got
  // and each one on a line. Its script is fixed; the link only ever is "$1".
  opener.setOpenerCommand({"/bin/sh", "-c", "printf '%s\\n' \"$#\" \"$@\" > '" + out + "'", "opener"});
  opener.setMode(LinkOpener::Mode::Open);
  const std::string link = "https://example.com/?q=a b;touch " + marker + "&x=$(touch " + marker + ")`id`|cat";
  ASSERT_TRUE(opener.openURL(link));
  opener.waitForOpeners();
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "1\n" + link + "\n");
  EXPECT_FALSE(std::ifstream(marker).good());
}

TEST_F(Links, AnOpenerThatCannotStartIsAFailureWithAMessage) {
  opener.setOpenerCommand({"/nonexistent/opener"});
  opener.setMode(LinkOpener::Mode::Open);
  EXPECT_FALSE(opener.openURL("https://example.com"));
  EXPECT_NE(opener.lastRefusal().find("/nonexistent/opener"), std::string::npos);
  EXPECT_TRUE(opener.openedLinks().empty());
}
