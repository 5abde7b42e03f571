// Keyed coding: the interface archivable classes write themselves through
// (encodeWithCoder) and read themselves back from (initWithCoder).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"

namespace cb {

class Coder {
 public:
  virtual ~Coder() = default;

  // ---- writing (an archiver overrides these; a reader ignores them) ----
  virtual void encodeObject(const Object* /*obj*/, std::string_view /*key*/) {}
  virtual void encodeBool(bool /*v*/, std::string_view /*key*/) {}
  virtual void encodeInt32(int32_t /*v*/, std::string_view /*key*/) {}
  virtual void encodeInt64(int64_t /*v*/, std::string_view /*key*/) {}
  virtual void encodeFloat(float /*v*/, std::string_view /*key*/) {}
  virtual void encodeDouble(double /*v*/, std::string_view /*key*/) {}
  virtual void encodeBytes(const void* /*bytes*/, size_t /*length*/, std::string_view /*key*/) {}
  void encodeInt(int v, std::string_view key) { encodeInt32(v, key); }
  void encodeInteger(int64_t v, std::string_view key) { encodeInt64(v, key); }

  // ---- reading (an unarchiver overrides these; a writer reads nothing) ----
  virtual bool containsValueForKey(std::string_view) const { return false; }
  // Autoreleased, or nullptr when the key is absent or its object is damaged.
  virtual Object* decodeObjectForKey(std::string_view) { return nullptr; }
  // Missing keys decode as zero / NO; numbers of another type are converted
  // (saturating where the value does not fit).
  virtual bool decodeBoolForKey(std::string_view) { return false; }
  virtual int32_t decodeInt32ForKey(std::string_view) { return 0; }
  virtual int64_t decodeInt64ForKey(std::string_view) { return 0; }
  virtual float decodeFloatForKey(std::string_view) { return 0; }
  virtual double decodeDoubleForKey(std::string_view) { return 0; }
  virtual std::string decodeBytesForKey(std::string_view) { return {}; }
  int decodeIntForKey(std::string_view key) { return decodeInt32ForKey(key); }
  int64_t decodeIntegerForKey(std::string_view key) { return decodeInt64ForKey(key); }

  template <class T>
  T* decodeObjectOfClass(std::string_view key) {
    return dynamic_cast<T*>(decodeObjectForKey(key));
  }

  virtual bool allowsKeyedCoding() const { return true; }
};

}  // namespace cb
