/*
 * Parses JSON text into Dictionary, Array, String, Number and Null objects, and writes such
 * objects back out as JSON. Parsing is recursive descent over the NUL-terminated cursor c_:
 * scanValue dispatches on the first byte to the scanRest helpers. Each failure stores a coded
 * error in the caller's ADKErrorSlot, and outer levels can wrap the inner error as the underlying
 * one. Writing walks the tree through appendValue, which dispatches on runtime type. depth_ serves
 * as the nesting limit while parsing and as the indent level while writing. Since c_ and depth_
 * are instance state, one instance must run only one parse or write at a time.
 */
#include "ads/foundation/ADKTarnJSON.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/UTF8.h"

namespace cb {

namespace {

// NUL is below 32, so reaching the end of input also stops a plain run.
bool isStopByte(unsigned char b) { return b == '"' || b == '\\' || b < 32; }

bool isJSONSpace(char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }

// Appends a run of input bytes; a byte sequence that is not UTF-8 becomes
// U+FFFD, so every parsed string is valid text.
void appendValidUTF8(std::string& out, const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    // The lead byte gives the length: 110xxxxx means 2, 1110xxxx means 3 and 11110xxx means 4. A
    // continuation byte or a byte from 0xF8 up gives 0, which is invalid.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Checking i + len <= n catches a sequence cut off at the end of the run.
    bool ok = len != 0 && i + len <= n;
    uint32_t cp = 0;
    if (ok) {
      cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (size_t k = 1; k < len && ok; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
      static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values past U+10FFFF and
      // surrogate code points.
      if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))) ok = false;
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    } else {
      appendUTF8(out, kReplacementCharacter);
      // Only the bad lead byte is replaced, and the bytes after it are examined afresh.
      i += 1;
    }
  }
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 bytes is truncated. vsnprintf still terminates the buffer.
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Stores a new error in the slot; with `wrap`, the slot's earlier error
// becomes the underlying one.
void setError(ADKErrorSlot slot, long code, const std::string& message, bool wrap = false) {
  // A null slot means the caller wants no error, so nothing is built.
  if (!slot) return;
  Dictionary* info = Dictionary::dictionary();
  info->setObject(String::string(message), kADKLocalizedDescriptionKey);
  if (wrap && *slot) info->setObject(slot->get(), kADKUnderlyingErrorKey);
  *slot = ADKError::errorWithDomain(kTarnJSONErrorDomain, code, info);
}

}  // namespace

// Bools write as true or false rather than 1 or 0, and integers are exact. Reals use the shortest
// round-trip form, narrowed for floats so that 0.1f prints as "0.1". A real 2.0 writes as "2" and
// reads back as an integer Number.
std::string ADKJSONNumberText(const Number* n) {
  switch (n->kind()) {
    case Number::Kind::Bool: return n->boolValue() ? "true" : "false";
    case Number::Kind::Int: return std::to_string(n->longLongValue());
    case Number::Kind::UInt: return std::to_string(n->unsignedLongLongValue());
    case Number::Kind::Real: break;
  }
  double d = n->doubleValue();
  // JSON has no word for these; a bare nan or inf would break the script that reads the text.
  if (!std::isfinite(d)) return "null";
  char buf[64];
  auto r = n->isFloat() ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d))
                        : std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

bool ADK_TarnJSON::init() {
  // A depth limit of 0 disables the nesting check in the parser.
  maxDepth_ = kDefaultMaxDepth;
  humanReadable_ = false;
  sortKeys_ = false;
  return true;
}

// Parsing

void ADK_TarnJSON::skipWhitespace() {
  while (*c_ && isJSONSpace(*c_)) ++c_;
}

bool ADK_TarnJSON::scanIsAtEnd() {
  skipWhitespace();
  return *c_ == '\0';
}

