/*
 * Checks the crash log field encoder against hand-worked protobuf wire bytes, the varint packer at
 * both ends of its range, and the signal and signal-code name tables. Each field case is packed
 * twice: once with a null file, which only counts bytes, and once into an OutputFile. Both
 * returned sizes must equal the number of bytes read back from disk. The message case expects only
 * a key and a length, with no body.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "analytics/crash/LogWriter.h"
#include "ltcrash.pb-c.h"
#include "tests/analytics/crash/OutputFile.h"

namespace cb {
namespace {

using Bytes = std::vector<uint8_t>;

// One encoder case. value returns a pointer to the input, which lets one table hold ints, floats,
// strings and a bytes struct.
struct FieldCase {
  const char* name;
  uint64_t field;
  int type;
  std::function<const void*()> value;
  Bytes expected;
};

TEST(FieldEncoder, GoldenBytesAndSizePass) {
  // The inputs are static so the capture-free lambdas in the table can return their addresses.
  static int32_t minusOne = -1, one = 1, minusTwo32 = -2;
  static int64_t minusTwo = -2, big = INT64_MIN;
  static uint64_t fixed = 0x0102030405060708ull, threeHundred = 300;
  static uint32_t u1 = 1;
  static bool yes = true;
  static float oneF = 1.0f;
  static size_t messageLength = 300;
  static const uint8_t raw[] = {0xAA, 0xBB, 0xCC};
  static ltcrash_pb_bytes bytes = {raw, 3};
  // The key byte is field << 3 | wire type, so field 1 varint gives 0x08, field 2 fixed64 gives
  // 0x11, field 1 float gives 0x0D, and field 4 length-delimited gives 0x22. 300 packs as 0xAC
  // 0x02, the low seven bits 0x2C with the continue bit set, then 300 >> 7 = 2. Zig-zag maps -1, 1
  // and -2 to 1, 2 and 3. Field 2^29 shifted by 3 is 2^32, which gives 0x10 in the fifth byte.
  const FieldCase cases[] = {
      {"negative int32 is ten bytes", 1, LTCRASH_PB_INT32, [] { return &minusOne; },
       {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"negative int64", 1, LTCRASH_PB_INT64, [] { return &big; },
       {0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      {"zig-zag -1", 1, LTCRASH_PB_SINT32, [] { return &minusOne; }, {0x08, 0x01}},
      {"zig-zag 1", 1, LTCRASH_PB_SINT32, [] { return &one; }, {0x08, 0x02}},
      {"zig-zag -2 (32)", 1, LTCRASH_PB_SINT32, [] { return &minusTwo32; }, {0x08, 0x03}},
      {"zig-zag -2 (64)", 1, LTCRASH_PB_SINT64, [] { return &minusTwo; }, {0x08, 0x03}},
      {"fixed64 little-endian", 2, LTCRASH_PB_FIXED64, [] { return &fixed; },
       {0x11, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {"float", 1, LTCRASH_PB_FLOAT, [] { return &oneF; }, {0x0D, 0x00, 0x00, 0x80, 0x3F}},
      {"uint64 300", 1, LTCRASH_PB_UINT64, [] { return &threeHundred; }, {0x08, 0xAC, 0x02}},
      {"bool", 3, LTCRASH_PB_BOOL, [] { return &yes; }, {0x18, 0x01}},
      {"string", 3, LTCRASH_PB_STRING, [] { return "ab"; }, {0x1A, 0x02, 'a', 'b'}},
      {"bytes", 4, LTCRASH_PB_BYTES, [] { return &bytes; }, {0x22, 0x03, 0xAA, 0xBB, 0xCC}},
      {"message key and length only", 4, LTCRASH_PB_MESSAGE, [] { return &messageLength; }, {0x22, 0xAC, 0x02}},
      // Keys past 32 bits take the 64-bit varint form.
      {"field 2^28", 1u << 28, LTCRASH_PB_UINT32, [] { return &u1; }, {0x80, 0x80, 0x80, 0x80, 0x08, 0x01}},
      {"field 2^29", 1u << 29, LTCRASH_PB_UINT32, [] { return &u1; }, {0x80, 0x80, 0x80, 0x80, 0x10, 0x01}},
  };
  for (const auto& c : cases) {
    test::OutputFile out;
    // A null file makes this call count bytes without writing, and the test requires that count to
    // match the real output.
    size_t counted = ltcrash_writer_pack_field(nullptr, c.field, c.type, c.value());
    size_t written = ltcrash_writer_pack_field(&out.file, c.field, c.type, c.value());
    // finish flushes and closes the file, so bytes still buffered reach disk before the
    // comparison.
    Bytes got = out.finish();
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(counted, got.size()) << c.name;
    EXPECT_EQ(written, got.size()) << c.name;
  }
}

// UINT64_MAX has 64 set bits. Nine bytes carry 63 of them with the continue bit set, and the tenth
// byte holds the last bit as 0x01. Zero still takes one byte.
TEST(FieldEncoder, VarintOfTheLargestValueIsTenBytes) {
  uint8_t buf[10];
  EXPECT_EQ(ltcrash_varint64_pack(UINT64_MAX, buf), 10u);
  EXPECT_EQ(buf[9], 0x01);
  EXPECT_EQ(ltcrash_varint64_pack(0, buf), 1u);
  EXPECT_EQ(buf[0], 0x00);
}

TEST(FieldEncoder, SignalNamesFromTheTables) {
  EXPECT_STREQ(ltcrash_signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_STREQ(ltcrash_signal_name(SIGABRT), "SIGABRT");  // the first row of a number wins
  // 99 has no row in the table, so the lookup gives null rather than a generic name.
  EXPECT_EQ(ltcrash_signal_name(99), nullptr);
  EXPECT_STREQ(ltcrash_signal_code_name(SIGFPE, FPE_INTDIV), "FPE_INTDIV");
  EXPECT_STREQ(ltcrash_signal_code_name(SIGBUS, BUS_ADRALN), "BUS_ADRALN");
  // Code names are looked up per signal. SI_TKILL is a code that does not belong to one signal,
  // and it still resolves under SIGABRT.
  EXPECT_STREQ(ltcrash_signal_code_name(SIGABRT, SI_TKILL), "SI_TKILL");
  EXPECT_EQ(ltcrash_signal_code_name(SIGSEGV, 77), nullptr);
}

}  // namespace
}  // namespace cb
