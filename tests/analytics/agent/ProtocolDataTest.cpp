#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/agent/TallyProtocolData.h"
#include "analytics/agent/TallyRecords.h"
#include "analytics/agent/TallyUtil.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "tests/analytics/agent/GoldenBytes.h"

namespace cb {
namespace {

using P = TallyProtocolData;
using test::Golden;
using test::hex;

TEST(TallyProtocolData, PrimitivesAreBigEndianBitPatterns) {
  struct Row {
    const char* what;
    void (*write)(ByteBuffer&);
    std::vector<uint8_t> expected;
  };
  const Row rows[] = {
      {"true", [](ByteBuffer& d) { P::appendBoolean(true, d); }, {0x01}},
      {"byte -1", [](ByteBuffer& d) { P::appendByte(-1, d); }, {0xFF}},
      {"byte keeps the low byte", [](ByteBuffer& d) { P::appendByte(0x1234, d); }, {0x34}},
      {"ushort", [](ByteBuffer& d) { P::appendUshort(0xABCD, d); }, {0xAB, 0xCD}},
      {"int -2", [](ByteBuffer& d) { P::appendInt(-2, d); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"long -2", [](ByteBuffer& d) { P::appendLong(-2, d); }, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"long 2^40+1", [](ByteBuffer& d) { P::appendLong((int64_t(1) << 40) + 1, d); },
       {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"float 1.5", [](ByteBuffer& d) { P::appendFloat(1.5f, d); }, {0x3F, 0xC0, 0x00, 0x00}},
      {"float -0.1", [](ByteBuffer& d) { P::appendFloat(-0.1f, d); }, {0xBD, 0xCC, 0xCC, 0xCD}},
      {"double -2", [](ByteBuffer& d) { P::appendDouble(-2.0, d); }, {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {"double 0.1", [](ByteBuffer& d) { P::appendDouble(0.1, d); }, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}},
      {"missing date", [](ByteBuffer& d) { P::appendTimestamp(nullptr, d); }, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"date 1.5 s after 1970",
       [](ByteBuffer& d) { P::appendTimestamp(Date::dateWithTimeIntervalSince1970(1.5), d); },
       {0, 0, 0, 0, 0, 0, 0x05, 0xDC}},
      {"date before 1970 truncates toward zero",
       [](ByteBuffer& d) { P::appendTimestamp(Date::dateWithTimeIntervalSince1970(-0.0015), d); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"multi-byte string", [](ByteBuffer& d) { P::appendString("h\xC3\xA9llo", d); },
       {0x00, 0x06, 'h', 0xC3, 0xA9, 'l', 'l', 'o'}},
      {"missing string", [](ByteBuffer& d) { P::appendMissingString(d); }, {0x00, 0x00}},
      {"short data", [](ByteBuffer& d) {
         uint8_t b[] = {1, 2, 3};
         P::appendShortData(b, 3, d);
       }, {0x00, 0x03, 1, 2, 3}},
      {"large data", [](ByteBuffer& d) {
         uint8_t b[] = {9};
         P::appendLargeData(b, 1, d);
       }, {0, 0, 0, 1, 9}},
  };
  AutoreleasePool pool;
  for (const Row& row : rows) {
    ByteBuffer d;
    row.write(d);
    EXPECT_EQ(hex(d), hex(row.expected)) << row.what;
  }
}

TEST(TallyProtocolData, StringsAreCutTo255UnitsWithoutSplittingPairs) {
  const std::string smile = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units
  const std::string e = "\xC3\xA9";
  struct Row {
    const char* what;
    std::string in;
    size_t expectedBytes;
  };
  const Row rows[] = {
      {"300 ASCII characters", std::string(300, 'a'), 255},
      {"255 ASCII characters stay", std::string(255, 'a'), 255},
      {"255 two-byte characters stay whole", [&] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += e;
         return s;
       }(), 510},
      {"a pair that would straddle the cut is dropped whole", std::string(254, 'a') + smile, 254},
      {"a pair ending exactly at 255 stays", std::string(253, 'a') + smile, 257},
  };
  for (const Row& row : rows) {
    ByteBuffer d;
    P::appendString(row.in, d);
    ASSERT_GE(d.size(), 2u) << row.what;
    EXPECT_EQ((size_t(d[0]) << 8) | d[1], row.expectedBytes) << row.what;
    EXPECT_EQ(d.size(), row.expectedBytes + 2) << row.what;
    EXPECT_EQ(std::string(d.begin() + 2, d.end()), row.in.substr(0, row.expectedBytes)) << row.what;
  }
}

TEST(TallyProtocolData, IntervalsAreSixtyFourBitMilliseconds) {
  AutoreleasePool pool;
  Date* a = Date::dateWithTimeIntervalSince1970(0);
  Date* b = Date::dateWithTimeIntervalSince1970(40.0 * 24 * 3600);  // past the 32-bit range of milliseconds
  EXPECT_EQ(P::timeIntervalFrom(a, b), int64_t(40) * 24 * 3600 * 1000);
  EXPECT_EQ(P::timeIntervalFrom(b, a), -int64_t(40) * 24 * 3600 * 1000);
  EXPECT_EQ(P::timeIntervalFrom(nullptr, b), 0);
  EXPECT_EQ(P::timeIntervalFrom(a, Date::dateWithTimeIntervalSince1970(0.0019)), 1);
}

TEST(TallyChecksum, IsTheStandardCrc32) {
  const std::string check = "123456789";
  EXPECT_EQ(TallyUtil::dataChecksum(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(TallyUtil::dataChecksum(nullptr, 0), 0u);
  ByteBuffer written;
  P::appendInt(static_cast<int32_t>(0xCBF43926u), written);
  EXPECT_EQ(hex(written), "CB F4 39 26");
}

TEST(TallyRecords, EventRecordCarriesOffsetsAndParameters) {
  AutoreleasePool pool;
  TallyAutoIncrement::instance().resetAll();
  Date* sessionStart = Date::dateWithTimeIntervalSince1970(1000);
  Dictionary* params = Dictionary::dictionary();
  params->setObject(String::string("Red"), "world");
  params->setObject(Number::numberWithInt(3), "stage");
  TallyEvent* timed = TallyEvent::eventWithName("play", true, params);
  timed->setStarted(Date::dateWithTimeIntervalSince1970(1001.5));
  timed->setEnded(Date::dateWithTimeIntervalSince1970(1004));
  TallyEvent* plain = TallyEvent::eventWithName("tap", false, nullptr);
  plain->setStarted(Date::dateWithTimeIntervalSince1970(1000 + 30.0 * 24 * 3600));
  plain->setEnded(Date::dateWithTimeIntervalSince1970(1000 + 31.0 * 24 * 3600));

  ByteBuffer d;
  timed->appendDataRelativeToSessionStart(sessionStart, d);
  plain->appendDataRelativeToSessionStart(sessionStart, d);
  Golden g;
  g.u16(1).str("play").u16(2).str("world").str("Red").str("stage").str("3").i64(1500).i64(2500);
  // Untimed: no duration even when an end is set; an offset past 24 days does not wrap.
  g.u16(2).str("tap").u16(0).i64(int64_t(30) * 24 * 3600 * 1000).i64(0);
  EXPECT_EQ(hex(d), hex(g.b));
}

TEST(TallyRecords, MergingParametersKeepsAtMostTen) {
  AutoreleasePool pool;
  auto dict = [](int from, int count) {
    Dictionary* d = Dictionary::dictionary();
    for (int i = from; i < from + count; ++i) d->setObject(String::string("v"), "k" + std::to_string(i));
    return d;
  };
  TallyEvent* e = TallyEvent::eventWithName("x", true, dict(0, 8));
  e->updateParameters(dict(100, 3));
  EXPECT_EQ(e->parameters()->count(), 8u);
  e->updateParameters(dict(100, 2));
  EXPECT_EQ(e->parameters()->count(), 10u);
  e->updateParameters(nullptr);
  EXPECT_EQ(e->parameters()->count(), 10u);
}

TEST(TallyRecords, ErrorRecordFlagsTheReport) {
  AutoreleasePool pool;
  TallyAutoIncrement::instance().resetAll();
  TallyError* none = TallyError::errorWithString("", "", "", 2, {});
  none->setDate(Date::dateWithTimeIntervalSince1970(2));
  TallyError* with = TallyError::errorWithString("id", "msg", "E: why", 1, {0xAA, 0xBB});
  with->setDate(Date::dateWithTimeIntervalSince1970(3));
  ByteBuffer d;
  none->appendToData(d);
  with->appendToData(d);
  Golden g;
  g.u16(1).i64(2000).str("").str("").str("").u8(2).u8(0);
  g.u16(2).i64(3000).str("id").str("msg").str("E: why").u8(1).u8(1).be(2, 4).raw({0xAA, 0xBB});
  EXPECT_EQ(hex(d), hex(g.b));
}

}  // namespace
}  // namespace cb
