// The utilities' tables: random bounds, percentages, grouping, angles, eases
// and date texts; and the network answers when there is no network.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "game/foundation/TrovCommonUtil.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Values.h"
#include "platform/services/Reachability.h"

namespace cb {
namespace {

// Fixed seed for repeatable draws; equal bounds must return that bound every time.
TEST(CommonUtilTest, RandomValuesStayWithinTheirBounds) {
  seedRandom(7);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(TrovCommonUtil::randWithMinValue(42, 42), 42u);
  std::set<uint32_t> seen;
  // 4000 draws over 10 values should hit every one, including both ends.
  for (int i = 0; i < 4000; ++i) {
    uint32_t v = TrovCommonUtil::randWithMinValue(10, 19);
    ASSERT_GE(v, 10u);
    ASSERT_LE(v, 19u);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u) << "both bounds and everything between occur";
  // The widest range does not overflow into a zero bound.
  std::set<uint32_t> wide;
  // For 0..0xFFFFFFFF, the count of values (max - min + 1) wraps to 0 in 32 bits. More than one
  // distinct result in 16 draws shows it did not collapse.
  for (int i = 0; i < 16; ++i) wide.insert(TrovCommonUtil::randWithMinValue(0, 0xFFFFFFFFu));
  EXPECT_GT(wide.size(), 1u);
  for (int i = 0; i < 500; ++i) {
    // The fractional width 3.9 counts as 3, giving x in 100..102; height 2 gives y 50 or 51.
    CGPoint p = TrovCommonUtil::randPositionWithRect(CGRectMake(100, 50, 3.9f, 2));
    ASSERT_TRUE(p.x == 100 || p.x == 101 || p.x == 102) << p.x;  // width cut to 3
    ASSERT_TRUE(p.y == 50 || p.y == 51);
  }
  // Zero width yields the origin x alone.
  EXPECT_EQ(TrovCommonUtil::randPositionWithRect(CGRectMake(5, 6, 0, 0.5f)).x, 5);
}

TEST(CommonUtilTest, SameSeedSameNumbers) {
  auto draw = [] {
    std::vector<uint32_t> v;
    for (int i = 0; i < 20; ++i) v.push_back(TrovCommonUtil::randWithMinValue(1000, 9999));
    return v;
  };
  seedRandom(1234);
  auto a = draw();
  seedRandom(1234);
  EXPECT_EQ(a, draw());
}

// Shuffling permutes in place: the multiset of entries is unchanged. Count 0 and a null buffer
// must return without touching memory.
TEST(CommonUtilTest, ShuffleKeepsEveryEntry) {
  seedRandom(3);
  uint32_t buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TrovCommonUtil::randArrangeWithCount(10, buf);
  std::multiset<uint32_t> after(buf, buf + 10);
  EXPECT_EQ(after, (std::multiset<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  TrovCommonUtil::randArrangeWithCount(0, buf);
  TrovCommonUtil::randArrangeWithCount(3, nullptr);
}

// One decimal place, with a whole number shown bare: 1/3 gives "33.3%" and 1/2 gives "50%". A zero
// denominator gives an empty string, even for 0/0.
TEST(CommonUtilTest, Percentages) {
  struct Case {
    float n, d;
    const char* text;
  } cases[] = {
      {1, 2, "50%"}, {1, 3, "33.3%"}, {2, 3, "66.7%"}, {0, 0, ""},     {5, 0, ""},
      {3, 3, "100%"}, {1, 8, "12.5%"}, {0, 7, "0%"},   {1, 1000, "0.1%"}, {999, 1000, "99.9%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrovCommonUtil::percentageAppendOrThrowUpWithNumerator(c.n, c.d), c.text) << c.n << "/" << c.d;
}

TEST(CommonUtilTest, AmountsAreGroupedInThrees) {
  // The C locale fixes the separator, so grouping does not depend on the machine's locale.
  setenv("LC_ALL", "C", 1);
  struct Case {
    uint32_t v;
    const char* text;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"}};
  for (const Case& c : cases) EXPECT_EQ(TrovCommonUtil::monetaryUnitStringWithValue(c.v), c.text);
}

// The expected angles equal -atan(dy/dx) in degrees. For (3,4) to (2,5.732), dy/dx = -1.732,
// giving 60.
TEST(CommonUtilTest, AnglesAndDistances) {
  struct Case {
    CGPoint a, b;
    float degrees;
  } cases[] = {
      {{0, 0}, {-1, 1}, 45}, {{0, 0}, {1, 1}, -45}, {{0, 0}, {-2, 0}, 0}, {{3, 4}, {2, 4 + 1.7320508f}, 60},
  };
  for (const Case& c : cases) EXPECT_NEAR(TrovCommonUtil::angleBetweenPoints(c.a, c.b), c.degrees, 1e-4);
  // For a vertical line only the size 90 is checked, not its sign.
  EXPECT_NEAR(std::fabs(TrovCommonUtil::angleBetweenPoints({0, 0}, {0, 5})), 90, 1e-4);
  // 3-4-5 triangle: dx 3, dy 4.
  EXPECT_FLOAT_EQ(TrovCommonUtil::distanceBetweenPoints({1, 1}, {4, 5}), 5);
}

// With start 10 and end 20, the rows fit these curves. easeIn = 20 - 10t², so t = 0.25 gives
// 19.375. easeOut = 10 + 10(1 - (1-t)²), so t = 0.25 gives 14.375. easeInOut mirrors easeIn about
// t = 0.5 with 2t in place of t.
TEST(CommonUtilTest, Eases) {
  struct Case {
    float (*f)(float, float, float);
    float t, expected;
  } cases[] = {
      {TrovCommonUtil::easeIn, 0, 20},     {TrovCommonUtil::easeIn, 1, 10},     {TrovCommonUtil::easeIn, 0.5f, 17.5f},
      {TrovCommonUtil::easeOut, 0, 10},    {TrovCommonUtil::easeOut, 1, 20},    {TrovCommonUtil::easeOut, 0.5f, 17.5f},
      {TrovCommonUtil::easeIn, 0.25f, 19.375f}, {TrovCommonUtil::easeOut, 0.25f, 14.375f},
      {TrovCommonUtil::easeInOut, 0, 20},  {TrovCommonUtil::easeInOut, 0.5f, 10}, {TrovCommonUtil::easeInOut, 1, 20},
      {TrovCommonUtil::easeInOut, 0.25f, 17.5f}, {TrovCommonUtil::easeInOut, 0.75f, 17.5f},
  };
  // start 10, end 20: u weighs the start.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.f(c.t, 10, 20), c.expected) << c.t;
}

TEST(CommonUtilTest, DatesFormatTheDateGivenAndParseBack) {
  AutoreleasePool pool;
  // With TZ set to UTC, formatting and parsing give the same digits on any machine.
  setenv("TZ", "UTC", 1);
  tzset();
  // 5 December 2013, 18:30:07 UTC.
  Date* d = Date::dateWithTimeIntervalSince1970(1386268207);
  EXPECT_EQ(TrovCommonUtil::stringFromDate(d), "20131205183007");
  Date* back = TrovCommonUtil::dateFromString("20131205183007");
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(back->timeIntervalSince1970(), 1386268207);
  // These are rejected: empty, 13 or 15 characters, a non-digit, 31 February, and hour 24.
  for (const char* bad : {"", "2013120518300", "201312051830077", "2013120518300x", "20130231120000", "20131205246000"})
    EXPECT_EQ(TrovCommonUtil::dateFromString(bad), nullptr) << bad;
  EXPECT_EQ(TrovCommonUtil::stringFromDate(nullptr), "");
}

TEST(CommonUtilTest, NoNetworkIsNeitherReachableNorWifi) {
  using If = NetworkInterfaceInfo;
  struct Case {
    const char* name;
    std::vector<If> interfaces;
    bool reachable, wifi;
  } cases[] = {
      {"nothing", {}, false, false},
      {"loopback only", {{"lo", true, true, true}}, false, false},
      {"down", {{"eth0", false, false, true}}, false, false},
      {"no default route", {{"eth0", true, false, false}}, false, false},
      {"wired", {{"eth0", true, false, true}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row's interface list is served through an injected source. Of all the rows, only
    // "wired" counts as reachable, and it also counts as wifi.
    Reachability::setSource([&] { return c.interfaces; });
    EXPECT_EQ(TrovCommonUtil::isNetworkReachable(), c.reachable);
    EXPECT_EQ(TrovCommonUtil::isWifiNetwork(), c.wifi);
  }
  // Clearing the source keeps the injected lambda, which refers to the loop's row, from outliving
  // this test.
  Reachability::setSource(nullptr);
}

}  // namespace
}  // namespace cb
