/*
 * Reads and writes the binary property list format: a header magic, the encoded objects, an offset
 * table giving each object's byte position, and a 32-byte trailer with the offset and reference
 * sizes, the object count, the top object's index and the table's position. The Reader checks the
 * trailer first, then decodes recursively from the top object, caching each object by index and
 * marking it as being read, so shared references are decoded once and cycles or deep nesting fail.
 * The Writer walks the object graph, giving each distinct scalar encoding and each container
 * instance one entry, then emit lays out entries, table and trailer. Both keep only the first
 * error message.
 */
#include "platform/foundation/detail/BinaryPropertyList.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/detail/KeyCopyBudget.h"

namespace cb::detail {

namespace {

// Trailer layout: 6 unused bytes, the offset size, the reference size, then three 8-byte
// big-endian fields (object count, top object index, offset table position): 6 + 1 + 1 + 24 = 32.
constexpr size_t kTrailerSize = 32;

// Object markers: the high nibble is the type, the low nibble a size or count.
enum : uint8_t {
  kMarkerFalse = 0x08,
  kMarkerTrue = 0x09,
  // Names starting with kType are high-nibble types that are combined with a low nibble; names
  // starting with kMarker are whole marker bytes compared as they stand.
  kTypeInt = 0x1,
  kTypeReal = 0x2,
  kMarkerDate = 0x33,
  kTypeData = 0x4,
  kTypeASCII = 0x5,
  kTypeUTF16 = 0x6,
  kTypeUID = 0x8,
  kTypeArray = 0xA,
  kTypeDict = 0xD,
};
// A low nibble of 0xF means the real count follows as an integer object.
constexpr uint8_t kCountFollows = 0xF;

// Callers pass n of at most 8, so the value fits in 64 bits; for example, bytes 01 02 give 0x0102
// = 258.
uint64_t readBigEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Formats a marker for error messages; for example, 0x07 gives "0x07".
std::string hexByte(uint8_t b) {
  static const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// ---- reading --------------------------------------------------------------

class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length), keyBudget_(length) {}

  // Fails with the first recorded message and nullptr if the trailer is bad or any object
  // reachable from the top one fails to decode.
  Ref<Object> parse(std::string& error) {
    Ref<Object> root;
    if (!readTrailer() || !readObject(topObject_, 0, root)) {
      error = error_;
      return nullptr;
    }
    return root;
  }

 private:
  // kReading marks objects on the current recursion path; meeting one again means a reference
  // cycle.
  enum State : uint8_t { kUnread, kReading, kRead };

  // Keeps only the first message, so failures that propagate up the recursion do not overwrite the
  // real cause; it always returns false so callers can return it directly.
  bool fail(const std::string& message) {
    if (error_.empty()) error_ = "binary property list: " + message;
    return false;
  }

  // The minimum length is the magic, at least one object byte and the trailer.
  bool readTrailer() {
    if (length_ < kBinaryPlistMagicLength + 1 + kTrailerSize ||
        std::memcmp(bytes_, kBinaryPlistMagic, kBinaryPlistMagicLength) != 0)
      return fail("too short or no header");
    const uint8_t* t = bytes_ + length_ - kTrailerSize;
    offsetSize_ = t[6];
    refSize_ = t[7];
    numObjects_ = readBigEndian(t + 8, 8);
    topObject_ = readBigEndian(t + 16, 8);
    tableOffset_ = readBigEndian(t + 24, 8);
    // Sizes above 8 would overflow the 64-bit accumulation in readBigEndian.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return fail("bad offset or reference size in the trailer");
    const uint64_t tableEnd = length_ - kTrailerSize;
    // The table has to start after the header and end before the trailer, which keeps every later
    // table read inside the buffer.
    if (tableOffset_ <= kBinaryPlistMagicLength || tableOffset_ > tableEnd)
      return fail("offset table out of range");
    // Division avoids overflow; for example, a 10-byte table with 2-byte offsets holds at most 5
    // objects.
    if (numObjects_ == 0 || numObjects_ > (tableEnd - tableOffset_) / offsetSize_)
      return fail("object count does not fit the offset table");
    if (topObject_ >= numObjects_) return fail("top object out of range");
    state_.assign(numObjects_, kUnread);
    objects_.resize(numObjects_);
    return true;
  }

