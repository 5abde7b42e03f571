/*
 * Implements the value objects: String holds UTF-8 and offers UTF-16 lengths, indexes and
 * conversions, Number is tagged as bool, signed, unsigned or real, and Data, Date, Null and Value
 * wrap bytes, a time, a singleton and geometry. Factories build through createAutoreleased with a
 * fill step, and copy() returns an adopted object detached from its Ref. Each type defines isEqual
 * by dynamic_cast, so objects of different types are never equal, with a hash that follows it.
 */
#include "platform/foundation/Values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <unistd.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/UTF8.h"

namespace cb {

// ---- String ---------------------------------------------------------------

String* String::string(std::string_view s) {
  return createAutoreleased<String>([&](String* o) {
    // The view's bytes are copied into value_, so the source need not outlive the string.
    o->value_.assign(s.data(), s.size());
    return o->init();
  });
}

String* String::stringWithFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  // The first pass only measures; va_copy keeps a second list because this pass consumes the
  // first.
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  // n of 0 or a formatting error leaves an empty string.
  if (n > 0) {
    // One extra byte for the terminator vsnprintf writes, trimmed again below.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return string(out);
}

String* String::stringWithUTF16(const std::u16string& s) { return string(fromUTF16(s)); }

namespace {

// Decodes one code point at `i`, advancing it. Malformed input (a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate or a
// value past U+10FFFF) yields U+FFFD and consumes one byte, so no byte
// sequence can smuggle in a character it does not spell.
uint32_t decodeUTF8(std::string_view in, size_t& i) {
  // cont(k) checks both the bounds and the 10xxxxxx form of byte i + k.
  auto cont = [&](size_t k) { return i + k < in.size() && (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80; };
  unsigned char c = static_cast<unsigned char>(in[i]);
  uint32_t cp;
  size_t len;
  uint32_t min;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c >> 5) == 0x6) {
    len = 2, cp = c & 0x1Fu, min = 0x80;
  } else if ((c >> 4) == 0xE) {
    len = 3, cp = c & 0x0Fu, min = 0x800;
  } else if ((c >> 3) == 0x1E) {
    len = 4, cp = c & 0x07u, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    if (!cont(k)) {
      // Consuming a single byte lets the byte that broke the sequence be decoded on its own next
      // time.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3Fu);
  }
  // Example: C0 80 decodes to 0, below the minimum 0x80, so it yields U+FFFD for C0 and another
  // for the stray 80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

}  // namespace

std::u16string String::toUTF16(std::string_view in) {
  std::u16string out;
  // Each code point yields no more UTF-16 units than its UTF-8 bytes, so the byte count is an
  // upper bound.
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    uint32_t cp = decodeUTF8(in, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Example: U+1F600 leaves 0xF600, giving the pair D83D DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string String::fromUTF16(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    // Only a high surrogate followed by a low one is joined; anything else goes to appendUTF8 as a
    // single unit.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    appendUTF8(out, cp);  // a lone surrogate comes out as U+FFFD
  }
  return out;
}

size_t String::length() const {
  size_t n = 0;
  // Counts UTF-16 units as toUTF16 would produce them: 2 for a supplementary character, 1 for
  // anything else, U+FFFD included.
  for (size_t i = 0; i < value_.size();) n += decodeUTF8(value_, i) >= 0x10000 ? 2 : 1;
  return n;
}

char16_t String::characterAtIndex(size_t i) const {
  // The whole string is converted on each call; an index past the end gives 0.
  std::u16string u = utf16();
  return i < u.size() ? u[i] : 0;
}

String* String::substringWithRange(size_t location, size_t len) const {
  std::u16string u = utf16();
  // A location at or past the end gives an empty string and substr trims `len`; a range that
  // splits a pair leaves a lone surrogate, which fromUTF16 writes as U+FFFD.
  if (location >= u.size()) return string();
  return string(fromUTF16(std::u16string_view(u).substr(location, len)));
}

// compare clamps to the value's length, so a shorter value fails the size test.
bool String::hasPrefix(std::string_view p) const { return value_.compare(0, p.size(), p) == 0 && value_.size() >= p.size(); }
bool String::hasSuffix(std::string_view s) const {
  return value_.size() >= s.size() && value_.compare(value_.size() - s.size(), s.size(), s) == 0;
}
// Saturates like the number's conversions: "4294967295" is no -1.
int String::intValue() const {
  const long long v = std::strtoll(value_.c_str(), nullptr, 10);
  // Example: strtoll gives 4294967295, which is clamped to 2147483647; text with no leading number
  // gives 0.
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
float String::floatValue() const { return std::strtof(value_.c_str(), nullptr); }
double String::doubleValue() const { return std::strtod(value_.c_str(), nullptr); }
bool String::boolValue() const {
  const char* p = value_.c_str();
  while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-' || *p == '0') ++p;
  return *p == 'Y' || *p == 'y' || *p == 'T' || *p == 't' || (*p >= '1' && *p <= '9');
}

bool String::isEqual(const Object* other) const {
  auto* s = dynamic_cast<const String*>(other);
  return s && s->value_ == value_;
}
size_t String::hash() const { return std::hash<std::string>()(value_); }
Object* String::copy() const {
  // Returned with the reference the caller owns, not autoreleased.
  Ref<String> s = adopt(new String());
  s->value_ = value_;
  return s.detach();
}

// ---- Number ---------------------------------------------------------------

namespace {
template <class F>
Number* makeNumber(F&& fill) {
  return createAutoreleased<Number>([&](Number* n) {
    // Filling cannot fail, so creation always reports success.
    fill(n);
    return true;
  });
}
}  // namespace

Number* Number::numberWithBool(bool v) {
  return makeNumber([&](Number* n) { n->kind_ = Kind::Bool, n->i_ = v ? 1 : 0; });
}
Number* Number::numberWithInt(int64_t v) {
  return makeNumber([&](Number* n) { n->kind_ = Kind::Int, n->i_ = v; });
}
Number* Number::numberWithUnsigned(uint64_t v) {
  return makeNumber([&](Number* n) { n->kind_ = Kind::UInt, n->u_ = v; });
}
Number* Number::numberWithFloat(float v) {
  // isFloat_ only changes how many digits description prints.
  return makeNumber([&](Number* n) { n->kind_ = Kind::Real, n->d_ = v, n->isFloat_ = true; });
}
Number* Number::numberWithDouble(double v) {
  return makeNumber([&](Number* n) { n->kind_ = Kind::Real, n->d_ = v; });
}

bool Number::boolValue() const {
  switch (kind_) {
    case Kind::Real: return d_ != 0;
    case Kind::UInt: return u_ != 0;
    default: return i_ != 0;
  }
}
int64_t Number::longLongValue() const {
  switch (kind_) {
    case Kind::Real:
      // NaN and infinities give 0; values past about ±9.2e18 saturate, others truncate toward
      // zero.
      if (!std::isfinite(d_)) return 0;
      if (d_ >= 9.2e18) return INT64_MAX;
      if (d_ <= -9.2e18) return INT64_MIN;
      return static_cast<int64_t>(d_);
    case Kind::UInt: return static_cast<int64_t>(u_);
    default: return i_;
  }
}
uint64_t Number::unsignedLongLongValue() const {
  switch (kind_) {
    case Kind::Real:
      if (!std::isfinite(d_) || d_ <= -9.2e18) return 0;
      if (d_ >= 1.8e19) return UINT64_MAX;
      // A negative value goes through int64_t and wraps: -1.5 becomes -1 and then UINT64_MAX.
      return d_ < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d_)) : static_cast<uint64_t>(d_);
    case Kind::UInt: return u_;
    default: return static_cast<uint64_t>(i_);
  }
}
double Number::doubleValue() const {
  switch (kind_) {
    case Kind::Real: return d_;
    case Kind::UInt: return static_cast<double>(u_);
    default: return static_cast<double>(i_);
  }
}

std::string Number::description() const {
  char buf[64];
  switch (kind_) {
    // 9 digits for a float and 17 for a double print enough digits to read the same value back.
    case Kind::Real: std::snprintf(buf, sizeof buf, isFloat_ ? "%.9g" : "%.17g", d_); break;
    case Kind::UInt: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(u_)); break;
    default: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(i_)); break;
  }
  return buf;
}

