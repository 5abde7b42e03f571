/*
 * Wraps libcrypto for the game's AES-256-CBC files, SHA-1 and MD5 digests, and libuuid for
 * identifiers. Encryption and decryption share one routine that differs only in direction. Both
 * the Data-object entry points derive the key from the password first, then pass the raw bytes
 * through.
 */
#include "platform/services/Crypto.h"

#include <openssl/evp.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/foundation/Values.h"

namespace cb::crypto {

namespace {

// The 33-byte size matches the key rule: a password of up to 32 bytes plus its terminating zero.
constexpr size_t kKeyBufferSize = 33;  // 32 key bytes and room for the terminator

std::optional<Bytes> aes256(const uint8_t* bytes, size_t length, const AESKey& key, bool encrypt) {
  // Cipher text must be a whole, nonempty number of 16-byte blocks.
  if (!encrypt && (length == 0 || length % kAESBlockSize != 0)) return std::nullopt;
  // The length must stay within int after two extra blocks are added, since EVP takes int lengths.
  if (length > static_cast<size_t>(INT32_MAX) - 2 * kAESBlockSize) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  static const uint8_t kZeroIV[kAESBlockSize] = {};
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), kZeroIV, encrypt ? 1 : 0) != 1)
    return std::nullopt;
  // Output is sized for one extra padding block. Encrypting 20 bytes gives 32, and encrypting 32
  // bytes gives 48, because a full block of padding is added.
  Bytes out(length + kAESBlockSize);
  int n = 0, tail = 0;
  static const uint8_t kNothing = 0;
  // A real pointer is passed even for empty input, where bytes may be null.
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, length ? bytes : &kNothing, static_cast<int>(length)) != 1)
    return std::nullopt;
  // The final step writes the padding when encrypting and checks and strips it when decrypting.
  // Bad padding fails here.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1) return std::nullopt;
  // The buffer is trimmed to the bytes actually produced.
  out.resize(static_cast<size_t>(n) + static_cast<size_t>(tail));
  return out;
}

}  // namespace

// Example: "abcde" becomes those 5 bytes followed by 27 zeros. A 32-byte password still fits,
// because its terminator lands in byte 32, outside the key. A 40-byte password keeps its first 32
// bytes under FirstBytes, and under AllZero the key is left all zero.
AESKey keyFromPassword(std::string_view password, PasswordKeyRule rule) {
  uint8_t buffer[kKeyBufferSize] = {};
  bool fits = password.size() + 1 <= kKeyBufferSize;
  if (fits || rule == PasswordKeyRule::FirstBytes)
    std::memcpy(buffer, password.data(), std::min(password.size(), kKeyBufferSize - 1));
  AESKey key;
  std::memcpy(key.data(), buffer, key.size());
  return key;
}

std::optional<Bytes> aes256Encrypt(const uint8_t* bytes, size_t length, const AESKey& key) {
  return aes256(bytes, length, key, true);
}

std::optional<Bytes> aes256Decrypt(const uint8_t* bytes, size_t length, const AESKey& key) {
  return aes256(bytes, length, key, false);
}

Data* AES256EncryptWithKey(const Data* data, std::string_view password, PasswordKeyRule rule) {
  if (!data) return nullptr;
  auto out = aes256Encrypt(data->bytes(), data->length(), keyFromPassword(password, rule));
  return out ? Data::dataWithVector(std::move(*out)) : nullptr;
}

Data* AES256DecryptWithKey(const Data* data, std::string_view password, PasswordKeyRule rule) {
  if (!data) return nullptr;
  auto out = aes256Decrypt(data->bytes(), data->length(), keyFromPassword(password, rule));
  return out ? Data::dataWithVector(std::move(*out)) : nullptr;
}

namespace {
template <size_t N>
std::array<uint8_t, N> digest(const EVP_MD* md, const void* bytes, size_t length) {
  std::array<uint8_t, N> out{};
  unsigned int n = 0;
  // The written length is not checked. N must equal the digest's size.
  EVP_Digest(bytes, length, out.data(), &n, md, nullptr);
  return out;
}
}  // namespace

std::array<uint8_t, 20> sha1(const void* bytes, size_t length) { return digest<20>(EVP_sha1(), bytes, length); }
std::array<uint8_t, 16> md5(const void* bytes, size_t length) { return digest<16>(EVP_md5(), bytes, length); }

std::string hex(const void* bytes, size_t length) {
  static const char* kDigits = "0123456789abcdef";
  auto* p = static_cast<const uint8_t*>(bytes);
  std::string s;
  s.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0xA5 becomes "a5".
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::string newUUIDString() {
  uuid_t id;
  uuid_generate_random(id);
  // There is room for the 36 characters plus the terminator that uuid_unparse_upper writes.
  char text[37];
  uuid_unparse_upper(id, text);
  return text;
}

}  // namespace cb::crypto