  // Reads the count in a marker's low nibble, or the integer object after it.
  bool readCount(uint8_t marker, size_t& pos, uint64_t& count) {
    // Example: marker 0x5F followed by 0x10 0x14 reads a 1-byte integer, so count is 20 and pos
    // advances by 2.
    count = marker & 0x0F;
    if (count != kCountFollows) return true;
    // The count integer must lie in the object area, before the offset table.
    if (pos >= tableOffset_ || (bytes_[pos] >> 4) != kTypeInt) return fail("bad count");
    const size_t size = size_t(1) << (bytes_[pos] & 0x0F);
    // Only 1, 2, 4 or 8 byte counts are accepted, and their bytes must end before the table.
    if (size > 8 || size > tableOffset_ - pos - 1) return fail("bad count");
    count = readBigEndian(bytes_ + pos + 1, size);
    pos += 1 + size;
    return true;
  }

  bool readRefs(size_t pos, uint64_t count, std::vector<uint64_t>& refs) {
    // Checks count * refSize against the remaining bytes by dividing, so a huge count cannot
    // overflow the check.
    if (count > (tableOffset_ - pos) / refSize_) return fail("container runs past the object area");
    refs.resize(count);
    for (uint64_t i = 0; i < count; ++i) refs[i] = readBigEndian(bytes_ + pos + i * refSize_, refSize_);
    return true;
  }

