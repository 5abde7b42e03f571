// Encryption and digests over OpenSSL's libcrypto.
//
// The game's encrypted files are AES-256-CBC with an all-zero vector and
// PKCS#7 padding, cipher text only. The key comes from a password: its UTF-8
// bytes with a terminating zero in a zero-filled 33-byte buffer, of which the
// first 32 bytes are the key. A password of 33 bytes or more does not fit;
// PasswordKeyRule says what such a key is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cb {

class Data;

namespace crypto {

using Bytes = std::vector<uint8_t>;
using AESKey = std::array<uint8_t, 32>;

enum class PasswordKeyRule {
  FirstBytes,  // keep the password's first 32 bytes (what we write)
  AllZero,     // the too-long password leaves the buffer all zero
};

constexpr size_t kAESBlockSize = 16;

AESKey keyFromPassword(std::string_view password, PasswordKeyRule rule = PasswordKeyRule::FirstBytes);

// nullopt when the cipher refuses: for decryption, input that is empty, not a
// whole number of blocks, or whose padding is wrong (a wrong key, mostly).
std::optional<Bytes> aes256Encrypt(const uint8_t* bytes, size_t length, const AESKey& key);
std::optional<Bytes> aes256Decrypt(const uint8_t* bytes, size_t length, const AESKey& key);

// On the foundation's data objects: autoreleased results, nullptr on failure.
Data* AES256EncryptWithKey(const Data* data, std::string_view password,
                           PasswordKeyRule rule = PasswordKeyRule::FirstBytes);
Data* AES256DecryptWithKey(const Data* data, std::string_view password,
                           PasswordKeyRule rule = PasswordKeyRule::FirstBytes);

std::array<uint8_t, 20> sha1(const void* bytes, size_t length);
std::array<uint8_t, 16> md5(const void* bytes, size_t length);
std::string hex(const void* bytes, size_t length);  // lower case
template <size_t N>
std::string hex(const std::array<uint8_t, N>& digest) {
  return hex(digest.data(), N);
}

// A new random identifier in its 36-character text form (upper-case hex,
// 8-4-4-4-12).
std::string newUUIDString();

}  // namespace crypto
}  // namespace cb