// Error codes used in this file: 12 for nil input, 10 for trailing garbage, 4 for a scalar when
// allowScalar is false. depth_ is reset here because a failed parse returns without undoing its
// increments.
Object* ADK_TarnJSON::objectWithString(const String* text, bool allowScalar, ADKErrorSlot error) {
  if (!text) {
    setError(error, 12, "Input was 'nil'");
    return nullptr;
  }
  depth_ = 0;
  c_ = text->UTF8String();
  Object* o = scanValue(error);
  if (!o) return nullptr;
  if (!scanIsAtEnd()) {
    setError(error, 10, "Garbage after JSON");
    return nullptr;
  }
  if (!allowScalar && !o->isKindOf<Dictionary>() && !o->isKindOf<Array>()) {
    setError(error, 4, "Valid fragment, but not JSON");
    return nullptr;
  }
  return o;
}

Object* ADK_TarnJSON::scanValue(ADKErrorSlot error) {
  skipWhitespace();
  char ch = *c_;
  if (ch == '\0') {
    setError(error, 11, "Unexpected end of string");
    return nullptr;
  }
  // The cursor steps past the first byte so the helpers start after it. Numbers step back again
  // because scanNumber needs the sign or first digit.
  ++c_;
  switch (ch) {
    case '"': return scanRestOfString(error);
    case '{': return scanRestOfDictionary(error);
    case '[': return scanRestOfArray(error);
    case 't': return scanRestOfTrue(error);
    case 'f': return scanRestOfFalse(error);
    case 'n': return scanRestOfNull(error);
    case '+': setError(error, 2, "Leading + disallowed in number"); return nullptr;
    default: break;
  }
  if (ch == '-' || (ch >= '0' && ch <= '9')) {
    --c_;
    return scanNumber(error);
  }
  setError(error, 3, "Unrecognised leading character");
  return nullptr;
}

namespace {
// Compares byte by byte, so a mismatch at the input's NUL ends the check before reading further.
// For example, "tru" fails.
bool scanLiteralRest(const char*& c, const char* rest) {
  size_t n = std::char_traits<char>::length(rest);
  for (size_t i = 0; i < n; ++i)
    if (c[i] != rest[i]) return false;  // stops at the input's NUL too
  c += n;
  return true;
}
}  // namespace

Object* ADK_TarnJSON::scanRestOfTrue(ADKErrorSlot error) {
  if (scanLiteralRest(c_, "rue")) return Number::numberWithBool(true);
  setError(error, 3, "Expected 'true'");
  return nullptr;
}

Object* ADK_TarnJSON::scanRestOfFalse(ADKErrorSlot error) {
  if (scanLiteralRest(c_, "alse")) return Number::numberWithBool(false);
  setError(error, 3, "Expected 'false'");
  return nullptr;
}

Object* ADK_TarnJSON::scanRestOfNull(ADKErrorSlot error) {
  if (scanLiteralRest(c_, "ull")) return Null::null();
  setError(error, 3, "Expected 'null'");
  return nullptr;
}

Object* ADK_TarnJSON::scanRestOfArray(ADKErrorSlot error) {
  const uint32_t limit = maxDepth();
  // With a limit of 2, the third '[' in "[[[]]]" makes depth_ 3, which fails with code 7. Only a
  // successful close lowers depth_.
  if (limit != 0 && ++depth_ > limit) {
    setError(error, 7, "Nested too deep");
    return nullptr;
  }
  Array* array = Array::arrayWithCapacity(8);
  while (*c_) {
    skipWhitespace();
    if (*c_ == ']') {
      ++c_;
      if (limit != 0) --depth_;
      return array;
    }
    Object* v = scanValue(error);
    if (!v) {
      setError(error, 3, "Expected value while parsing array", true);
      return nullptr;
    }
    array->addObject(v);
    skipWhitespace();
    if (*c_ == ',') {
      ++c_;
      skipWhitespace();
      // A comma followed directly by the closing bracket, as in "[1,]", fails with code 9.
      if (*c_ == ']') {
        setError(error, 9, "Trailing comma disallowed in array");
        return nullptr;
      }
    }
  }
  setError(error, 11, "End of input while parsing array");
  return nullptr;
}

