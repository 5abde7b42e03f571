/*
 * Decodes a session report strictly. decodeReport walks one Reader over every byte except the last
 * four, reading the header, identifiers, device properties, push token and launch options. It then
 * hands the same Reader to readSession for each session, and readSession hands it to readError for
 * each error, so every field comes off one cursor in wire order. Each read names its field, and
 * any short, malformed or unknown input throws a runtime_error carrying that name, which
 * decodeReport turns into false and a message. The big-endian CRC-32 is compared only after the
 * fields end exactly at the checksum.
 */
#include "tests/support/ReportDecoder.h"

#include <cstring>
#include <stdexcept>

namespace cb::test {

namespace {

// Cursor over a fixed byte range; every read checks the remaining length first and advances pos_
// only on success, otherwise throwing with the field's name.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}

  // Assembles width bytes most significant first: bytes 01 02 with width 2 give 0x0102, 258;
  // widths go up to 8, so the value fits.
  uint64_t unsignedBE(size_t width, const char* field) {
    need(width, field);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p_[pos_ + i];
    pos_ += width;
    return v;
  }
  uint8_t u8(const char* f) { return static_cast<uint8_t>(unsignedBE(1, f)); }
  // Reinterprets the byte as two's complement, so 0xFF reads as -1.
  int8_t i8(const char* f) { return static_cast<int8_t>(u8(f)); }
  uint16_t u16(const char* f) { return static_cast<uint16_t>(unsignedBE(2, f)); }
  // Goes through uint32_t so the value is cut to 32 bits before the signed conversion; 0xFFFFFFFE
  // reads as -2.
  int32_t i32(const char* f) { return static_cast<int32_t>(static_cast<uint32_t>(unsignedBE(4, f))); }
  uint32_t u32(const char* f) { return static_cast<uint32_t>(unsignedBE(4, f)); }
  int64_t i64(const char* f) { return static_cast<int64_t>(unsignedBE(8, f)); }
  // A float is its IEEE bit pattern in big-endian order; memcpy moves the bits without a numeric
  // conversion.
  float f32(const char* f) {
    uint32_t bits = u32(f);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  double f64(const char* f) {
    uint64_t bits = unsignedBE(8, f);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  // Boolean bytes are strict: only 0 or 1, anything else makes the report malformed.
  uint8_t flag(const char* f) {
    uint8_t v = u8(f);
    if (v > 1) throw std::runtime_error(std::string(f) + ": boolean byte is not 0 or 1");
    return v;
  }
  std::vector<uint8_t> bytes(size_t n, const char* f) {
    // need() runs before the copy so the iterator range never passes the end of the buffer.
    need(n, f);
    std::vector<uint8_t> out(p_ + pos_, p_ + pos_ + n);
    pos_ += n;
    return out;
  }
  // u16 byte count, then UTF-8 bytes; never more than 255 UTF-16 units.
  std::string str(const char* f) {
    // The prefix counts bytes, while the limit below counts UTF-16 units, so the two can differ.
    uint16_t n = u16(f);
    auto b = bytes(n, f);
    std::string s(b.begin(), b.end());
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      // The lead byte sets the sequence length: 0xxxxxxx one, 110xxxxx two, 1110xxxx three,
      // 11110xxx four; a continuation byte or any other lead gives 0 and is rejected.
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (len == 0 || i + len > s.size()) throw std::runtime_error(std::string(f) + ": not UTF-8");
      // Each byte after the lead must have the form 10xxxxxx.
      for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) throw std::runtime_error(std::string(f) + ": not UTF-8");
      // 0xED followed by a byte of 0xA0 or above encodes U+D800 to U+DFFF, a lone surrogate half.
      if (len == 3 && c == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0x20))
        throw std::runtime_error(std::string(f) + ": encodes half of a surrogate pair");
      // Four-byte characters take two UTF-16 units, so 255 of them (1020 bytes) count as 510 and
      // fail, while 255 three-byte characters pass.
      units += len == 4 ? 2 : 1;
      i += len;
    }
    if (units > 255) throw std::runtime_error(std::string(f) + ": longer than 255 characters");
    return s;
  }
  size_t pos() const { return pos_; }
  size_t left() const { return n_ - pos_; }

