/*
 * Checks the string encoders and several small helpers: float text, MD5 digests, companion objects
 * kept per key, C string copy and wipe, websafe base64 and the publisher log. The encoder tests
 * build encoders from the factory functions and compare encoded text with decoded bytes in both
 * directions. They also cover decoding failures and alphabets that cannot make an encoder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ads/foundation/ADKStringEncoding.h"
#include "ads/foundation/ADKUtilities.h"

namespace cb {
namespace {

using Factory = ADK_GTMStringEncoding* (*)();

// One table row: the encoder factory, whether padding is on, the plain text and its expected
// encoding.
struct Vector {
  Factory encoding;
  bool pad;
  const char* plain;
  const char* encoded;
};

// RFC 4648 section 10 test vectors, and the same without padding.
const Vector kVectors[] = {
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "", ""},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "f", "Zg=="},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "fo", "Zm8="},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "foo", "Zm9v"},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "foob", "Zm9vYg=="},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "fooba", "Zm9vYmE="},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, true, "foobar", "Zm9vYmFy"},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, false, "fo", "Zm8"},
    {&ADK_GTMStringEncoding::rfc4648Base64StringEncoding, false, "foob", "Zm9vYg"},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "f", "MY======"},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "fo", "MZXQ===="},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "foo", "MZXW6==="},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "foob", "MZXW6YQ="},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "fooba", "MZXW6YTB"},
    {&ADK_GTMStringEncoding::rfc4648Base32StringEncoding, true, "foobar", "MZXW6YTBOI======"},
    {&ADK_GTMStringEncoding::rfc4648Base32HexStringEncoding, true, "f", "CO======"},
    {&ADK_GTMStringEncoding::rfc4648Base32HexStringEncoding, true, "foobar", "CPNMUOJ1E8======"},
    {&ADK_GTMStringEncoding::hexStringEncoding, false, "foobar", "666F6F626172"},
    {&ADK_GTMStringEncoding::binaryStringEncoding, false, "A", "01000001"},
};

TEST(StringEncoding, RFC4648VectorsRoundTrip) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string(v.plain) + " -> " + v.encoded);
    ADK_GTMStringEncoding* e = v.encoding();
    ASSERT_NE(e, nullptr);
    // Padding is set on every row, because rows for the same factory switch between padded and
    // unpadded.
    e->setDoPad(v.pad);
    EXPECT_EQ(e->encodeString(v.plain), v.encoded);
    // Decoding the expected text must give back the plain text, so each row checks both
    // directions.
    EXPECT_EQ(e->stringByDecoding(v.encoded), std::optional<std::string>(v.plain));
  }
}

TEST(StringEncoding, WebsafeAlphabetAndSynonyms) {
  // FB FF BF splits into the 6-bit groups 62, 63, 62, 63, the two characters where the standard
  // and websafe alphabets differ: "+/" against "-_".
  const std::vector<uint8_t> bytes = {0xFB, 0xFF, 0xBF};
  EXPECT_EQ(ADK_GTMStringEncoding::rfc4648Base64StringEncoding()->encode(bytes), "+/+/");
  EXPECT_EQ(ADK_GTMStringEncoding::rfc4648Base64WebsafeStringEncoding()->encode(bytes), "-_-_");
  ADK_GTMStringEncoding* hex = ADK_GTMStringEncoding::hexStringEncoding();
  EXPECT_EQ(hex->encode({0xAB, 0xCD}), "ABCD");
  // Decoding accepts lower case, although encoding always writes upper case.
  EXPECT_EQ(hex->decode("abCD"), (std::vector<uint8_t>{0xAB, 0xCD}));
  ADK_GTMStringEncoding* crock = ADK_GTMStringEncoding::crockfordBase32StringEncoding();
  EXPECT_EQ(crock->decode("o1"), crock->decode("01"));
  EXPECT_EQ(crock->decode("Il"), crock->decode("11"));
  // Base 32 with padding always gives a multiple of 8 characters.
  ADK_GTMStringEncoding* b32 = ADK_GTMStringEncoding::rfc4648Base32StringEncoding();
  // Checks every input length from 1 to 11 bytes.
  for (size_t n = 1; n < 12; ++n) EXPECT_EQ(b32->encode(std::vector<uint8_t>(n, 0x5A)).size() % 8, 0u);
}

TEST(StringEncoding, DecodeFailures) {
  ADK_GTMStringEncoding* b64 = ADK_GTMStringEncoding::rfc4648Base64StringEncoding();
  struct Row {
    const char* text;
    const char* why;
  };
  const Row rows[] = {
      {"Zg=a", "data after padding"},
      {"Zm9v!", "character outside the alphabet"},
      {"Zh", "leftover bits not zero"},
      {"Zm9v\xC3\xA9", "not ASCII"},
  };
  for (const Row& r : rows) EXPECT_EQ(b64->decode(r.text), std::nullopt) << r.why;
  EXPECT_NE(b64->decode("Zg"), std::nullopt);  // same two characters with zero leftover bits
  ADK_GTMStringEncoding* ignoring = ADK_GTMStringEncoding::rfc4648Base64StringEncoding();
  // With space and newline ignored, they may appear anywhere in the input without failing the
  // decode.
  ignoring->ignoreCharacters(" \n");
  EXPECT_EQ(ignoring->stringByDecoding("Zm9v\nYmFy "), std::optional<std::string>("foobar"));
}

TEST(StringEncoding, AlphabetsThatMakeNoEncoding) {
  // "abc" has 3 characters, "abca" repeats a character, "a" is a single character, and the last
  // alphabet is not ASCII; none of them gives an encoder. The four distinct characters of "abcd"
  // give base 4.
  EXPECT_EQ(ADK_GTMStringEncoding::stringEncodingWithString("abc"), nullptr);
  EXPECT_EQ(ADK_GTMStringEncoding::stringEncodingWithString("abca"), nullptr);
  EXPECT_EQ(ADK_GTMStringEncoding::stringEncodingWithString("a"), nullptr);
  EXPECT_EQ(ADK_GTMStringEncoding::stringEncodingWithString("ab\xC3\xA9"), nullptr);
  ADK_GTMStringEncoding* e = ADK_GTMStringEncoding::stringEncodingWithString("abcd");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->description(), "<Base4 StringEncoder: abcd>");
}

TEST(NumberUtilities, FloatTextsAndDigests) {
  struct Row {
    float v;
    const char* text;
  };
  const Row rows[] = {{1.5f, "1.5"}, {2.0f, "2"}, {0.25f, "0.25"}, {0.0f, "0"}, {100.0f, "100"}, {-3.5f, "-3.5"}};
  // Whole numbers lose the decimal point, and trailing zeros are dropped.
  for (const Row& r : rows) EXPECT_EQ(ADKNumberUtilities::stringWithFloat(r.v), r.text);
  // These are the well-known MD5 digests of "" and "abc", written as lowercase hex.
  EXPECT_EQ(ADKNumberUtilities::md5OfString(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ADKNumberUtilities::md5OfString("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(PrivateUtilities, CompanionObjectsAreRetainedAndKeysAreNot) {
  AutoreleasePool pool;
  Ref<Object> key = adopt(new Object());
  Ref<Object> value = adopt(new Object());
  const uint32_t keyCount = key->retainCount();
  ADKPrivateUtilities::setPrivateObject(value, key);
  EXPECT_EQ(ADKPrivateUtilities::privateObjectForKey(key), value.get());
  EXPECT_EQ(key->retainCount(), keyCount);
  // 2 counts the test's Ref plus the store's own retain.
  EXPECT_EQ(value->retainCount(), 2u);
  {
    AutoreleasePool inner;
    ADKPrivateUtilities::removePrivateObjectForKey(key);
    EXPECT_EQ(ADKPrivateUtilities::privateObjectForKey(key), nullptr);
    // Removal autoreleases the value, so the store's retain ends only when the inner pool drains.
    EXPECT_EQ(value->retainCount(), 2u);  // alive until the pool drains
  }
  EXPECT_EQ(value->retainCount(), 1u);
}

TEST(CHelpers, CopyWipeAndWebsafeBase64) {
  int needsFree = 0;
  // A null string gives a null copy.
  EXPECT_EQ(ADKCFStringCopyUTF8(nullptr, &needsFree), nullptr);
  char* copy = ADKCFStringCopyUTF8(String::string("h\xC3\xA9llo"), &needsFree);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "h\xC3\xA9llo");
  // needsFree of 1 means the copy must be freed, which ADKWipeAndFreeString does; it also accepts
  // null.
  EXPECT_EQ(needsFree, 1);
  ADKWipeAndFreeString(copy);
  ADKWipeAndFreeString(nullptr);
  const uint8_t bytes[] = {0xFB, 0xFF};
  // FB FF splits into 62, 63 and 60 (with the last group zero-padded), giving "-_8" in the websafe
  // alphabet with no padding.
  EXPECT_EQ(ADKWebsafeBase64NoPad(bytes, 2)->str(), "-_8");
}

class RecordingChecker : public ADKLogChecker {
 public:
  void message(const std::string& t) override { lines.push_back(t); }
  std::vector<std::string> lines;
};

TEST(Macros, PublisherLogReachesTheChecker) {
  RecordingChecker checker;
  ADKMacros::setLogChecker(&checker);
  ADKMacros::pubLog("hello");
  // After the checker is cleared, "unseen" reaches no checker, so only "hello" is recorded.
  ADKMacros::setLogChecker(nullptr);
  ADKMacros::pubLog("unseen");
  EXPECT_EQ(checker.lines, std::vector<std::string>{"hello"});
}

}  // namespace
}  // namespace cb
