/*
 * Tests the AES-256 helpers, the rules that turn a password into a key, the digests and the UUIDs.
 * Encryption is compared with fixed answers and with round trips, and decryption must refuse input
 * that is not whole blocks or that uses a wrong key. The Data wrappers must behave the same way on
 * Data objects. Digests are compared with fixed hex strings, and UUIDs with the textual form of
 * random UUIDs.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/foundation/Values.h"
#include "platform/services/Crypto.h"

namespace cb::crypto {
namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Encrypts with a key built from the password under the given rule and returns the result as hex.
// If encryption yields nothing it returns "refused", so a failure shows up in the comparison.
std::string encryptHex(std::string_view plain, std::string_view password,
                       PasswordKeyRule rule = PasswordKeyRule::FirstBytes) {
  auto out = aes256Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                           keyFromPassword(password, rule));
  return out ? hex(out->data(), out->size()) : "refused";
}

// The answer lengths follow from whole-block padding: empty text gives 32 hex digits (one block),
// and 16 bytes give 64 (two blocks).
TEST(Crypto, KnownAnswers) {
  struct Case {
    const char* plain;
    const char* password;
    const char* cipher;
  } cases[] = {
      {"", "PlumWickerHatch", "9b76fff58128e3f0ab820e74f991a7e8"},
      {"0123456789ABCDEF", "PlumWickerHatch",
       "fff4355a0ca909115f0d9d3e9f9d3142301997830b4caac541f6a2cbd72d7a6a"},
  };
  for (const auto& c : cases) EXPECT_EQ(encryptHex(c.plain, c.password), c.cipher) << c.plain;
}

TEST(Crypto, LengthIsRoundedUpToWholeBlocks) {
  // The size is n / 16 + 1 blocks: 0 and 15 give 16 bytes, 16, 17 and 31 give 32, and 32 gives 48.
  // So an input of whole blocks still gains a full block.
  for (size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u}) {
    std::string plain(n, 'x');
    auto out = aes256Encrypt(reinterpret_cast<const uint8_t*>(plain.data()), n, keyFromPassword("k"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), (n / 16 + 1) * 16) << n;
    auto back = aes256Decrypt(out->data(), out->size(), keyFromPassword("k"));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::string(back->begin(), back->end()), plain);
  }
}

TEST(Crypto, DecryptionRefusesWhatIsNotACipherText) {
  auto key = keyFromPassword("PlumWickerHatch");
  // Eleven bytes encrypt to one 16-byte block. The 15-, 17- and 8-byte inputs are not whole blocks
  // and must be refused, as must no input at all.
  Bytes good = *aes256Encrypt(bytesOf("a save file").data(), 11, key);
  Bytes cut(good.begin(), good.end() - 1);
  Bytes longer = good;
  longer.push_back(0);
  EXPECT_FALSE(aes256Decrypt(nullptr, 0, key));
  EXPECT_FALSE(aes256Decrypt(cut.data(), cut.size(), key));
  EXPECT_FALSE(aes256Decrypt(longer.data(), longer.size(), key));
  EXPECT_FALSE(aes256Decrypt(good.data(), 8, key));
  // A wrong key almost always breaks the padding; 16 distinct keys in a row
  // would pass it by chance with odds of about 2^-120.
  int accepted = 0;
  for (int i = 0; i < 16; ++i)
    accepted += aes256Decrypt(good.data(), good.size(), keyFromPassword("wrong" + std::to_string(i))).has_value();
  EXPECT_LT(accepted, 16);
}

TEST(Crypto, LongPasswordRules) {
  std::string id = "01234567-89AB-CDEF-0123-456789ABCDEF";  // 36 bytes: does not fit
  // FirstBytes keeps the first 32 of the 36 bytes, while AllZero gives the default-constructed
  // AESKey.
  AESKey first = keyFromPassword(id, PasswordKeyRule::FirstBytes);
  AESKey zero = keyFromPassword(id, PasswordKeyRule::AllZero);
  EXPECT_EQ(std::string(first.begin(), first.end()), id.substr(0, 32));
  EXPECT_EQ(zero, AESKey{});
  // 32 bytes still fit with their terminator; both rules agree.
  std::string fits(32, 'p');
  EXPECT_EQ(keyFromPassword(fits, PasswordKeyRule::AllZero), keyFromPassword(fits, PasswordKeyRule::FirstBytes));
  AESKey fitsKey = keyFromPassword(fits);
  EXPECT_EQ(std::string(fitsKey.begin(), fitsKey.end()), fits);
  // A short password is padded with zeros.
  AESKey shortKey = keyFromPassword("ab");
  EXPECT_EQ(shortKey[0], 'a');
  EXPECT_EQ(shortKey[2], 0);
}

TEST(Crypto, DataObjects) {
  Data* plain = Data::dataWithBytes("hello", 5);
  // Five bytes pad to one 16-byte block.
  Data* cipher = AES256EncryptWithKey(plain, "pw");
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->length(), 16u);
  Data* back = AES256DecryptWithKey(cipher, "pw");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isEqual(plain));
  // An empty Data and a null pointer both decrypt to nullptr.
  EXPECT_EQ(AES256DecryptWithKey(Data::data(), "pw"), nullptr);
  EXPECT_EQ(AES256DecryptWithKey(nullptr, "pw"), nullptr);
}

TEST(Crypto, Digests) {
  // Digests of "abc" and of empty input, compared as lowercase hex.
  EXPECT_EQ(hex(sha1("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(md5("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(md5("", 0)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Crypto, UUIDsAreNewEachTimeInTheStandardForm) {
  std::string a = newUUIDString(), b = newUUIDString();
  EXPECT_NE(a, b);
  // Uppercase hex in 8-4-4-4-12 groups, with the version digit 4 and the variant digit one of 8,
  // 9, A or B, as random UUIDs have.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}"))) << a;
}

}  // namespace
}  // namespace cb::crypto
