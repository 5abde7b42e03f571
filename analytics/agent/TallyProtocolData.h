// The big-endian field writer of the session report: no padding, no
// alignment; strings as a u16 UTF-8 byte count and the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cb {

class Date;

using ByteBuffer = std::vector<uint8_t>;

class TallyProtocolData {
 public:
  static constexpr size_t kMaxStringLength = 255;  // UTF-16 units

  static void appendBoolean(bool v, ByteBuffer& data);
  static void appendByte(int v, ByteBuffer& data);
  static void appendUshort(uint16_t v, ByteBuffer& data);
  static void appendInt(int32_t v, ByteBuffer& data);
  static void appendLong(int64_t v, ByteBuffer& data);
  static void appendFloat(float v, ByteBuffer& data);
  static void appendDouble(double v, ByteBuffer& data);
  // Milliseconds since 1970, truncated toward zero; a missing date writes 0.
  static void appendTimestamp(const Date* date, ByteBuffer& data);
  static void appendString(std::string_view utf8, ByteBuffer& data);
  static void appendMissingString(ByteBuffer& data) { appendUshort(0, data); }
  static void appendTinyData(const uint8_t* bytes, size_t length, ByteBuffer& data);
  static void appendShortData(const uint8_t* bytes, size_t length, ByteBuffer& data);
  static void appendLargeData(const uint8_t* bytes, size_t length, ByteBuffer& data);

  // Milliseconds from `from` to `to` (truncated toward zero), 0 when either is missing.
  static int64_t timeIntervalFrom(const Date* from, const Date* to);
  static int64_t millisecondsSince1970(const Date* date);
  // A string of 256 or more UTF-16 units becomes its first 255, never
  // ending in the first half of a surrogate pair.
  static std::string limitStringLength(std::string_view utf8);
};

}  // namespace cb