int Number::compare(const Number* o) const {
  // Integers compare exactly without going through double: signs first, then magnitudes as
  // unsigned. Example: Int -1 against UInt 5 gives -1 from the sign test; Int 3 against UInt 3
  // gives 0.
  if (kind_ != Kind::Real && o->kind_ != Kind::Real) {
    bool aNeg = kind_ != Kind::UInt && i_ < 0, bNeg = o->kind_ != Kind::UInt && o->i_ < 0;
    if (aNeg != bNeg) return aNeg ? -1 : 1;
    uint64_t a = unsignedLongLongValue(), b = o->unsignedLongLongValue();
    return a < b ? -1 : a > b ? 1 : 0;
  }
  double a = doubleValue(), b = o->doubleValue();
  return a < b ? -1 : a > b ? 1 : 0;
}

bool Number::isEqual(const Object* other) const {
  auto* n = dynamic_cast<const Number*>(other);
  return n && compare(n) == 0;
}

size_t Number::hash() const {
  double d = doubleValue();
  // Integral values hash as int64_t so 3 and 3.0, equal under compare, hash alike.
  if (kind_ != Kind::Real || d == std::floor(d)) return std::hash<int64_t>()(longLongValue());
  return std::hash<double>()(d);
}

// ---- Data -----------------------------------------------------------------

