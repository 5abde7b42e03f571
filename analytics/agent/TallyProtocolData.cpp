/*
 * Appends values to a byte buffer in big-endian order: integers, the raw bits of floats and
 * doubles, booleans as one byte, and dates as signed milliseconds. Strings and blobs go behind a
 * length prefix of one, two or four bytes. Strings are first cut to kMaxStringLength UTF-16 units
 * at a UTF-8 sequence boundary.
 */
#include "analytics/agent/TallyProtocolData.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/Values.h"

namespace cb {

namespace {
template <class T>
void appendBigEndian(T v, ByteBuffer& data) {
  // Shifts from the top byte down: a uint16_t of 0x1234 pushes 0x12, then 0x34.
  for (int shift = (sizeof(T) - 1) * 8; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>(v >> shift));
}

// Truncates toward zero: 1.2345 s gives 1234 and -0.0015 s gives -1; NaN gives 0, and values
// beyond about ±9.2e18 clamp, staying below 2^63, so the cast cannot overflow.
int64_t truncatedMillis(double seconds) {
  double ms = std::trunc(seconds * 1000.0);
  if (std::isnan(ms)) return 0;
  if (ms >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (ms <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(ms);
}

// Length in bytes of the UTF-8 sequence starting with `lead`.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 6) return 2;
  if ((lead >> 4) == 14) return 3;
  if ((lead >> 3) == 30) return 4;
  // A continuation byte or an invalid lead byte counts as a one-byte sequence.
  return 1;
}
}  // namespace

void TallyProtocolData::appendBoolean(bool v, ByteBuffer& data) { data.push_back(v ? 1 : 0); }
void TallyProtocolData::appendByte(int v, ByteBuffer& data) { data.push_back(static_cast<uint8_t>(v & 0xFF)); }
void TallyProtocolData::appendUshort(uint16_t v, ByteBuffer& data) { appendBigEndian<uint16_t>(v, data); }
void TallyProtocolData::appendInt(int32_t v, ByteBuffer& data) { appendBigEndian<uint32_t>(static_cast<uint32_t>(v), data); }
void TallyProtocolData::appendLong(int64_t v, ByteBuffer& data) { appendBigEndian<uint64_t>(static_cast<uint64_t>(v), data); }

void TallyProtocolData::appendFloat(float v, ByteBuffer& data) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  appendBigEndian(bits, data);
}

void TallyProtocolData::appendDouble(double v, ByteBuffer& data) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  appendBigEndian(bits, data);
}

int64_t TallyProtocolData::millisecondsSince1970(const Date* date) {
  return date ? truncatedMillis(date->timeIntervalSince1970()) : 0;
}

void TallyProtocolData::appendTimestamp(const Date* date, ByteBuffer& data) {
  appendLong(millisecondsSince1970(date), data);
}

std::string TallyProtocolData::limitStringLength(std::string_view utf8) {
  // Walk UTF-16 units: a four-byte sequence is a surrogate pair (two units).
  size_t units = 0;
  size_t cut = std::string_view::npos;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = sequenceLength(static_cast<unsigned char>(utf8[i]));
    // A sequence cut short at the end of the input takes only the remaining bytes.
    if (i + len > utf8.size()) len = utf8.size() - i;
    size_t width = len == 4 ? 2 : 1;
    // cut marks the first sequence that would pass the limit. If one unit is left and a four-byte
    // character comes next, the cut falls before it, so no half surrogate pair is kept.
    if (cut == std::string_view::npos && units + width > kMaxStringLength) cut = i;
    units += width;
    i += len;
  }
  if (units <= kMaxStringLength || cut == std::string_view::npos) return std::string(utf8);
  return std::string(utf8.substr(0, cut));
}

void TallyProtocolData::appendString(std::string_view utf8, ByteBuffer& data) {
  std::string s = limitStringLength(utf8);
  // The prefix is the byte length after cutting, not the UTF-16 unit count.
  appendUshort(static_cast<uint16_t>(s.size()), data);
  data.insert(data.end(), s.begin(), s.end());
}

void TallyProtocolData::appendTinyData(const uint8_t* bytes, size_t length, ByteBuffer& data) {
  size_t n = length % 256;
  data.push_back(static_cast<uint8_t>(n));
  data.insert(data.end(), bytes, bytes + n);
}

void TallyProtocolData::appendShortData(const uint8_t* bytes, size_t length, ByteBuffer& data) {
  appendUshort(static_cast<uint16_t>(length), data);
  data.insert(data.end(), bytes, bytes + length);
}

void TallyProtocolData::appendLargeData(const uint8_t* bytes, size_t length, ByteBuffer& data) {
  appendBigEndian<uint32_t>(static_cast<uint32_t>(length), data);
  data.insert(data.end(), bytes, bytes + length);
}

// Returns to minus from in milliseconds, which is negative when to is earlier; a null date on
// either side gives 0.
int64_t TallyProtocolData::timeIntervalFrom(const Date* from, const Date* to) {
  if (!from || !to) return 0;
  return truncatedMillis(to->timeIntervalSinceReferenceDate() - from->timeIntervalSinceReferenceDate());
}

}  // namespace cb