 private:
  // pos_ never passes n_, so n_ - pos_ cannot wrap.
  void need(size_t width, const char* field) {
    if (n_ - pos_ < width) throw std::runtime_error(std::string(field) + ": truncated at byte " + std::to_string(pos_));
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

// Fields in wire order; the report bytes are present only when the flag is 1, after a u32 length.
DecodedError readError(Reader& r) {
  DecodedError e;
  e.id = r.u16("error id");
  e.time = r.i64("error time");
  e.errorId = r.str("error identifier");
  e.message = r.str("error message");
  e.exception = r.str("error exception text");
  e.type = r.i8("error type");
  e.reportFlag = r.flag("error report flag");
  if (e.reportFlag) {
    uint32_t n = r.u32("error report length");
    e.report = r.bytes(n, "error report");
  }
  return e;
}

// Reads one session from the shared cursor, so a count or length that is off shows up as a failure
// in a later field or as bytes left before the checksum.
DecodedSession readSession(Reader& r) {
  DecodedSession s;
  s.serializationVersion = r.u16("serialization version");
  s.appVersion = r.str("session application version");
  s.startTime = r.i64("session start");
  s.length = r.i64("session length");
  s.totalPause = r.i64("total pause");
  uint16_t params = r.u16("parameter count");
  for (uint16_t i = 0; i < params; ++i) {
    // The key is read into a local first: in emplace_back(r.str(), r.str()) the two reads may run
    // in either order and swap key and value.
    std::string k = r.str("parameter key");
    s.parameters.emplace_back(k, r.str("parameter value"));
  }
  s.locale = r.str("locale");
  s.timeZone = r.str("time zone");
  s.networkStatus = r.i8("network status");
  s.userID = r.str("user id");
  s.locationFlag = r.flag("location flag");
  s.latitude = r.f64("latitude");
  s.longitude = r.f64("longitude");
  s.accuracy = r.f32("accuracy");
  s.pageViews = r.i32("page views");
  s.reservedA = r.i8("reserved A");
  s.reservedB = r.i8("reserved B");
  s.gender = r.i8("gender");
  // Age is on the wire only after a flag of 1; otherwise the optional stays empty.
  if (r.flag("age flag")) s.age = r.i64("age");
  uint16_t names = r.u16("event-name count");
  for (uint16_t i = 0; i < names; ++i) {
    std::string n = r.str("event name");
    s.eventCounts.emplace_back(n, r.i32("event name count"));
  }
  uint16_t events = r.u16("event count");
  for (uint16_t i = 0; i < events; ++i) {
    DecodedEvent e;
    e.id = r.u16("event id");
    e.name = r.str("event name");
    uint16_t n = r.u16("event parameter count");
    for (uint16_t k = 0; k < n; ++k) {
      std::string key = r.str("event parameter key");
      e.parameters.emplace_back(key, r.str("event parameter value"));
    }
    e.startOffset = r.i64("event start offset");
    e.duration = r.i64("event duration");
    s.events.push_back(std::move(e));
  }
  s.eventLogComplete = r.flag("event log complete");
  s.totalErrors = r.i32("total errors");
  uint16_t errors = r.u16("error count");
  for (uint16_t i = 0; i < errors; ++i) s.errors.push_back(readError(r));
  s.impressions = r.u16("impressions");
  s.appSpotImpressions = r.u16("app-spot impressions");
  return s;
}

}  // namespace

// The first pair with a matching key wins; a missing key and an empty value both give an empty
// string.
std::string DecodedSession::parameter(const std::string& key) const {
  for (auto& [k, v] : parameters)
    if (k == key) return v;
  return "";
}

uint32_t referenceCrc32(const uint8_t* bytes, size_t length) {
  // Same result the loop would give: ~0xFFFFFFFF is 0.
  if (length == 0) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only for a 1 bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// out is written only when the whole report decodes and the checksum matches; error may be null.
bool decodeReport(const std::vector<uint8_t>& bytes, DecodedReport& out, std::string* error) {
  try {
    if (bytes.size() < 4) throw std::runtime_error("shorter than a checksum");
    // The Reader stops four bytes short so no field can swallow the trailing checksum.
    Reader r(bytes.data(), bytes.size() - 4);
    DecodedReport d;
    d.protocolVersion = r.u16("protocol version");
    d.adRequestVersion = r.u16("ad request version");
    d.reserved1 = r.i64("reserved i64");
    d.reserved2 = r.u16("reserved u16");
    d.platform = r.u16("platform");
    d.agentVersion = r.u16("agent version");
    d.reportTime = r.i64("report time");
    d.apiKey = r.str("api key");
    d.appVersion = r.str("application version");
    uint16_t ids = r.u16("identifier count");
    for (uint16_t i = 0; i < ids; ++i) {
      uint16_t type = r.u16("identifier type");
      // Types 6 and 7 carry a length-prefixed string, and type 4 carries raw bytes after a u16
      // length; for any other type the size of what follows is unknown, so decoding stops.
      if (type == 7 || type == 6) {
        std::string s = r.str("identifier");
        d.identifiers.emplace_back(type, std::vector<uint8_t>(s.begin(), s.end()));
      } else if (type == 4) {
        uint16_t n = r.u16("digest length");
        d.identifiers.emplace_back(type, r.bytes(n, "digest"));
      } else {
        throw std::runtime_error("unknown identifier type " + std::to_string(type));
      }
    }
    d.reserved3 = r.i8("reserved byte");
    d.previousReportSent = r.flag("previous report sent");
    d.firstRunTime = r.i64("first-run time");
    d.sessionTime = r.i64("session time");
    uint16_t props = r.u16("property count");
    for (uint16_t i = 0; i < props; ++i) {
      std::string k = r.str("property key");
      d.deviceProperties.emplace_back(k, r.str("property value"));
    }
    d.reserved4 = r.u16("reserved u16 after properties");
    if (r.flag("push token flag")) d.pushToken = r.str("push token");
    uint16_t keys = r.u16("launch-option key count");
    for (uint16_t i = 0; i < keys; ++i) {
      std::string k = r.str("launch-option key");
      uint16_t n = r.u16("launch-option value count");
      std::vector<std::string> values;
      for (uint16_t v = 0; v < n; ++v) values.push_back(r.str("launch-option value"));
      d.launchOptions.emplace_back(k, values);
    }
    uint16_t sessions = r.u16("session count");
    for (uint16_t i = 0; i < sessions; ++i) d.sessions.push_back(readSession(r));
    // Every byte before the checksum must belong to some field.
    if (r.left() != 0) throw std::runtime_error(std::to_string(r.left()) + " bytes left before the checksum");
    const uint8_t* tail = bytes.data() + bytes.size() - 4;
    // The checksum is stored big-endian, like every other field.
    d.checksum = (uint32_t(tail[0]) << 24) | (uint32_t(tail[1]) << 16) | (uint32_t(tail[2]) << 8) | tail[3];
    // The CRC covers every byte before the checksum, the header included.
    uint32_t expected = referenceCrc32(bytes.data(), bytes.size() - 4);
    if (d.checksum != expected) throw std::runtime_error("checksum mismatch");
    out = std::move(d);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace cb::test