Data* Data::data() { return createAutoreleased<Data>(); }

Data* Data::dataWithBytes(const void* bytes, size_t length) {
  return createAutoreleased<Data>([&](Data* d) {
    d->appendBytes(bytes, length);
    return true;
  });
}

Data* Data::dataWithVector(std::vector<uint8_t> bytes) {
  return createAutoreleased<Data>([&](Data* d) {
    d->bytes_ = std::move(bytes);
    return true;
  });
}

Data* Data::dataWithContentsOfFile(const std::string& path, size_t maxBytes) {
  std::vector<uint8_t> bytes;
  // A failed read gives null rather than empty data.
  if (!readRegularFile(path, &bytes, maxBytes)) return nullptr;
  return dataWithVector(std::move(bytes));
}

void Data::appendBytes(const void* bytes, size_t length) {
  // Zero length returns before `bytes` is used, so it may then be null.
  if (length == 0) return;
  auto* p = static_cast<const uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), p, p + length);
}

bool Data::writeToFile(const std::string& path, bool atomically) const {
  // Each write gets its own temporary file, so two threads saving the same
  // path cannot write into one another's.
  static std::atomic<unsigned long> writeCounter{0};
  // Example: with process id 1234 and counter 0, "a.bin" is written to "a.bin.tmp1234.0" and then
  // renamed over "a.bin".
  std::string target = atomically ? path + ".tmp" + std::to_string(::getpid()) + "." +
                                        std::to_string(writeCounter.fetch_add(1))
                                  : path;
  FILE* f = std::fopen(target.c_str(), "wb");
  if (!f) return false;
  // An empty buffer skips fwrite and still makes the file.
  bool ok = bytes_.empty() || std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  // Each later step runs even after a failure so the file is always closed, while `ok` keeps any
  // earlier failure.
  ok = (std::fflush(f) == 0) && ok;
  // For an atomic write the data reach the disk before the rename makes them visible.
  if (atomically) ok = (::fsync(fileno(f)) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (!atomically) return ok;
  // On any failure the temporary file is removed and the target path is left as it was.
  if (!ok || std::rename(target.c_str(), path.c_str()) != 0) {
    std::remove(target.c_str());
    return false;
  }
  return true;
}

std::string Data::description() const {
  static const char* hex = "0123456789abcdef";
  std::string s = "<";
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // Example: bytes 01 02 03 04 05 print as "<01020304 05>".
    if (i && i % 4 == 0) s += ' ';
    s += hex[bytes_[i] >> 4];
    s += hex[bytes_[i] & 15];
  }
  return s + ">";
}

bool Data::isEqual(const Object* other) const {
  auto* d = dynamic_cast<const Data*>(other);
  return d && d->bytes_ == bytes_;
}
size_t Data::hash() const {
  size_t h = 1469598103934665603ull;
  // Only the first 80 bytes are mixed in, each xored and multiplied; the length is folded in at
  // the end.
  for (size_t i = 0; i < bytes_.size() && i < 80; ++i) h = (h ^ bytes_[i]) * 1099511628211ull;
  return h ^ bytes_.size();
}
Object* Data::copy() const {
  Ref<Data> d = adopt(new Data());
  d->bytes_ = bytes_;
  return d.detach();
}

