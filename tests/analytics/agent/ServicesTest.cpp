#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "analytics/agent/TallyDataSender.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/Object.h"
#include "platform/services/AdvertisingIdentity.h"
#include "platform/services/DeviceInfo.h"
#include "platform/services/Http.h"
#include "platform/services/KeychainStore.h"
#include "platform/services/Reachability.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

TEST(HttpPolicy, HttpsAnywhereHttpOnlyToThisMachine) {
  struct Row {
    const char* url;
    bool allowed;
  };
  const Row rows[] = {
      {"https://collect.example.org/collect.do", true},
      {"http://collect.example.org/collect.do", false},
      {"http://127.0.0.1:8080/collect.do", true},
      {"http://127.5.0.1/", true},
      {"http://localhost:1/", true},
      {"http://[::1]:80/", true},
      {"http://128.0.0.1/", false},
      {"https://user:secret@collect.example.org/", false},
      {"ftp://127.0.0.1/", false},
      {"not a url", false},
  };
  for (const Row& row : rows) EXPECT_EQ(isAllowedUrl(row.url), row.allowed) << row.url;
}

TEST(HttpPolicy, ARefusedUrlCompletesWithAnErrorAndNoTraffic) {
  HttpClient client;
  std::promise<HttpResponse> done;
  HttpRequest request;
  request.url = "http://192.0.2.1:9/";
  client.send(request, [&](const HttpResponse& r) { done.set_value(r); });
  auto future = done.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  HttpResponse r = future.get();
  EXPECT_EQ(r.statusCode, 0);
  EXPECT_FALSE(r.error.empty());
}

TEST(KeychainStore, ItemsArePrivateAndDuplicatesUpdate) {
  test::TempDir dir;
  KeychainStore store(dir.file("items"));
  EXPECT_EQ(store.add("svc", "acct", {1, 2}), KeychainStore::Status::kSuccess);
  EXPECT_EQ(store.add("svc", "acct", {3}), KeychainStore::Status::kDuplicateItem);
  EXPECT_EQ(*store.find("svc", "acct"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(store.update("svc", "acct", {3}), KeychainStore::Status::kSuccess);
  EXPECT_EQ(*store.find("svc", "acct"), (std::vector<uint8_t>{3}));
  EXPECT_FALSE(store.find("svc", "other").has_value());
  EXPECT_EQ(store.update("svc", "other", {3}), KeychainStore::Status::kNotFound);
  struct stat st {};
  ASSERT_EQ(stat(store.itemPath("svc", "acct").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.file("items").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  store.remove("svc", "acct");
  EXPECT_FALSE(store.find("svc", "acct").has_value());
}

TEST(Reachability, NeedsAnUpNonLoopbackInterfaceWithADefaultRoute) {
  using I = NetworkInterfaceInfo;
  struct Row {
    std::vector<I> interfaces;
    Reachability::Status status;
  };
  const Row rows[] = {
      {{}, Reachability::kNotReachable},
      {{{"lo", true, true, true}}, Reachability::kNotReachable},
      {{{"eth0", false, false, true}}, Reachability::kNotReachable},
      {{{"eth0", true, false, false}}, Reachability::kNotReachable},
      {{{"lo", true, true, false}, {"wlan0", true, false, true}}, Reachability::kReachableLocal},
  };
  for (const Row& row : rows) EXPECT_EQ(Reachability::statusFor(row.interfaces), row.status);
  Reachability::setSource([] { return std::vector<I>{{"eth1", true, false, true}}; });
  EXPECT_EQ(Reachability::currentStatus(), Reachability::kReachableLocal);
  Reachability::setSource(nullptr);
}

TEST(AdvertisingIdentity, IdentifiersPersistAndTrackingOffReadsAsZeros) {
  test::TempDir dir;
  std::string advertising, vendor;
  {
    AdvertisingIdentity identity(dir.file("id"));
    advertising = identity.advertisingIdentifier();
    vendor = identity.identifierForVendor();
    EXPECT_EQ(advertising.size(), 36u);
    EXPECT_NE(advertising, vendor);
  }
  AdvertisingIdentity again(dir.file("id"));
  EXPECT_EQ(again.advertisingIdentifier(), advertising);
  EXPECT_EQ(again.identifierForVendor(), vendor);
  again.setAdvertisingTrackingEnabled(false);
  EXPECT_EQ(again.advertisingIdentifier(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(again.isAdvertisingTrackingEnabled());
}

TEST(DeviceInfo, SystemReadingsAreSane) {
  DeviceInfo& d = DeviceInfo::current();
  MemoryReading m = d.memory();
  EXPECT_TRUE(m.ok);
  EXPECT_GT(m.free + m.active + m.inactive, 0u);
  EXPECT_GT(d.bootTime(), 1000000000);
  uint64_t total = 0, free = 0;
  EXPECT_TRUE(d.diskSpace("/", total, free));
  EXPECT_GE(total, free);
  EXPECT_GE(d.cpuLoad(), 0.0f);
  EXPECT_FALSE(d.model().empty());
}

TEST(TallyUtil, VersionNumbersAndTextHelpers) {
  EXPECT_EQ(TallyUtil::systemVersionAsInteger("6"), 60000);
  EXPECT_EQ(TallyUtil::systemVersionAsInteger("7.0.4"), 70004);
  EXPECT_EQ(TallyUtil::systemVersionAsInteger("5.1"), 50100);
  EXPECT_EQ(TallyUtil::systemVersionAsInteger("6.1.0-18-amd64"), 60100);
  EXPECT_EQ(TallyUtil::encodeToPercentEscapeString("a b&c/é"), "a%20b%26c%2F%C3%A9");
  EXPECT_EQ(TallyUtil::decodeFromPercentEscapeString("a%20b%26c%2F%C3%A9%"), "a b&c/é%");
  std::string header, kv;
  auto map = TallyUtil::createParamKeysDictFromUrlParams("http://h/p?a=1&b=x=y&c", &header, &kv);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(header, "http://h/p");
  EXPECT_EQ(kv, "a=1&b=x=y&c");
  EXPECT_EQ((*map)["b"], "x=y");
  EXPECT_EQ((*map)["c"], "");
  EXPECT_FALSE(TallyUtil::createParamKeysDictFromUrlParams("http://h/p", &header, nullptr).has_value());
  EXPECT_EQ(TallyUtil::tallyRangeOfData({2, 3}, {1, 2, 3}), (std::pair<size_t, size_t>{1, 2}));
  EXPECT_EQ(TallyUtil::tallyRangeOfData({4}, {1, 2, 3}), (std::pair<size_t, size_t>{0, 0}));
}

TEST(TallyHttpAsyncTask, QueryAndUrlHelpers) {
  AutoreleasePool pool;
  Dictionary* q = TallyHttpAsyncTask::stringToQueryDictionary("a=1&b&c=2=3&&d=");
  EXPECT_EQ(TallyHttpAsyncTask::queryDictionaryToString(q), "a=1&b=&c=2&d=");
  EXPECT_EQ(TallyHttpAsyncTask::urlWithProtocol("", "h", 80, "collect.do", ""), "http://h/collect.do");
  EXPECT_EQ(TallyHttpAsyncTask::urlWithProtocol("https", "h", 8443, "p", "x=1"), "https://h:8443/p?x=1");
}

}  // namespace
}  // namespace cb