Object* ADK_TarnJSON::scanRestOfDictionary(ADKErrorSlot error) {
  const uint32_t limit = maxDepth();
  if (limit != 0 && ++depth_ > limit) {
    setError(error, 7, "Nested too deep");
    return nullptr;
  }
  Dictionary* dict = Dictionary::dictionary();
  for (;;) {
    // Checked at the top of every round, so input that ends inside an object fails with code 11.
    if (*c_ == '\0') {
      setError(error, 11, "End of input while parsing object");
      return nullptr;
    }
    skipWhitespace();
    if (*c_ == '}') {
      ++c_;
      if (limit != 0) --depth_;
      return dict;
    }
    // Keys must be strings, so "{1:2}" fails with code 3.
    if (*c_ != '"') {
      setError(error, 3, "Object key string expected", true);
      return nullptr;
    }
    ++c_;
    String* key = scanRestOfString(error);
    if (!key) return nullptr;
    skipWhitespace();
    if (*c_ != ':') {
      setError(error, 3, "Expected ':' separating key and value");
      return nullptr;
    }
    ++c_;
    Object* v = scanValue(error);
    if (!v) {
      setError(error, 3, "Object value expected for key: " + key->str(), true);
      return nullptr;
    }
    dict->setObject(v, key);
    skipWhitespace();
    if (*c_ == ',') {
      ++c_;
      skipWhitespace();
      if (*c_ == '}') {
        setError(error, 9, "Trailing comma disallowed in object");
        return nullptr;
      }
    }
  }
}

// Called with c_ just past the opening quote. Plain runs go through appendValidUTF8, so malformed
// bytes become U+FFFD.
String* ADK_TarnJSON::scanRestOfString(ADKErrorSlot error) {
  std::string out;
  out.reserve(16);
  for (;;) {
    const char* start = c_;
    while (!isStopByte(static_cast<unsigned char>(*c_))) ++c_;
    appendValidUTF8(out, reinterpret_cast<const unsigned char*>(start), static_cast<size_t>(c_ - start));
    unsigned char stop = static_cast<unsigned char>(*c_);
    if (stop == '"') {
      ++c_;
      return String::string(out);
    }
    // An unterminated string reaches the NUL terminator, which is below 32, so it fails here with
    // code 5 and the message names byte 0x0.
    if (stop < 32) {
      setError(error, 5, format("Unescaped control character '0x%x'", stop));
      return nullptr;
    }
    // A backslash.
    ++c_;
    unsigned char esc = static_cast<unsigned char>(*c_);
    switch (esc) {
      case '"':
      case '\\':
      case '/': out += static_cast<char>(esc); break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u':
        ++c_;
        if (!scanUnicodeChar(out, error)) {
          setError(error, 6, "Broken unicode character", true);
          return nullptr;
        }
        // scanUnicodeChar leaves c_ after the fourth hex digit. Stepping back keeps the shared
        // ++c_ below correct.
        --c_;  // the step below moves past the escape's last byte
        break;
      default: setError(error, 8, format("Illegal escape sequence '0x%x'", esc)); return nullptr;
    }
    ++c_;
    if (*c_ == '\0') {
      setError(error, 11, "Unexpected EOF while parsing string");
      return nullptr;
    }
  }
}

// A NUL among the four characters fails the digit test, so the scan never reads past the end. c_
// only advances on success.
bool ADK_TarnJSON::scanHexQuad(uint32_t* out, ADKErrorSlot error) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    char ch = c_[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else {
      setError(error, 6, "Missing hex digit in quad");
      return false;
    }
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  c_ += 4;
  *out = v;
  return true;
}