// ---- Date -----------------------------------------------------------------

Date* Date::date() { return dateWithTimeIntervalSinceReferenceDate(WallClock::current().timeIntervalSinceReferenceDate()); }
Date* Date::dateWithTimeIntervalSinceReferenceDate(double seconds) {
  return createAutoreleased<Date>([&](Date* d) {
    d->t_ = seconds;
    return true;
  });
}
Date* Date::dateWithTimeIntervalSince1970(double seconds) {
  // Moves from the 1970 scale to the reference-date scale by subtracting kTimeIntervalSince1970.
  return dateWithTimeIntervalSinceReferenceDate(seconds - kTimeIntervalSince1970);
}
double Date::timeIntervalSinceNow() const { return t_ - WallClock::current().timeIntervalSinceReferenceDate(); }
std::string Date::description() const {
  // Years 1 to 9999 only: a damaged archive can hold any double, and beyond
  // that range the cast to time_t or the calendar conversion fails.
  constexpr double kFirst = -62135596800.0, kLast = 253402300799.0;  // 0001-01-01, 9999-12-31 23:59:59
  // floor sends fractions down to the earlier second: -0.5 becomes -1, printed as 1969-12-31
  // 23:59:59.
  const double since1970 = std::floor(timeIntervalSince1970());
  struct tm tm {};
  // The negated range test also rejects NaN.
  if (!(since1970 >= kFirst && since1970 <= kLast)) return kInvalidDescription;
  const time_t secs = static_cast<time_t>(since1970);
  if (!gmtime_r(&secs, &tm)) return kInvalidDescription;
  char buf[64];
  // Four-digit years throughout (strftime leaves years before 1000 short).
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
bool Date::isEqual(const Object* other) const {
  auto* d = dynamic_cast<const Date*>(other);
  return d && d->t_ == t_;
}
size_t Date::hash() const { return std::hash<double>()(t_); }

// ---- Null -----------------------------------------------------------------

Null* Null::null() {
  // Immortal: one reference is never given back.
  static Null* instance = new Null();
  return instance;
}

// ---- Value ----------------------------------------------------------------

Value* Value::make(Kind k, const CGRect& r, const CGAffineTransform& t) {
  // Parts a kind does not use stay default-constructed, so isEqual can compare all fields.
  return createAutoreleased<Value>([&](Value* v) {
    v->kind_ = k;
    v->rect_ = r;
    v->transform_ = t;
    return true;
  });
}

// A point is stored as the origin of a rect with zero size, a size as the size of a rect at the
// origin.
Value* Value::valueWithCGPoint(const CGPoint& p) { return make(Kind::Point, {p, {}}, {}); }
Value* Value::valueWithCGSize(const CGSize& s) { return make(Kind::Size, {{}, s}, {}); }
Value* Value::valueWithCGRect(const CGRect& r) { return make(Kind::Rect, r, {}); }
Value* Value::valueWithCGAffineTransform(const CGAffineTransform& t) { return make(Kind::AffineTransform, {}, t); }

std::string Value::description() const {
  switch (kind_) {
    case Kind::Point: return "Point: " + stringFromCGPoint(rect_.origin);
    case Kind::Size: return "Size: " + stringFromCGSize(rect_.size);
    case Kind::Rect: return "Rect: " + stringFromCGRect(rect_);
    default: {
      char buf[160];
      std::snprintf(buf, sizeof buf, "AffineTransform: {{%g, %g, %g, %g}, {%g, %g}}", transform_.a, transform_.b,
                    transform_.c, transform_.d, transform_.tx, transform_.ty);
      return buf;
    }
  }
}
bool Value::isEqual(const Object* other) const {
  auto* v = dynamic_cast<const Value*>(other);
  return v && v->kind_ == kind_ && v->rect_ == rect_ && v->transform_ == transform_;
}
size_t Value::hash() const {
  // Combines origin, width and kind; values equal under isEqual always hash alike.
  return std::hash<float>()(rect_.origin.x) ^ (std::hash<float>()(rect_.origin.y) << 1) ^
         (std::hash<float>()(rect_.size.width) << 2) ^ static_cast<size_t>(kind_);
}

}  // namespace cb