  bool readObject(uint64_t index, size_t depth, Ref<Object>& out) {
    // Reached for references taken from containers; the top index is already checked in
    // readTrailer.
    if (index >= numObjects_) return fail("object reference out of range");
    if (state_[index] == kRead) {
      // Shared references stay shared, so repeated references cannot multiply the work.
      out = objects_[index];
      return true;
    }
    if (state_[index] == kReading) return fail("reference cycle");
    // Depth grows by one per container level, so it limits recursion before any further work.
    if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");

    // index < numObjects_ keeps this read inside the offset table, as checked in readTrailer.
    const uint64_t offset = readBigEndian(bytes_ + tableOffset_ + index * offsetSize_, offsetSize_);
    // The offset must point into the object area so the marker byte below is readable.
    if (offset < kBinaryPlistMagicLength || offset >= tableOffset_) return fail("object offset out of range");
    // Set before decoding children, so a child that refers back to this object fails instead of
    // recursing.
    state_[index] = kReading;
    const uint8_t marker = bytes_[offset];
    size_t pos = offset + 1;
    // avail is the number of bytes between the marker and the offset table, and every payload must
    // fit in it.
    const size_t avail = tableOffset_ - pos;
    Ref<Object> obj;
    switch (marker >> 4) {
      case 0x0:
        // Of the type-0 markers, only false and true are accepted.
        if (marker == kMarkerFalse || marker == kMarkerTrue)
          obj = Number::numberWithBool(marker == kMarkerTrue);
        else
          return fail("unsupported object " + hexByte(marker));
        break;
      case kTypeInt: {
        // The low nibble is log2 of the size: 0 to 4 give 1 to 16 bytes; larger shifts exceed 16
        // and fail.
        const size_t size = size_t(1) << (marker & 0x0F);
        if (size > 16 || size > avail) return fail("bad integer");
        // A 16-byte integer is accepted only if its high half is 0 (an unsigned value) or all ones
        // with the low half's top bit set (a negative int64).
        if (size == 16) {
          // Written only for values beyond int64: the high half is the sign.
          const uint64_t high = readBigEndian(bytes_ + pos, 8), low = readBigEndian(bytes_ + pos + 8, 8);
          if (high == 0)
            obj = Number::numberWithUnsigned(low);
          else if (high == UINT64_MAX && (low >> 63))
            obj = Number::numberWithInt(static_cast<int64_t>(low));
          else
            return fail("integer out of range");
        } else if (size == 8) {
          obj = Number::numberWithInt(static_cast<int64_t>(readBigEndian(bytes_ + pos, 8)));
        } else {
          // Sizes of 1, 2 or 4 bytes are zero-extended, so one byte 0xFF reads 255, not -1;
          // negatives come only in the 8-byte form at the line above.
          obj = Number::numberWithInt(static_cast<int64_t>(readBigEndian(bytes_ + pos, size)));
        }
        break;
      }
      case kTypeReal: {
        const size_t size = size_t(1) << (marker & 0x0F);
        // Reals must be 4 or 8 bytes; their bits are copied into a float or double, not converted.
        if ((size != 4 && size != 8) || size > avail) return fail("bad real");
        if (size == 4) {
          uint32_t bits = static_cast<uint32_t>(readBigEndian(bytes_ + pos, 4));
          float f;
          std::memcpy(&f, &bits, 4);
          obj = Number::numberWithFloat(f);
        } else {
          uint64_t bits = readBigEndian(bytes_ + pos, 8);
          double d;
          std::memcpy(&d, &bits, 8);
          obj = Number::numberWithDouble(d);
        }
        break;
      }
      case 0x3: {
        // A date is an 8-byte double of seconds since the reference date.
        if (marker != kMarkerDate || avail < 8) return fail("bad date");
        uint64_t bits = readBigEndian(bytes_ + pos, 8);
        double t;
        std::memcpy(&t, &bits, 8);
        obj = Date::dateWithTimeIntervalSinceReferenceDate(t);
        break;
      }
      case kTypeData:
      case kTypeASCII: {
        uint64_t count;
        // readCount may move pos past an extended count, so the payload starts at the updated pos.
        if (!readCount(marker, pos, count)) return false;
        if (count > tableOffset_ - pos) return fail("data or string runs past the object area");
        const auto* p = bytes_ + pos;
        if ((marker >> 4) == kTypeData) {
          obj = Data::dataWithBytes(p, count);
        } else {
          // Every byte must be 7-bit, otherwise the ASCII string fails.
          for (uint64_t i = 0; i < count; ++i)
            if (p[i] & 0x80) return fail("non-ASCII byte in an ASCII string");
          obj = String::string(std::string_view(reinterpret_cast<const char*>(p), count));
        }
        break;
      }
      case kTypeUTF16: {
        uint64_t count;
        if (!readCount(marker, pos, count)) return false;
        // Each UTF-16 unit takes 2 bytes, so the unit count is checked against half the remaining
        // bytes.
        if (count > (tableOffset_ - pos) / 2) return fail("string runs past the object area");
        std::u16string units(count, u'\0');
        for (uint64_t i = 0; i < count; ++i)
          units[i] = static_cast<char16_t>(readBigEndian(bytes_ + pos + 2 * i, 2));
        obj = String::stringWithUTF16(units);
        break;
      }
      case kTypeUID: {
        // UID sizes are the low nibble plus one, unlike integers' powers of two: marker 0x81 gives
        // a 2-byte value.
        const size_t size = (marker & 0x0F) + 1u;
        if (size > 8 || size > avail) return fail("bad UID");
        obj = PlistUID::uidWithValue(readBigEndian(bytes_ + pos, size));
        break;
      }
      case kTypeArray: {
        uint64_t count;
        std::vector<uint64_t> refs;
        if (!readCount(marker, pos, count) || !readRefs(pos, count, refs)) return false;
        Ref<Array> array(Array::arrayWithCapacity(count));
        for (uint64_t ref : refs) {
          Ref<Object> item;
          // References outside the object count fail inside the recursive call.
          if (!readObject(ref, depth + 1, item)) return false;
          array->addObject(item);
        }
        obj = array.get();
        break;
      }
      case kTypeDict: {
        uint64_t count;
        std::vector<uint64_t> refs;
        if (!readCount(marker, pos, count)) return false;
        // A dictionary stores count key references, then count value references; checking against
        // half first keeps count * 2 from overflowing.
        if (count > (tableOffset_ - pos) / refSize_ / 2) return fail("container runs past the object area");
        if (!readRefs(pos, count * 2, refs)) return false;
        Ref<Dictionary> dict(Dictionary::dictionary());
        for (uint64_t i = 0; i < count; ++i) {
          Ref<Object> key, value;
          // Key i is refs[i] and its value is refs[count + i].
          if (!readObject(refs[i], depth + 1, key) || !readObject(refs[count + i], depth + 1, value)) return false;
          if (!dynamic_cast<String*>(key.get())) return fail("dictionary key is not a string");
          // Each key is charged to the key budget; if spend refuses, the whole read fails.
          if (!keyBudget_.spend(key)) return fail("shared keys expand too much");
          dict->setObject(value, key);
        }
        obj = dict.get();
        break;
      }
      default:
        return fail("unsupported object " + hexByte(marker));
    }
    // Caching happens only after a full decode; any failure above aborts the whole parse.
    state_[index] = kRead;
    objects_[index] = obj;
    out = std::move(obj);
    return true;
  }