bool ADK_TarnJSON::scanUnicodeChar(std::string& out, ADKErrorSlot error) {
  uint32_t hi = 0;
  if (!scanHexQuad(&hi, error)) {
    setError(error, 6, "Missing hex quad");
    return false;
  }
  if (hi < 0xD800 || hi >= 0xE000) {
    appendUTF8(out, hi);
    return true;
  }
  // A quad from DC00 to DFFF is a low surrogate with no high one before it.
  if (hi >= 0xDC00) {
    setError(error, 6, "Invalid high character in surrogate pair");
    return false;
  }
  uint32_t lo = 0;
  if (c_[0] != '\\' || c_[1] != 'u') {
    setError(error, 6, "Missing low character in surrogate pair", true);
    return false;
  }
  c_ += 2;
  if (!scanHexQuad(&lo, error)) {
    setError(error, 6, "Missing low character in surrogate pair", true);
    return false;
  }
  if (lo < 0xDC00 || lo >= 0xE000) {
    setError(error, 6, "Invalid low surrogate char");
    return false;
  }
  appendUTF8(out, (hi - 0xD800) * 0x400 + (lo - 0xDC00) + 0x10000);
  return true;
}

// The grammar is checked by hand before conversion, because strtod would also accept forms such as
// hex, "inf" or a leading '+'.
Object* ADK_TarnJSON::scanNumber(ADKErrorSlot error) {
  const char* start = c_;
  bool integral = true;
  if (*c_ == '-') ++c_;
  // "0" and "-0" pass, while "012" fails with code 2.
  if (*c_ == '0') {
    ++c_;
    if (*c_ >= '0' && *c_ <= '9') {
      setError(error, 2, "Leading 0 disallowed in number");
      return nullptr;
    }
  } else {
    if (!(*c_ >= '0' && *c_ <= '9')) {
      setError(error, 2, "No digits after initial minus");
      return nullptr;
    }
    while (*c_ >= '0' && *c_ <= '9') ++c_;
  }
  if (*c_ == '.') {
    integral = false;
    ++c_;
    if (!(*c_ >= '0' && *c_ <= '9')) {
      setError(error, 2, "No digits after decimal point");
      return nullptr;
    }
    while (*c_ >= '0' && *c_ <= '9') ++c_;
  }
  if (*c_ == 'e' || *c_ == 'E') {
    integral = false;
    ++c_;
    if (*c_ == '+' || *c_ == '-') ++c_;
    if (!(*c_ >= '0' && *c_ <= '9')) {
      setError(error, 2, "No digits after exponent");
      return nullptr;
    }
    while (*c_ >= '0' && *c_ <= '9') ++c_;
  }
  std::string text(start, c_);
  if (integral) {
    long long v = 0;
    // from_chars fails on overflow, so "9223372036854775808" falls through and becomes a real.
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // "-0" stays a real, so that it writes back as itself.
    if (r.ec == std::errc() && r.ptr == text.data() + text.size() && !(v == 0 && text[0] == '-'))
      return Number::numberWithInt(v);
  }
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // Overflowing reals such as "1e400" become infinity and fail with code 2.
  if (!end || *end || !std::isfinite(d)) {
    setError(error, 2, "Failed creating decimal instance");
    return nullptr;
  }
  return Number::numberWithDouble(d);
}

// Writing

String* ADK_TarnJSON::stringWithObject(const Object* value, bool allowScalar, ADKErrorSlot error) {
  // depth_ is reset here because a failed write returns without restoring it.
  depth_ = 0;
  if (!allowScalar && !(value && (value->isKindOf<Dictionary>() || value->isKindOf<Array>()))) {
    setError(error, 4, "Not valid type for JSON");
    return nullptr;
  }
  std::string out;
  out.reserve(128);
  if (!appendValue(value, out, error)) return nullptr;
  return String::string(out);
}

// Two spaces per level of nesting.
void ADK_TarnJSON::indent(std::string& out) {
  out += '\n';
  out.append(2 * static_cast<size_t>(depth_), ' ');
}

