// Messenger links: the escaping of values, the parameters each link
// carries, apiver, the refusals and the JSON of the meta entries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/LinkOpener.h"
#include "social/NatterLinkCenter.h"

namespace cb {
namespace {

// The query of a link as name -> decoded value; fails on a value that holds
// a character outside the unreserved set (it would split the query).
std::map<std::string, std::string> queryOf(const std::string& link, const std::string& base) {
  EXPECT_EQ(link.rfind(base + "?", 0), 0u) << link;
  std::map<std::string, std::string> out;
  std::string query = link.substr(base.size() + 1);
  size_t start = 0;
  while (start < query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    EXPECT_NE(eq, std::string::npos) << pair;
    std::string name = pair.substr(0, eq), raw = pair.substr(eq + 1), value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%' && i + 2 < raw.size()) {
        value.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        const char c = raw[i];
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~')
            << "unescaped '" << c << "' in " << raw;
        value.push_back(c);
      }
    }
    EXPECT_EQ(out.count(name), 0u) << name;
    out[name] = value;
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

class NatterLinkCenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::LinkOpener::shared().reset();
    ui::LinkOpener::shared().registerScheme("natterlink", [this](const std::string& url) {
      links.push_back(url);
      return true;
    });
    ui::LinkOpener::shared().registerScheme("storylink", [this](const std::string& url) {
      links.push_back(url);
      return true;
    });
  }
  void TearDown() override { ui::LinkOpener::shared().reset(); }

  static Dictionary* entry(const char* os, const char* install, const char* execute) {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(String::string(os), "os");
    d->setObject(String::string("phone"), "devicetype");
    d->setObject(String::string(install), "installurl");
    d->setObject(String::string(execute), "executeurl");
    return d;
  }

  std::vector<std::string> links;
};

TEST_F(NatterLinkCenterTest, ValuesAreEscapedToTheUnreservedSet) {
  struct Row {
    const char* value;
    const char* escaped;
  } rows[] = {
      {"&", "%26"},
      {"=", "%3D"},
      {"?", "%3F"},
      {"/", "%2F"},
      {"#", "%23"},
      {"%", "%25"},
      {" ", "%20"},
      {"+", "%2B"},
      {"!*'();:@$,[]", "%21%2A%27%28%29%3B%3A%40%24%2C%5B%5D"},
      {"\xC3\xA9", "%C3%A9"},         // é
      {"\xEB\x82\xA0", "%EB%82%A0"},  // a Hangul letter
      {"AZaz09-._~", "AZaz09-._~"},   // unreserved, untouched
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(NatterLinkCenter::escape(r.value), r.escaped);
    Dictionary* params = Dictionary::dictionary();
    params->setObject(String::string(r.value), "v");
    EXPECT_EQ(NatterLinkCenter::URLStringForParameters(params, "natterlink://sendurl"),
              std::string("natterlink://sendurl?v=") + r.escaped);
  }
  EXPECT_EQ(NatterLinkCenter::URLStringForParameters(Dictionary::dictionary(), "storylink://posting"),
            "storylink://posting?");
}

TEST_F(NatterLinkCenterTest, AnApplicationLinkCarriesItsParametersAndTheMetaEntriesAsJSON) {
  Array* meta = Array::arrayWithObjects({entry("android", "market://details?id=x&y=1", "none://"),
                                         entry("ios", "https://store.example/app/1", "cinderbramble://")});
  ASSERT_TRUE(NatterLinkCenter::openNatterAppLinkWithMessage(
      String::string("Fly with me & win"), String::string("https://store.example/app/1"),
      String::string("org.example.cinderbramble"), String::string("1.2"), String::string(""), meta));
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].find("{"), std::string::npos);
  EXPECT_EQ(links[0].find("\""), std::string::npos);
  auto q = queryOf(links[0], "natterlink://sendurl");
  EXPECT_EQ(q.size(), 8u);
  EXPECT_EQ(q["url"], "https://store.example/app/1");
  EXPECT_EQ(q["msg"], "Fly with me & win");
  EXPECT_EQ(q["appver"], "1.2");
  EXPECT_EQ(q["appid"], "org.example.cinderbramble");
  EXPECT_EQ(q["appname"], "");
  EXPECT_EQ(q["type"], "app");
  EXPECT_EQ(q["apiver"], "2.0");
  EXPECT_EQ(q["metainfo"],
            "{\"metainfo\":[{\"os\":\"android\",\"devicetype\":\"phone\",\"installurl\":\"market://"
            "details?id=x&y=1\",\"executeurl\":\"none://\"},{\"os\":\"ios\",\"devicetype\":\"phone\",\"installurl\":"
            "\"https://store.example/app/1\",\"executeurl\":\"cinderbramble://\"}]}");
}

