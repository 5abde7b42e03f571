// Encoders for building TMX layer data in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::test {

// Standard base64 with '=' padding: each three bytes become four characters, and a short last
// group pads with one or two '='. For example, the 16 bytes of four GIDs make five full groups
// plus one byte, giving 24 characters that end in "==".
inline std::string base64(const std::vector<uint8_t>& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

// Writes four bytes per GID, lowest byte first, as TMX layer data expects; 0x80000001 becomes 01
// 00 00 80.
inline std::vector<uint8_t> littleEndian(const std::vector<uint32_t>& gids) {
  std::vector<uint8_t> out;
  for (uint32_t g : gids)
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(g >> (8 * k)));
  return out;
}

}  // namespace cb::test