  const uint8_t* bytes_;
  size_t length_;
  size_t offsetSize_ = 0, refSize_ = 0;
  uint64_t numObjects_ = 0, topObject_ = 0, tableOffset_ = 0;
  std::vector<State> state_;
  std::vector<Ref<Object>> objects_;
  KeyCopyBudget keyBudget_;
  std::string error_;
};

// ---- writing --------------------------------------------------------------

void appendBigEndian(std::string& out, uint64_t v, size_t n) {
  // Writes the low n bytes, most significant first: v = 0x0102 with n = 2 gives 01 02.
  for (size_t i = n; i-- > 0;) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

size_t bytesFor(uint64_t maxValue) {
  // Smallest width in 1, 2, 4 or 8 bytes: 300 gives 2, 70000 gives 4.
  return maxValue <= 0xFF ? 1 : maxValue <= 0xFFFF ? 2 : maxValue <= 0xFFFFFFFFu ? 4 : 8;
}

// Integers take the smallest of 1, 2, 4 or 8 bytes; negatives always take 8.
void appendInt(std::string& out, uint64_t bits) {
  // A negative value cast to uint64 has its high bits set, so it takes 8 bytes. The nibble is log2
  // of the size: 300 writes 0x11 0x01 0x2C.
  const size_t n = bytesFor(bits);
  out.push_back(static_cast<char>((kTypeInt << 4) | (n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3)));
  appendBigEndian(out, bits, n);
}

void appendMarkerAndCount(std::string& out, uint8_t type, uint64_t count) {
  // Counts 0 to 14 fit in the nibble; 20 writes nibble 0xF, then the integer object 0x10 0x14,
  // which matches readCount.
  if (count < kCountFollows) {
    out.push_back(static_cast<char>((type << 4) | count));
  } else {
    out.push_back(static_cast<char>((type << 4) | kCountFollows));
    appendInt(out, count);
  }
}

void appendDouble(std::string& out, uint8_t marker, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  out.push_back(static_cast<char>(marker));
  appendBigEndian(out, bits, 8);
}

class Writer {
 public:
  // The root is added first, so it always gets entry 0; on failure out is not touched.
  bool write(const Object* root, std::vector<uint8_t>& out, std::string& error) {
    uint64_t top;
    if (!add(root, 0, top)) {
      error = error_;
      return false;
    }
    emit(out);
    return true;
  }

 private:
  struct Entry {
    // refs holds the entry indexes of a container's children, written after its head as
    // references.
    std::string bytes;  // complete encoding of a scalar, or the marker and count of a container
    std::vector<uint64_t> refs;
  };

  bool fail(const std::string& message) {
    if (error_.empty()) error_ = "binary property list: " + message;
    return false;
  }

  // Reserves an index for a container before its children are added, so the container gets the
  // lower index; addContainer fills the slot in later.
  uint64_t reserve() {
    entries_.emplace_back();
    return entries_.size() - 1;
  }

  // Equal scalars are stored once, as the platform's writer does.
  uint64_t addScalar(std::string bytes) {
    // Scalars are keyed by their complete encoding, marker included, so bool true (0x09) and
    // integer 1 (0x10 0x01) stay distinct.
    auto [it, inserted] = scalars_.try_emplace(bytes, entries_.size());
    if (inserted) entries_.push_back({std::move(bytes), {}});
    return it->second;
  }

  bool add(const Object* obj, size_t depth, uint64_t& index) {
    if (!obj) return fail("nil value");
    if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");
    std::string bytes;
    if (auto* s = dynamic_cast<const String*>(obj)) {
      bool ascii = true;
      // A string with any byte at or above 0x80 is written as UTF-16; the count is then UTF-16
      // units, not bytes.
      for (char c : s->str()) ascii = ascii && !(static_cast<unsigned char>(c) & 0x80);
      if (ascii) {
        appendMarkerAndCount(bytes, kTypeASCII, s->str().size());
        bytes += s->str();
      } else {
        std::u16string units = s->utf16();
        appendMarkerAndCount(bytes, kTypeUTF16, units.size());
        for (char16_t u : units) appendBigEndian(bytes, u, 2);
      }
    } else if (auto* n = dynamic_cast<const Number*>(obj)) {
      switch (n->kind()) {
        case Number::Kind::Bool: bytes.push_back(static_cast<char>(n->boolValue() ? kMarkerTrue : kMarkerFalse)); break;
        case Number::Kind::Int: appendInt(bytes, static_cast<uint64_t>(n->longLongValue())); break;
        case Number::Kind::UInt:
          // Values above INT64_MAX use the 16-byte form (nibble 4) with a zero high half, which
          // the reader turns back into an unsigned number.
          if (n->unsignedLongLongValue() > uint64_t(INT64_MAX)) {
            bytes.push_back(static_cast<char>((kTypeInt << 4) | 4));
            appendBigEndian(bytes, 0, 8);
            appendBigEndian(bytes, n->unsignedLongLongValue(), 8);
          } else {
            appendInt(bytes, n->unsignedLongLongValue());
          }
          break;
        case Number::Kind::Real:
          // A float keeps 4 bytes (marker 0x22); anything else is written as an 8-byte double
          // (0x23).
          if (n->isFloat()) {
            float f = n->floatValue();
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            bytes.push_back(static_cast<char>((kTypeReal << 4) | 2));
            appendBigEndian(bytes, bits, 4);
          } else {
            appendDouble(bytes, (kTypeReal << 4) | 3, n->doubleValue());
          }
          break;
      }
    } else if (auto* d = dynamic_cast<const Data*>(obj)) {
      appendMarkerAndCount(bytes, kTypeData, d->length());
      bytes.append(reinterpret_cast<const char*>(d->bytes()), d->length());
    } else if (auto* date = dynamic_cast<const Date*>(obj)) {
      appendDouble(bytes, kMarkerDate, date->timeIntervalSinceReferenceDate());
    } else if (auto* uid = dynamic_cast<const PlistUID*>(obj)) {
      // A UID takes 1, 2, 4 or 8 bytes, and the nibble holds size - 1 as the reader expects.
      const size_t size = bytesFor(uid->value());
      bytes.push_back(static_cast<char>((kTypeUID << 4) | (size - 1)));
      appendBigEndian(bytes, uid->value(), size);
    } else {
      return addContainer(obj, depth, index);
    }
    index = addScalar(std::move(bytes));
    return true;
  }

  bool addContainer(const Object* obj, size_t depth, uint64_t& index) {
    auto* array = dynamic_cast<const Array*>(obj);
    auto* dict = dynamic_cast<const Dictionary*>(obj);
    // Only arrays and dictionaries are accepted besides the scalar types above.
    if (!array && !dict) return fail(std::string("a ") + obj->className() + " cannot be stored");
    // inProgress_ holds the containers on the current path, so a container that holds itself
    // fails.
    if (inProgress_.count(obj)) return fail("container contains itself");
    // A container held in several places is written once.
    if (auto it = containers_.find(obj); it != containers_.end()) {
      index = it->second;
      return true;
    }
    index = reserve();
    inProgress_.insert(obj);
    std::vector<uint64_t> refs;
    std::string head;
    if (array) {
      appendMarkerAndCount(head, kTypeArray, array->count());
      for (const Ref<Object>& item : *array) {
        uint64_t ref;
        if (!add(item, depth + 1, ref)) return false;
        refs.push_back(ref);
      }
    } else {
      appendMarkerAndCount(head, kTypeDict, dict->count());
      std::vector<uint64_t> values;
      for (const Dictionary::Entry& e : *dict) {
        if (!dynamic_cast<const String*>(e.key.get())) return fail("dictionary key is not a string");
        uint64_t k, v;
        // Keys and values are added in pairs; values are collected apart and appended after all
        // keys, the layout the reader expects.
        if (!add(e.key, depth + 1, k) || !add(e.value, depth + 1, v)) return false;
        refs.push_back(k);
        values.push_back(v);
      }
      refs.insert(refs.end(), values.begin(), values.end());
    }
    inProgress_.erase(obj);
    containers_.emplace(obj, index);
    entries_[index] = {std::move(head), std::move(refs)};
    return true;
  }

  void emit(std::vector<uint8_t>& out) {
    const uint64_t count = entries_.size();
    // References have to reach the highest index: 300 entries give a highest index of 299 and
    // 2-byte references.
    const size_t refSize = bytesFor(count - 1);
    std::string body(kBinaryPlistMagic, kBinaryPlistMagicLength);
    std::vector<uint64_t> offsets;
    offsets.reserve(count);
    for (const Entry& e : entries_) {
      offsets.push_back(body.size());
      body += e.bytes;
      for (uint64_t ref : e.refs) appendBigEndian(body, ref, refSize);
    }
    const uint64_t tableOffset = body.size();
    // Offsets only grow, so the last one sets the offset width.
    const size_t offsetSize = bytesFor(offsets.back());
    for (uint64_t off : offsets) appendBigEndian(body, off, offsetSize);
    body.append(6, '\0');  // unused bytes and sort version
    body.push_back(static_cast<char>(offsetSize));
    body.push_back(static_cast<char>(refSize));
    appendBigEndian(body, count, 8);
    // Index 0 always holds the root, because write adds it first.
    appendBigEndian(body, 0, 8);  // the root is always the first object
    appendBigEndian(body, tableOffset, 8);
    out.assign(body.begin(), body.end());
  }

  std::vector<Entry> entries_;
  std::unordered_map<std::string, uint64_t> scalars_;
  std::unordered_map<const Object*, uint64_t> containers_;
  std::unordered_set<const Object*> inProgress_;
  std::string error_;
};

}  // namespace

// Each call builds a fresh Reader, so no state carries over between parses.
Ref<Object> readBinaryPropertyList(const uint8_t* bytes, size_t length, std::string& error) {
  return Reader(bytes, length).parse(error);
}

// Each call builds a fresh Writer, so scalar and container sharing apply only within one root.
bool writeBinaryPropertyList(const Object* root, std::vector<uint8_t>& out, std::string& error) {
  return Writer().write(root, out, error);
}

}  // namespace cb::detail
