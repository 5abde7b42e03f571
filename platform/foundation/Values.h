// Immutable-by-convention value objects: strings, numbers, data, dates, null
// and boxed geometry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileReader.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

// UTF-8 text. Lengths and indices that count characters use UTF-16 units, as
// the game's text rules do.
class String : public Object {
  CB_OBJECT(String)
 public:
  static String* string(std::string_view s = {});
  static String* stringWithFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  static String* stringWithUTF16(const std::u16string& s);

  const std::string& str() const { return value_; }
  const char* UTF8String() const { return value_.c_str(); }
  size_t length() const;  // UTF-16 units
  std::u16string utf16() const { return toUTF16(value_); }
  char16_t characterAtIndex(size_t i) const;
  String* substringWithRange(size_t location, size_t length) const;  // UTF-16 range, clamped

  bool isEqualToString(std::string_view s) const { return value_ == s; }
  bool hasPrefix(std::string_view p) const;
  bool hasSuffix(std::string_view s) const;
  int intValue() const;
  float floatValue() const;
  double doubleValue() const;
  bool boolValue() const;  // "Y", "y", "T", "t" or a non-zero number

  std::string description() const override { return value_; }
  bool isEqual(const Object* other) const override;
  size_t hash() const override;
  [[nodiscard]] Object* copy() const override;

  static std::u16string toUTF16(std::string_view utf8);
  static std::string fromUTF16(std::u16string_view utf16);

  void setValue(std::string v) { value_ = std::move(v); }

 private:
  std::string value_;
};

// A boxed number: boolean, signed or unsigned integer, or real.
class Number : public Object {
  CB_OBJECT(Number)
 public:
  enum class Kind { Bool, Int, UInt, Real };

  static Number* numberWithBool(bool v);
  static Number* numberWithInt(int64_t v);
  static Number* numberWithUnsigned(uint64_t v);
  static Number* numberWithFloat(float v);
  static Number* numberWithDouble(double v);

  Kind kind() const { return kind_; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isReal() const { return kind_ == Kind::Real; }
  bool isFloat() const { return isFloat_; }  // a real that came from a float

  bool boolValue() const;
  int intValue() const { return static_cast<int>(longLongValue()); }
  unsigned unsignedIntValue() const { return static_cast<unsigned>(unsignedLongLongValue()); }
  int64_t longLongValue() const;
  uint64_t unsignedLongLongValue() const;
  float floatValue() const { return static_cast<float>(doubleValue()); }
  double doubleValue() const;

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override;
  [[nodiscard]] Object* copy() const override { return const_cast<Number*>(this)->retain(); }
  int compare(const Number* other) const;  // -1, 0, 1

 private:
  Kind kind_ = Kind::Int;
  bool isFloat_ = false;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double d_ = 0;
};

class Data : public Object {
  CB_OBJECT(Data)
 public:
  static Data* data();
  static Data* dataWithBytes(const void* bytes, size_t length);
  static Data* dataWithVector(std::vector<uint8_t> bytes);
  // nullptr when the file cannot be read.
  // nullptr unless a regular file of at most maxBytes.
  static Data* dataWithContentsOfFile(const std::string& path, size_t maxBytes = kMaxReadFileSize);

  const uint8_t* bytes() const { return bytes_.data(); }
  size_t length() const { return bytes_.size(); }
  const std::vector<uint8_t>& vec() const { return bytes_; }
  std::vector<uint8_t>& mutableVec() { return bytes_; }
  void appendBytes(const void* bytes, size_t length);
  // Writes through a temporary file and a rename when atomically is set.
  bool writeToFile(const std::string& path, bool atomically) const;

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override;
  [[nodiscard]] Object* copy() const override;

 private:
  std::vector<uint8_t> bytes_;
};

// A moment in time, held as seconds since 2001-01-01 00:00:00 UTC.
class Date : public Object {
  CB_OBJECT(Date)
 public:
  static constexpr double kTimeIntervalSince1970 = 978307200.0;

  static Date* date();  // now, from WallClock::current()
  static Date* dateWithTimeIntervalSinceReferenceDate(double seconds);
  static Date* dateWithTimeIntervalSince1970(double seconds);

  double timeIntervalSinceReferenceDate() const { return t_; }
  double timeIntervalSince1970() const { return t_ + kTimeIntervalSince1970; }
  double timeIntervalSinceDate(const Date* other) const { return t_ - other->t_; }
  double timeIntervalSinceNow() const;

  // "YYYY-MM-DD hh:mm:ss +0000"; kInvalidDescription outside the years 1 to 9999.
  std::string description() const override;
  static constexpr const char* kInvalidDescription = "(invalid date)";
  bool isEqual(const Object* other) const override;
  size_t hash() const override;
  [[nodiscard]] Object* copy() const override { return const_cast<Date*>(this)->retain(); }

 private:
  double t_ = 0;
};

// The one null object, for holes in collections.
class Null : public Object {
  CB_OBJECT(Null)
 public:
  static Null* null();
  std::string description() const override { return "<null>"; }
  [[nodiscard]] Object* copy() const override { return const_cast<Null*>(this)->retain(); }
};

// Boxed geometry.
class Value : public Object {
  CB_OBJECT(Value)
 public:
  enum class Kind { Point, Size, Rect, AffineTransform };
  static Value* valueWithCGPoint(const CGPoint& p);
  static Value* valueWithCGSize(const CGSize& s);
  static Value* valueWithCGRect(const CGRect& r);
  static Value* valueWithCGAffineTransform(const CGAffineTransform& t);

  Kind kind() const { return kind_; }
  CGPoint CGPointValue() const { return rect_.origin; }
  CGSize CGSizeValue() const { return rect_.size; }
  CGRect CGRectValue() const { return rect_; }
  CGAffineTransform CGAffineTransformValue() const { return transform_; }

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override;
  [[nodiscard]] Object* copy() const override { return const_cast<Value*>(this)->retain(); }

 private:
  static Value* make(Kind k, const CGRect& r, const CGAffineTransform& t);
  Kind kind_ = Kind::Point;
  CGRect rect_;
  CGAffineTransform transform_;
};

}  // namespace cb