bool ADK_TarnJSON::appendValue(const Object* value, std::string& out, ADKErrorSlot error) {
  if (auto* d = dynamic_cast<const Dictionary*>(value)) return appendDictionary(d, out, error);
  if (auto* a = dynamic_cast<const Array*>(value)) return appendArray(a, out, error);
  if (auto* s = dynamic_cast<const String*>(value)) {
    appendString(s->str(), out);
    return true;
  }
  if (auto* n = dynamic_cast<const Number*>(value)) {
    out += ADKJSONNumberText(n);
    return true;
  }
  if (dynamic_cast<const Null*>(value)) {
    out += "null";
    return true;
  }
  // A null pointer fails every cast above and ends here with code 1. Null objects were already
  // written as null.
  if (!value) {
    setError(error, 1, "JSON serialisation not supported for (null)");
    return false;
  }
  // Any other object is written as the text of its description.
  appendString(value->description(), out);
  return true;
}

// A comma goes before every element except the first. In human-readable mode each element sits on
// its own line one level deeper, and the closing bracket returns to the parent's level; an empty
// array stays "[]".
bool ADK_TarnJSON::appendArray(const Array* array, std::string& out, ADKErrorSlot error) {
  out += '[';
  ++depth_;
  bool first = true;
  const bool human = humanReadable();
  for (const auto& item : *array) {
    if (!first) out += ',';
    first = false;
    if (human) indent(out);
    if (!appendValue(item.get(), out, error)) return false;
  }
  --depth_;
  if (human && array->count() > 0) indent(out);
  out += ']';
  return true;
}

bool ADK_TarnJSON::appendDictionary(const Dictionary* dict, std::string& out, ADKErrorSlot error) {
  out += '{';
  ++depth_;
  std::vector<Object*> keys;
  // The keys are copied out so they can be sorted without touching the dictionary.
  for (const auto& e : *dict) keys.push_back(e.key.get());
  if (sortKeys()) {
    // String keys compare by bytes, and any other pair compares by description. Non-string keys
    // then fail with code 1 in the loop below.
    std::stable_sort(keys.begin(), keys.end(), [](Object* a, Object* b) {
      auto* sa = dynamic_cast<String*>(a);
      auto* sb = dynamic_cast<String*>(b);
      if (sa && sb) return sa->str() < sb->str();
      return a->description() < b->description();
    });
  }
  const bool human = humanReadable();
  bool first = true;
  for (Object* key : keys) {
    if (!first) out += ',';
    first = false;
    if (human) indent(out);
    auto* skey = dynamic_cast<String*>(key);
    if (!skey) {
      setError(error, 1, "JSON object key must be string");
      return false;
    }
    appendString(skey->str(), out);
    out += human ? " : " : ":";
    if (!appendValue(dict->objectForKey(key), out, error)) {
      // This message replaces the inner error rather than wrapping it.
      setError(error, 1, "Unsupported value for key " + skey->str() + " in object");
      return false;
    }
  }
  --depth_;
  if (human && dict->count() > 0) indent(out);
  out += '}';
  return true;
}

void ADK_TarnJSON::appendString(const std::string& s, std::string& out) {
  out += '"';
  // Fast path: a string with no byte needing an escape is copied whole. Bytes from 0x80 up stay
  // raw UTF-8, and '/' is never escaped.
  bool plain = std::none_of(s.begin(), s.end(), [](char ch) {
    auto b = static_cast<unsigned char>(ch);
    return b < 32 || b == '"' || b == '\\';
  });
  if (plain) {
    out += s;
  } else {
    for (char ch : s) {
      auto b = static_cast<unsigned char>(ch);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 8: out += "\\b"; break;
        case 9: out += "\\t"; break;
        case 10: out += "\\n"; break;
        case 12: out += "\\f"; break;
        case 13: out += "\\r"; break;
        default:
          if (b < 32) out += format("\\u%04x", b);
          else out += ch;
      }
    }
  }
  out += '"';
}

}  // namespace cb