TEST_F(NatterLinkCenterTest, URLAndStoryLinksAndApiverReplacement) {
  ASSERT_TRUE(NatterLinkCenter::openNatterLinkWithURL(String::string("https://a.example/p?q=1#f"),
                                                      String::string("3.0"), String::string("id"),
                                                      String::string("Name"), String::string("hi there")));
  auto link = queryOf(links.at(0), "natterlink://sendurl");
  EXPECT_EQ(link, (std::map<std::string, std::string>{{"url", "https://a.example/p?q=1#f"},
                                                      {"msg", "hi there"},
                                                      {"appver", "3.0"},
                                                      {"appid", "id"},
                                                      {"appname", "Name"},
                                                      {"type", "link"},
                                                      {"apiver", "2.0"}}));

  Dictionary* given = Dictionary::dictionary();
  given->setObject(String::string("9.9"), "apiver");
  given->setObject(String::string("x"), "k");
  ASSERT_TRUE(NatterLinkCenter::openNatterLinkWithParams(given));
  ASSERT_TRUE(NatterLinkCenter::openStoryLinkWithParams(given));
  EXPECT_EQ(queryOf(links.at(1), "natterlink://sendurl")["apiver"], "2.0");
  EXPECT_EQ(queryOf(links.at(2), "storylink://posting")["apiver"], "1.0");
  EXPECT_EQ(given->get<String>("apiver")->str(), "9.9");  // the caller's dictionary is left alone

  // A story post: urlinfo only with a non-empty collection.
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string("https://a.example/"), "url");
  ASSERT_TRUE(NatterLinkCenter::openStoryLinkWithPost(String::string("post"), String::string("id"), String::string("1"),
                                                      String::string("n"), info));
  ASSERT_TRUE(NatterLinkCenter::openStoryLinkWithPost(String::string("post"), String::string("id"), String::string("1"),
                                                      String::string("n"), Array::array()));
  ASSERT_TRUE(NatterLinkCenter::openStoryLinkWithPost(String::string("post"), String::string("id"), String::string("1"),
                                                      String::string("n"), nullptr));
  EXPECT_EQ(queryOf(links.at(3), "storylink://posting")["urlinfo"], "{\"url\":\"https://a.example/\"}");
  EXPECT_EQ(queryOf(links.at(4), "storylink://posting").count("urlinfo"), 0u);
  EXPECT_EQ(queryOf(links.at(5), "storylink://posting").count("urlinfo"), 0u);
  EXPECT_EQ(queryOf(links.at(5), "storylink://posting").size(), 5u);
}

TEST_F(NatterLinkCenterTest, MissingArgumentsAndAnUnhandledSchemeOpenNothing) {
  Array* meta = Array::arrayWithObjects({entry("ios", "https://s.example/", "cinderbramble://")});
  String* s = String::string("s");
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(s, s, s, s, s, Array::array()));
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(nullptr, s, s, s, s, meta));
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(s, nullptr, s, s, s, meta));  // no URL: refused
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(s, s, s, s, s, nullptr));
  EXPECT_FALSE(NatterLinkCenter::openNatterLinkWithURL(s, s, s, nullptr, s));
  EXPECT_FALSE(NatterLinkCenter::openStoryLinkWithPost(s, nullptr, s, s, nullptr));
  // Meta entries that cannot be written as JSON.
  Array* bad = Array::arrayWithObjects({Data::data()});
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(s, s, s, s, s, bad));
  EXPECT_TRUE(links.empty());

  EXPECT_TRUE(NatterLinkCenter::canOpenNatterLink());
  ui::LinkOpener::shared().unregisterScheme("natterlink");
  EXPECT_FALSE(NatterLinkCenter::canOpenNatterLink());
  EXPECT_TRUE(NatterLinkCenter::canOpenStoryLink());
  // The platform's refusal is the answer.
  EXPECT_FALSE(NatterLinkCenter::openNatterAppLinkWithMessage(s, s, s, s, s, meta));
  EXPECT_TRUE(links.empty());
}

}  // namespace
}  // namespace cb
