/*
 * Builds table-driven codecs in which each text character carries shift_ bits. initWithString maps
 * each index to its alphabet character in charMap_, and back again in a 128-entry table whose
 * other slots mark unknown, padding or ignored characters. The preset factories call make(), which
 * builds a codec from an alphabet and then adds case synonyms and '=' padding. encode packs bytes
 * into a bit buffer, emits one character per shift_ bits and pads to whole groups. decode runs the
 * table in reverse. Synonyms, ignored characters and the padding char must be set after
 * initWithString, because it resets the whole table.
 */
#include "ads/foundation/ADKStringEncoding.h"

#include <cassert>
#include <cstdio>
#include <numeric>

namespace cb {

namespace {
// The markers are negative so they can never collide with a real alphabet index, which runs from 0
// to 127.
constexpr int32_t kUnknown = -1;
constexpr int32_t kPadding = -2;
constexpr int32_t kIgnore = -3;

// Returns nullptr when the alphabet is rejected. The padding char is registered in the decode
// table before padding is switched on for encoding.
ADK_GTMStringEncoding* make(const char* alphabet, const char* synonyms, bool pad) {
  ADK_GTMStringEncoding* e = ADK_GTMStringEncoding::stringEncodingWithString(alphabet);
  if (!e) return nullptr;
  if (synonyms) e->addDecodeSynonyms(synonyms);
  if (pad) {
    e->setPaddingChar('=');
    e->setDoPad(true);
  }
  return e;
}
}  // namespace

ADK_GTMStringEncoding* ADK_GTMStringEncoding::binaryStringEncoding() { return make("01", nullptr, false); }
ADK_GTMStringEncoding* ADK_GTMStringEncoding::hexStringEncoding() {
  // Each uppercase letter is already mapped, so it becomes the current value and the lowercase
  // letter after it inherits that value. Decode therefore accepts either case, while encode always
  // emits uppercase.
  return make("0123456789ABCDEF", "AaBbCcDdEeFf", false);
}
ADK_GTMStringEncoding* ADK_GTMStringEncoding::rfc4648Base32StringEncoding() {
  return make("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", nullptr, true);
}
ADK_GTMStringEncoding* ADK_GTMStringEncoding::rfc4648Base32HexStringEncoding() {
  return make("0123456789ABCDEFGHIJKLMNOPQRSTUV", nullptr, true);
}
ADK_GTMStringEncoding* ADK_GTMStringEncoding::crockfordBase32StringEncoding() {
  // The synonym string makes o and O decode as 0, and i, I, l and L decode as 1. Each remaining
  // pair maps the lowercase letter onto its uppercase form.
  return make("0123456789ABCDEFGHJKMNPQRSTVWXYZ", "0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz", false);
}
ADK_GTMStringEncoding* ADK_GTMStringEncoding::rfc4648Base64StringEncoding() {
  return make("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", nullptr, true);
}
ADK_GTMStringEncoding* ADK_GTMStringEncoding::rfc4648Base64WebsafeStringEncoding() {
  return make("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", nullptr, true);
}

ADK_GTMStringEncoding* ADK_GTMStringEncoding::stringEncodingWithString(const std::string& alphabet) {
  return createAutoreleased<ADK_GTMStringEncoding>(
      [&](ADK_GTMStringEncoding* e) { return e->initWithString(alphabet); });
}

bool ADK_GTMStringEncoding::initWithString(const std::string& alphabet) {
  const size_t n = alphabet.size();
  // n & (n - 1) clears the lowest set bit, so it is zero only for powers of two: 32 & 31 = 0, but
  // 36 & 35 = 32. The limit of 128 keeps shift_ at or below 7 and keeps every character inside the
  // ASCII table.
  if (n < 2 || n > 128 || (n & (n - 1)) != 0) return false;
  for (int32_t& v : reverseCharMap_) v = kUnknown;
  for (size_t i = 0; i < n; ++i) {
    auto ch = static_cast<unsigned char>(alphabet[i]);
    // A character that is already mapped means the alphabet repeats, and the alphabet is rejected.
    if (ch >= 128 || reverseCharMap_[ch] != kUnknown) return false;
    reverseCharMap_[ch] = static_cast<int32_t>(i);
  }
  charMap_ = alphabet;
  shift_ = 0;
  while ((size_t(1) << shift_) < n) ++shift_;
  mask_ = (1 << shift_) - 1;
  // padLen_ is the number of characters in the smallest group that holds whole bytes. Base64:
  // lcm(8,6)/6 = 4. Base32: 40/5 = 8. Hex: 8/4 = 2.
  padLen_ = std::lcm(8, shift_) / shift_;
  return true;
}

// A mapped character sets the current value, and the unmapped characters after it take that value.
// Characters before the first mapped one stay unknown, and padding or ignored entries are left
// untouched.
void ADK_GTMStringEncoding::addDecodeSynonyms(const std::string& synonyms) {
  int32_t current = kUnknown;
  for (char c : synonyms) {
    auto ch = static_cast<unsigned char>(c);
    if (ch >= 128) continue;
    if (reverseCharMap_[ch] >= 0) current = reverseCharMap_[ch];
    else if (reverseCharMap_[ch] == kUnknown) reverseCharMap_[ch] = current;
  }
}

void ADK_GTMStringEncoding::ignoreCharacters(const std::string& chars) {
  for (char c : chars) {
    auto ch = static_cast<unsigned char>(c);
    if (ch >= 128) continue;
    assert(reverseCharMap_[ch] == kUnknown && "Character already mapped");
    reverseCharMap_[ch] = kIgnore;
  }
}

void ADK_GTMStringEncoding::setPaddingChar(char c) {
  paddingChar_ = c;
  auto ch = static_cast<unsigned char>(c);
  // Marking the padding char in the decode table overwrites whatever mapping that character had.
  if (ch < 128) reverseCharMap_[ch] = kPadding;
}

std::string ADK_GTMStringEncoding::encode(const std::vector<uint8_t>& data) const {
  if (data.empty()) return "";
  const size_t n = data.size();
  // The length is ceil(8n/shift_), rounded up to a multiple of padLen_ when padding. One byte in
  // base64 gives ceil(8/6) = 2, which pads to 4.
  size_t length = (8 * n + static_cast<size_t>(shift_) - 1) / static_cast<size_t>(shift_);
  if (doPad_) length = (length + static_cast<size_t>(padLen_) - 1) / padLen_ * padLen_;
  std::string out;
  out.reserve(length);
  uint32_t buffer = data[0];
  int bitsLeft = 8;
  size_t next = 1;
  while (bitsLeft > 0 || next < n) {
    // When fewer than shift_ bits remain, the loop pulls in the next byte. Once input is
    // exhausted, it shifts zeros in instead. Example: 0xFF in base64 emits 63 ('/'), then 2 bits
    // are left, and those are zero-filled to 48 ('w'), giving "/w==".
    if (bitsLeft < shift_) {
      if (next < n) {
        buffer = (buffer << 8) | data[next++];
        bitsLeft += 8;
      } else {
        int pad = shift_ - bitsLeft;
        buffer <<= pad;
        bitsLeft += pad;
      }
    }
    int idx = static_cast<int>((buffer >> (bitsLeft - shift_)) & static_cast<uint32_t>(mask_));
    bitsLeft -= shift_;
    out += charMap_[static_cast<size_t>(idx)];
  }
  if (doPad_)
    while (out.size() < length) out += paddingChar_;
  return out;
}

std::optional<std::vector<uint8_t>> ADK_GTMStringEncoding::decode(const std::string& text) const {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 128) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() * static_cast<size_t>(shift_) / 8);
  uint32_t buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    // Ignored characters are skipped and unknown ones fail. After a padding character, any further
    // data character fails; the number of padding characters is not checked.
    int32_t v = reverseCharMap_[static_cast<unsigned char>(c)];
    if (v == kIgnore) continue;
    if (v == kUnknown) return std::nullopt;
    if (v == kPadding) {
      padding = true;
      continue;
    }
    if (padding) return std::nullopt;
    buffer = (buffer << shift_) | static_cast<uint32_t>(v);
    bits += shift_;
    if (bits >= 8) {
      out.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
    // When bits is 0 the mask is 0, which clears the buffer entirely.
    buffer &= (1u << bits) - 1;  // keep only the bits not yet emitted
  }
  // The leftover bits must be zero. In "/w==" the 4 spare bits of 'w' are 0, so it decodes to
  // 0xFF. In "/x" a 1 is left over, so it fails.
  if (buffer & ((1u << bits) - 1)) return std::nullopt;
  return out;
}

std::optional<std::string> ADK_GTMStringEncoding::stringByDecoding(const std::string& text) const {
  auto bytes = decode(text);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string ADK_GTMStringEncoding::description() const {
  char buf[32];
  // 1 << shift_ recovers the base, for example 64 when shift_ is 6.
  std::snprintf(buf, sizeof buf, "<Base%d StringEncoder: ", 1 << shift_);
  return buf + charMap_ + ">";
}

}  // namespace cb
