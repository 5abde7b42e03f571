// Property lists: XML and binary ("bplist00") files to and from our values.
//
// Reading maps dictionaries, arrays, strings, numbers (integer, real,
// boolean), data and dates onto Dictionary, Array, String, Number, Data and
// Date, and binary UIDs onto PlistUID. Every file is treated as hostile: the
// reader bounds-checks offsets, counts and references, refuses reference
// cycles and nesting deeper than kMaxDepth, and never allocates more than the
// input can describe. An object a binary file refers to from several places
// is read once and shared (as are equal values its writer stored once): copy
// a shared Data or container before changing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb {

class Data;

// A keyed-archive object reference. XML has no such type: there a UID is the
// one-entry dictionary {"CF$UID": n}.
class PlistUID : public Object {
  CB_OBJECT(PlistUID)
 public:
  static PlistUID* uidWithValue(uint64_t value);

  uint64_t value() const { return value_; }

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override { return std::hash<uint64_t>()(value_); }
  [[nodiscard]] Object* copy() const override { return const_cast<PlistUID*>(this)->retain(); }

 private:
  uint64_t value_ = 0;
};

class PropertyList {
 public:
  enum class Format { XML, Binary };

  // Deeper nesting is refused on reading and writing; real files nest a few levels.
  static constexpr size_t kMaxDepth = 256;
  // Larger inputs are refused before parsing.
  static constexpr size_t kMaxInputSize = size_t(256) << 20;

  // Reads either format (detected from the first bytes). Returns the root,
  // autoreleased, or nullptr with a message in *error.
  static Object* read(const uint8_t* bytes, size_t length, std::string* error = nullptr,
                      Format* format = nullptr);
  static Object* read(const Data* data, std::string* error = nullptr);
  static Object* readFile(const std::string& path, std::string* error = nullptr);

  // Writes a tree of Dictionary (string keys), Array, String, Number, Data,
  // Date and PlistUID. False with a message for anything else, for cycles and
  // for values the format cannot hold.
  static bool write(const Object* root, Format format, std::vector<uint8_t>& out,
                    std::string* error = nullptr);
  // Autoreleased bytes, or nullptr.
  static Data* dataWithPropertyList(const Object* root, Format format, std::string* error = nullptr);
  static bool writeFile(const Object* root, Format format, const std::string& path, bool atomically,
                        std::string* error = nullptr);
};

}  // namespace cb
