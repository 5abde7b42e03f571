/*
 * Decodes UTF-8 JSON text into arrays, dictionaries, strings, numbers and null, and implements the
 * JKArray and JKDictionary it builds. A JSONDecoder owns a TokenCache that lasts across its
 * parses. Each parse creates a Parser that reads tokens with next(), turns strings and numbers
 * into objects through the cache so repeated tokens can share one object, and builds collections
 * recursively up to kJKMaxParseDepth. The first fault is kept with its token offset and line, and
 * is copied into the caller's JKError. The parser marks mutable results by setting their mutation
 * counter to 1.
 */
#include "social/JSONDecoder.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/foundation/Collections.h"
#include "platform/foundation/UTF8.h"

namespace cb {
namespace {

// The printf format attribute lets the compiler check the arguments of every call.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // vsnprintf cuts longer messages to 511 bytes plus the terminator.
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  return text;
}

[[noreturn]] void throwImmutable(const char* cls, const char* method) {
  throw std::logic_error(format("*** -[%s %s]: mutating method sent to immutable object", cls, method));
}

// The table sizes a dictionary grows through.
constexpr size_t kCapacities[] = {0,        3,        7,        13,       23,        41,        71,        127,
                                  191,      251,      383,      631,      1087,      1723,      2803,      4523,
                                  7351,     11959,    19447,    31231,    50683,     81919,     132607,    214519,
                                  346607,   561109,   907759,   1468927,  2376191,   3845119,   6221311,   10066421,
                                  16287743, 26354171, 42641881, 68996069, 111638519, 180634607, 292272623, 472907251};

// Picks the first listed size that is at least 1.33 times the entry count and strictly larger than
// it, so the table always has an empty slot to end probes. For 10 entries the wanted size is 13,
// which gives 13; for 0 entries it gives 3. Past the last size, bad_alloc is thrown.
size_t capacityFor(size_t entries) {
  const auto wanted = static_cast<size_t>(static_cast<double>(entries) * 1.33);
  for (size_t c : kCapacities) {
    if (c >= wanted && c > entries) return c;
  }
  throw std::bad_alloc();
}

}  // namespace

// ---------------------------------------------------------------------------
// Collections

void JKArray::mutated() {
  // The counter skips 0 when it wraps, so once it is set it stays nonzero.
  if (++mutations_ == 0) mutations_ = 1;
}

Object* JKArray::objectAtIndex(size_t index) const {
  if (index >= objects_.size()) {
    throw std::out_of_range(
        format("*** -[JKArray objectAtIndex:]: index (%zu) beyond bounds (%zu)", index, objects_.size()));
  }
  return objects_[index].get();
}

void JKArray::insertObject(Object* object, size_t index) {
  if (!isMutable()) throwImmutable("JKArray", "insertObject:atIndex:");
  if (!object) throw std::invalid_argument("*** -[JKArray insertObject:atIndex:]: attempt to insert nil");
  // An index equal to the count is allowed and appends.
  if (index > objects_.size()) {
    throw std::out_of_range(
        format("*** -[JKArray insertObject:atIndex:]: index (%zu) beyond bounds (%zu)", index, objects_.size()));
  }
  objects_.insert(objects_.begin() + static_cast<std::ptrdiff_t>(index), Ref<Object>(object));
  mutated();
}

void JKArray::removeObjectAtIndex(size_t index) {
  if (!isMutable()) throwImmutable("JKArray", "removeObjectAtIndex:");
  if (index >= objects_.size()) {
    throw std::out_of_range(
        format("*** -[JKArray removeObjectAtIndex:]: index (%zu) beyond bounds (%zu)", index, objects_.size()));
  }
  objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(index));
  mutated();
}

void JKArray::replaceObjectAtIndex(size_t index, Object* object) {
  if (!isMutable()) throwImmutable("JKArray", "replaceObjectAtIndex:withObject:");
  if (!object) throw std::invalid_argument("*** -[JKArray replaceObjectAtIndex:withObject:]: attempt to insert nil");
  if (index >= objects_.size()) {
    throw std::out_of_range(format("*** -[JKArray replaceObjectAtIndex:withObject:]: index (%zu) beyond bounds (%zu)",
                                   index, objects_.size()));
  }
  objects_[index] = Ref<Object>(object);
  mutated();
}

void JKArray::getObjects(Object** objects, JKRange range) const {
  // The test subtracts rather than adds so that it cannot overflow. With 5 objects, location 3 and
  // length 4, 4 > 2 fails, and the message names index 3 + 4 - 1 = 6.
  if (range.location > objects_.size() || range.length > objects_.size() - range.location) {
    const size_t past = range.location > objects_.size() ? range.location : range.location + range.length - 1;
    throw std::out_of_range(
        format("*** -[JKArray getObjects:range:]: index (%zu) beyond bounds (%zu)", past, objects_.size()));
  }
  // A null destination is accepted only for an empty range.
  if (!objects && range.length > 0) {
    throw std::invalid_argument(format(
        "*** -[JKArray getObjects:range:]: pointer to objects array is NULL but range length is %zu", range.length));
  }
  for (size_t i = 0; i < range.length; ++i) objects[i] = objects_[range.location + i].get();
}

Object* JKArray::copy() const {
  // An immutable array returns itself, retained. A mutable one gives the result of mutableCopy.
  if (!isMutable()) return const_cast<JKArray*>(this)->retain();
  return mutableCopy();
}

Object* JKArray::mutableCopy() const {
  Ref<Array> a(Array::arrayWithCapacity(objects_.size()));
  for (const Ref<Object>& o : objects_) a->addObject(o.get());
  return a.detach();
}

std::string JKArray::description() const {
  std::string s = "(";
  for (size_t i = 0; i < objects_.size(); ++i) s += (i ? ", " : "") + objects_[i]->description();
  return s + ")";
}

void JKDictionary::mutated() {
  if (++mutations_ == 0) mutations_ = 1;
}

// Linear probing starts at hash % capacity. It stops at an empty slot (the key is absent) or after
// one full lap. The stored hash is compared first, then identity, then isEqual. SIZE_MAX means not
// found, including when the table is empty.
size_t JKDictionary::find(const Object* key, size_t hash) const {
  if (table_.empty()) return SIZE_MAX;
  const size_t capacity = table_.size();
  for (size_t i = 0, slot = hash % capacity; i < capacity; ++i, slot = (slot + 1) % capacity) {
    const Entry& e = table_[slot];
    if (!e.key) return SIZE_MAX;
    if (e.hash == hash && (e.key.get() == key || e.key->isEqual(key))) return slot;
  }
  return SIZE_MAX;
}

void JKDictionary::insert(Ref<Object> key, Ref<Object> object, size_t hash) {
  const size_t existing = find(key.get(), hash);
  if (existing != SIZE_MAX) {
    // The existing key object is kept and only its value changes.
    table_[existing].object = std::move(object);  // the last of duplicate keys wins
    return;
  }
  // Growing happens before probing, so the probe below always reaches an empty slot.
  growFor(count_ + 1);
  const size_t capacity = table_.size();
  size_t slot = hash % capacity;
  while (table_[slot].key) slot = (slot + 1) % capacity;
  table_[slot] = Entry{hash, std::move(key), std::move(object)};
  ++count_;
}

void JKDictionary::growFor(size_t entries) {
  // The table grows once the wanted count reaches capacity. With capacity 3, adding a third entry
  // gives capacityFor(3) = 7, because 3 is not greater than 3.
  if (!table_.empty() && entries < table_.size()) return;
  std::vector<Entry> old;
  old.swap(table_);
  // Entries are placed again with their stored hashes. count_ is reset because insert counts them
  // back, and the new capacity exceeds their number, so these inserts never grow the table again.
  table_.resize(capacityFor(entries));
  count_ = 0;
  for (Entry& e : old) {
    if (e.key) insert(std::move(e.key), std::move(e.object), e.hash);
  }
}

Object* JKDictionary::objectForKey(const Object* key) const {
  // A null key finds nothing rather than throwing.
  if (!key) return nullptr;
  const size_t slot = find(key, key->hash());
  return slot == SIZE_MAX ? nullptr : table_[slot].object.get();
}

Object* JKDictionary::objectForKey(std::string_view key) const {
  // A temporary String is made for the lookup.
  Ref<String> k(String::string(key));
  return objectForKey(k.get());
}

void JKDictionary::setObject(Object* value, Object* key) {
  if (!isMutable()) throwImmutable("JKDictionary", "setObject:forKey:");
  if (!key) throw std::invalid_argument("*** -[JKDictionary setObject:forKey:]: attempt to insert nil key");
  if (!value) {
    throw std::invalid_argument(format("*** -[JKDictionary setObject:forKey:]: attempt to insert nil value (key: %s)",
                                       key->description().c_str()));
  }
  // The table holds copy() of the key, adopted because copy hands its result to the caller, and
  // the hash is taken from that copy.
  Ref<Object> copied = adopt(key->copy());
  const size_t hash = copied->hash();
  insert(std::move(copied), Ref<Object>(value), hash);
  mutated();
}

void JKDictionary::removeObjectForKey(const Object* key) {
  if (!isMutable()) throwImmutable("JKDictionary", "removeObjectForKey:");
  if (!key) throw std::invalid_argument("*** -[JKDictionary removeObjectForKey:]: attempt to remove nil key");
  size_t slot = find(key, key->hash());
  if (slot == SIZE_MAX) return;
  // Clearing the slot would end later probes early. So each entry after it in the same run is
  // taken out and inserted again. For example, if A and B both hash to slot 2 and sit in slots 2
  // and 3, removing A moves B to 2.
  table_[slot] = Entry{};
  --count_;
  // The entries after it in its probe run are placed again.
  const size_t capacity = table_.size();
  for (size_t next = (slot + 1) % capacity; table_[next].key; next = (next + 1) % capacity) {
    Entry moved = std::move(table_[next]);
    table_[next] = Entry{};
    // insert adds one back to count_, so it is taken off here first.
    --count_;
    insert(std::move(moved.key), std::move(moved.object), moved.hash);
  }
  mutated();
}

void JKDictionary::getObjects(Object** objects, Object** keys) const {
  // Output comes in table-slot order. The caller's arrays need room for every entry, and either of
  // them may be null.
  size_t i = 0;
  for (const Entry& e : table_) {
    if (!e.key) continue;
    if (objects) objects[i] = e.object.get();
    if (keys) keys[i] = e.key.get();
    ++i;
  }
}

std::vector<Object*> JKDictionary::allKeys() const {
  std::vector<Object*> keys;
  for (const Entry& e : table_) {
    if (e.key) keys.push_back(e.key.get());
  }
  return keys;
}

Object* JKDictionary::copy() const {
  if (!isMutable()) return const_cast<JKDictionary*>(this)->retain();
  return mutableCopy();
}

Object* JKDictionary::mutableCopy() const {
  Ref<Dictionary> d(Dictionary::dictionary());
  // The copy is rebuilt entry by entry through the Dictionary's own setObject.
  enumerateKeysAndObjects([&](Object* key, Object* value) { d->setObject(value, key); });
  return d.detach();
}

JKDictionaryEnumerator* JKDictionary::keyEnumerator() const {
  return JKDictionaryEnumerator::enumeratorWithDictionary(this);
}

JKDictionaryEnumerator* JKDictionaryEnumerator::enumeratorWithDictionary(const JKDictionary* dictionary) {
  Ref<JKDictionaryEnumerator> e = adopt(new JKDictionaryEnumerator());
  // The enumerator holds a reference to the dictionary and walks its table slots in order,
  // starting from next_.
  e->dictionary_ = Ref<JKDictionary>(const_cast<JKDictionary*>(dictionary));
  return static_cast<JKDictionaryEnumerator*>(e.detach()->autorelease());
}

Object* JKDictionaryEnumerator::nextObject() {
  if (!dictionary_) return nullptr;
  const auto& table = dictionary_->table_;
  while (next_ < table.size()) {
    const auto& entry = table[next_++];
    if (entry.key) return entry.key.get();
  }
  return nullptr;
}

Array* JKDictionaryEnumerator::allObjects() {
  // Collects only the keys not yet returned.
  Array* keys = Array::array();
  while (Object* key = nextObject()) keys->addObject(key);
  return keys;
}

std::string JKDictionary::description() const {
  std::string s = "{";
  bool first = true;
  for (const Entry& e : table_) {
    if (!e.key) continue;
    s += (first ? "" : "; ") + e.key->description() + " = " + e.object->description();
    first = false;
  }
  return s + "}";
}

// ---------------------------------------------------------------------------
// Parsing

namespace json_detail {

// Strings and numbers already made, by token hash: 1024 slots, four probes,
// ages that favour the tokens met often.
struct TokenCache {
  // kSlots is a power of two, so `& mask` works as the modulo in lookup.
  static constexpr size_t kSlots = 1024;
  static constexpr size_t kProbes = 4;
  // Distinct type tags keep a string and a number with the same bytes apart; the tag also changes
  // the probe stride.
  enum ValueType : uint8_t { StringValue = 5, SignedValue = 7, UnsignedValue = 11, DoubleValue = 13 };

  struct Slot {
    Ref<Object> object;
    uint32_t hash = 0;
    uint8_t type = 0;
    std::string bytes;
  };
  std::array<Slot, kSlots> slots;
  std::array<uint8_t, kSlots> age{};
  uint32_t prng = 1;

  // Drops every cached object; prng is left as it is.
  void clear() {
    for (Slot& s : slots) s = Slot{};
    age.fill(0);
  }

  uint32_t step() {
    // Each step shifts prng right and, when the bit shifted out was 1, XORs in a fixed constant.
    // Starting from 1, it never becomes 0.
    const bool out = prng & 1;
    prng >>= 1;
    if (out) prng ^= 0x80200003u;
    return prng;
  }

  // The cached object for these bytes, or one made by `make` and kept.
  template <class Make>
  Object* lookup(uint32_t hash, uint8_t type, std::string_view bytes, Make&& make) {
    // Up to four slots are probed at hash + i·(type + length + 3). For hash 10, type 5 and 3
    // bytes, these are 10, 21, 32 and 43. An empty slot ends the search as the target, and a match
    // gains age and is returned. Each aged miss halves its own age and two random ones, and the
    // first age-0 miss becomes the victim.
    constexpr uint32_t mask = kSlots - 1;
    size_t target = SIZE_MAX, victim = SIZE_MAX;
    for (size_t i = 0; i < kProbes; ++i) {
      const size_t idx = (hash + static_cast<uint32_t>((type + bytes.size() + 3) * i)) & mask;
      Slot& slot = slots[idx];
      if (!slot.object) {
        target = idx;
        break;
      }
      if (slot.hash == hash && slot.type == type && slot.bytes == bytes) {
        if (age[idx] < 255) ++age[idx];
        return slot.object.get();
      }
      if (age[idx] != 0) {
        age[idx] >>= 1;
        age[step() & mask] >>= 1;
        age[step() & mask] >>= 1;
      } else if (victim == SIZE_MAX) {
        victim = idx;
      }
    }
    // With no empty slot and no age-0 slot, the made object is returned but not cached.
    if (target == SIZE_MAX) target = victim;
    Object* made = make();
    if (target != SIZE_MAX && made) {
      slots[target] = Slot{Ref<Object>(made), hash, type, std::string(bytes)};
      // A new entry starts at age 0, so it is the first to be replaced until it is met again.
      age[target] = 0;
    }
    return made;
  }
};

constexpr uint32_t kHashSeed = 0x539C1505u;

uint32_t stringHash(std::string_view bytes) {
  uint32_t h = kHashSeed;
  for (unsigned char c : bytes) h = ((h * 33u) + c - 29u) ^ (h >> 19);
  return h;
}

// Every empty string decodes to this one object and bypasses the cache.
String* sharedEmptyString() {
  static const Ref<String> empty(String::string(""));
  return empty.get();
}

enum class Token {
  None,
  ObjectBegin,
  ObjectEnd,
  ArrayBegin,
  ArrayEnd,
  Comma,
  Colon,
  True,
  False,
  Null,
  String,
  Number
};

class Parser {
 public:
  Parser(const char* text, size_t length, unsigned options, bool mutableCollections, TokenCache& cache)
      : p_(reinterpret_cast<const unsigned char*>(text)),
        end_(p_ + length),
        start_(p_),
        options_(options),
        mutable_(mutableCollections),
        cache_(cache) {}

  // The top level must be an array or an object, so "42" fails. On a fault the result is nullptr.
  Object* run() {
    if (!next()) {
      if (error_.empty()) fail("Reached the end of the buffer.");
      return nullptr;
    }
    if (token_ != Token::ArrayBegin && token_ != Token::ObjectBegin) return fail("Expected either '[' or '{'.");
    Ref<Object> result(parseCollection(0));
    if (!result) return nullptr;
    skipSpace();
    if (!error_.empty()) return nullptr;
    // Text after the value is an error unless JKParseOptionPermitTextAfterValidJSON is set.
    if (p_ < end_ && !(options_ & JKParseOptionPermitTextAfterValidJSON)) {
      return fail("A valid JSON object was parsed but there were additional non-white-space characters remaining.");
    }
    return result.get();  // already autoreleased where it was made
  }

  const std::string& error() const { return error_; }
  size_t errorIndex() const { return errorIndex_; }
  size_t errorLine() const { return errorLine_; }

 private:
  Object* fail(const std::string& message) {
    // Only the first fault is kept, and later calls just return nullptr. The position is where the
    // current token began, not the exact byte at fault.
    if (error_.empty()) {
      error_ = message;
      errorIndex_ = static_cast<size_t>(tokenStart_ - start_);
      errorLine_ = tokenLine_;
    }
    return nullptr;
  }

  // A line feed, a carriage return, or (with the option) U+0085, U+2028, U+2029.
  size_t lineBreakAt(const unsigned char* p) const {
    // Returns the byte length of a line break at p, or 0. "\r\n" counts as one break of two bytes.
    // p must be before end_.
    if (*p == '\n') return 1;
    if (*p == '\r') return (p + 1 < end_ && p[1] == '\n') ? 2 : 1;
    if (options_ & JKParseOptionUnicodeNewlines) {
      if (p + 1 < end_ && p[0] == 0xC2 && p[1] == 0x85) return 2;
      if (p + 2 < end_ && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 3;
    }
    return 0;
  }

  void skipSpace() {
    while (p_ < end_) {
      if (const size_t n = lineBreakAt(p_)) {
        p_ += n;
        ++line_;
      } else if (*p_ == ' ' || *p_ == '\t') {
        ++p_;
      } else if ((options_ & JKParseOptionComments) && *p_ == '/' && p_ + 1 < end_ && p_[1] == '/') {
        while (p_ < end_ && !lineBreakAt(p_)) ++p_;
      } else if ((options_ & JKParseOptionComments) && *p_ == '/' && p_ + 1 < end_ && p_[1] == '*') {
        p_ += 2;
        while (p_ < end_ && !(*p_ == '*' && p_ + 1 < end_ && p_[1] == '/')) {
          const size_t n = lineBreakAt(p_);
          if (n) ++line_;
          p_ += n ? n : 1;
        }
        // An unclosed block comment runs to the end of the input.
        p_ = p_ < end_ ? p_ + 2 : end_;
      } else {
        return;
      }
    }
  }

  bool literal(const char* word, Token t) {
    const size_t n = std::strlen(word);
    // Only the word's bytes are matched. So "truex" reads True, and "x" then fails as the next
    // token.
    if (static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, word, n) == 0) {
      p_ += n;
      token_ = t;
      return true;
    }
    return false;
  }

  // Reads the next token; false at the end of the input or on an error.
  bool next() {
    // The token's start and line are taken after the white space, so faults point at the token
    // itself. value_ is cleared so that an earlier string or number is never reused.
    skipSpace();
    tokenStart_ = p_;
    tokenLine_ = line_;
    value_ = nullptr;
    if (p_ >= end_) {
      token_ = Token::None;
      return false;
    }
    switch (*p_) {
      case '{': ++p_, token_ = Token::ObjectBegin; return true;
      case '}': ++p_, token_ = Token::ObjectEnd; return true;
      case '[': ++p_, token_ = Token::ArrayBegin; return true;
      case ']': ++p_, token_ = Token::ArrayEnd; return true;
      case ',': ++p_, token_ = Token::Comma; return true;
      case ':': ++p_, token_ = Token::Colon; return true;
      case '"': token_ = Token::String; return parseString();
      default: break;
    }
    if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
      token_ = Token::Number;
      return parseNumber();
    }
    if (literal("true", Token::True) || literal("false", Token::False) || literal("null", Token::Null)) return true;
    fail("Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', 'NUMBER'.");
    return false;
  }

  static int hex(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits, most significant first: "00e9" gives 0xE9.
  bool readHex4(uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ >= end_) {
        fail("Reached the end of the buffer.");
        return false;
      }
      const int h = hex(*p_);
      if (h < 0) {
        fail(format("Unexpected character found in \\u Unicode escape sequence.  Found '%c', expected [0-9a-fA-F].",
                    *p_));
        return false;
      }
      v = (v << 4) | static_cast<uint32_t>(h);
      ++p_;
    }
    *out = v;
    return true;
  }

  // One UTF-8 sequence at p_ into `s`; false after an error.
  bool copyUTF8(std::string& s) {
    // The lead byte sets the number of continuation bytes, from 1 to 3. A stray continuation byte
    // or a byte of 0xF8 or more is rejected. In loose mode each fault is replaced by U+FFFD.
    const unsigned char b0 = *p_;
    int extra = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    const bool loose = (options_ & JKParseOptionLooseUnicode) != 0;
    if (extra < 0) {
      if (!loose) return fail("Illegal UTF8 sequence found in \"\" string."), false;
      appendUTF8(s, kReplacementCharacter);
      ++p_;
      return true;
    }
    // At least extra + 1 bytes must remain. In loose mode a cut-off sequence consumes the rest of
    // the input.
    if (end_ - p_ <= extra) {
      if (!loose) return fail("End of buffer reached while parsing UTF8 in \"\" string."), false;
      appendUTF8(s, kReplacementCharacter);
      p_ = end_;
      return true;
    }
    // The lead byte's payload mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation bytes.
    uint32_t cp = b0 & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if ((p_[k] & 0xC0) != 0x80) {
        ok = false;
        // The lead byte and the good continuation bytes before the bad one are consumed. The bad
        // byte is read again as the next character.
        extra = k - 1;
        break;
      }
      cp = (cp << 6) | (p_[k] & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // Overlong forms, values above U+10FFFF and surrogates are rejected. For example, C0 80
    // decodes to 0, which is below 0x80.
    if (ok && (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      if (!loose) return fail("Illegal UTF8 sequence found in \"\" string."), false;
      appendUTF8(s, kReplacementCharacter);
      p_ += extra + 1;
      return true;
    }
    s.append(reinterpret_cast<const char*>(p_), static_cast<size_t>(extra) + 1);
    p_ += extra + 1;
    return true;
  }

  bool parseString() {
    ++p_;  // the opening quote
    std::string s;
    const bool loose = (options_ & JKParseOptionLooseUnicode) != 0;
    for (;;) {
      if (p_ >= end_) return fail("Reached the end of the buffer."), false;
      const unsigned char c = *p_;
      if (c == '"') {
        ++p_;
        break;
      }
      // Raw control bytes are not allowed inside a string; they must be escaped.
      if (c < 0x20) return fail(format("Invalid character < 0x20 found in string: 0x%2.2x.", c)), false;
      if (c >= 0x80) {
        if (!copyUTF8(s)) return false;
        continue;
      }
      if (c != '\\') {
        s.push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      if (++p_ >= end_) return fail("Reached the end of the buffer."), false;
      const unsigned char e = *p_++;
      switch (e) {
        case '"': s.push_back('"'); break;
        case '\\': s.push_back('\\'); break;
        case '/': s.push_back('/'); break;
        case 'b': s.push_back('\b'); break;
        case 'f': s.push_back('\f'); break;
        case 'n': s.push_back('\n'); break;
        case 'r': s.push_back('\r'); break;
        case 't': s.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!readHex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              if (!loose) {
                return fail(
                           "Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape "
                           "sequence."),
                       false;
              }
              cp = kReplacementCharacter;
            } else {
              p_ += 2;
              uint32_t low = 0;
              if (!readHex4(&low)) return false;
              if (low < 0xDC00 || low > 0xDFFF) {
                // In loose mode both escapes are consumed and become one U+FFFD.
                if (!loose) return fail("Illegal \\u Unicode escape sequence."), false;
                cp = kReplacementCharacter;
              } else {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              }
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (!loose) return fail("Illegal \\u Unicode escape sequence."), false;
            cp = kReplacementCharacter;
          }
          appendUTF8(s, cp);
          break;
        }
        default: return fail("Invalid escape sequence found in \"\" string."), false;
      }
    }
    if (s.empty()) {
      value_ = Ref<Object>(sharedEmptyString());
    } else {
      value_ = Ref<Object>(cache_.lookup(stringHash(s), TokenCache::StringValue, s, [&] { return String::string(s); }));
    }
    return true;
  }

  // Reads the JSON number grammar. A leading 0 ends the integer part, so "01" reads 0 and leaves
  // "1" as the next token. A fraction or exponent makes a double. Negative integers go through
  // strtoll, the rest through strtoull.
  bool parseNumber() {
    const unsigned char* begin = p_;
    bool isDouble = false;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (!digit()) return fail("Invalid number."), false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (digit()) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      isDouble = true;
      if (!digit()) return fail("Invalid number."), false;
      while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      isDouble = true;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digit()) return fail("Invalid number."), false;
      while (digit()) ++p_;
    }
    const std::string text(reinterpret_cast<const char*>(begin), static_cast<size_t>(p_ - begin));
    // As an integer, "-0" would lose its sign, so it is read as a double.
    if (text == "-0") isDouble = true;
    char* stop = nullptr;
    errno = 0;
    if (isDouble) {
      // Overflow such as "1e400" fails, and so does underflow to zero.
      const double d = std::strtod(text.c_str(), &stop);
      // strtod flags a subnormal result too, though it holds the value.
      if (errno == ERANGE && (d == 0 || std::isinf(d))) {
        return fail(format("The value '%s' could not be represented as a 'double' due to %s.", text.c_str(),
                           d == 0 ? "underflow" : "overflow")),
               false;
      }
      // Every double uses the same hash, so doubles differ in their probe slots only by text
      // length, and the byte comparison tells them apart.
      value_ = Ref<Object>(
          cache_.lookup(kHashSeed + 13, TokenCache::DoubleValue, text, [&] { return Number::numberWithDouble(d); }));
    } else if (negative) {
      const long long v = std::strtoll(text.c_str(), &stop, 10);
      if (errno == ERANGE) {
        return fail(format("The value '%s' exceeded the minimum value that could be represented: %lld.", text.c_str(),
                           LLONG_MIN)),
               false;
      }
      value_ = Ref<Object>(cache_.lookup(static_cast<uint32_t>(v) + kHashSeed + 7, TokenCache::SignedValue, text,
                                         [&] { return Number::numberWithInt(v); }));
    } else {
      const unsigned long long v = std::strtoull(text.c_str(), &stop, 10);
      if (errno == ERANGE) {
        return fail(format("The value '%s' exceeded the maximum value that could be represented: %llu.", text.c_str(),
                           ULLONG_MAX)),
               false;
      }
      value_ =
          Ref<Object>(cache_.lookup(static_cast<uint32_t>(v) + kHashSeed + 11, TokenCache::UnsignedValue, text, [&] {
            // Values above LLONG_MAX, such as 9223372036854775808, are kept as unsigned; the rest
            // are kept as signed.
            return v > static_cast<unsigned long long>(LLONG_MAX) ? Number::numberWithUnsigned(v)
                                                                  : Number::numberWithInt(static_cast<int64_t>(v));
          }));
    }
    if (stop != text.c_str() + text.size()) {
      return fail("The conversion function did not consume all of the number tokens characters."), false;
    }
    return true;
  }

  bool isValueToken() const {
    return token_ == Token::String || token_ == Token::Number || token_ == Token::True || token_ == Token::False ||
           token_ == Token::Null || token_ == Token::ArrayBegin || token_ == Token::ObjectBegin;
  }

  // The finished value of the current token (a collection is parsed whole).
  Object* valueOfToken(unsigned depth) {
    // Literals are made fresh on each call. Strings and numbers come from value_, and a collection
    // is parsed in full one level deeper.
    switch (token_) {
      case Token::True: return Number::numberWithBool(true);
      case Token::False: return Number::numberWithBool(false);
      case Token::Null: return Null::null();
      case Token::String:
      case Token::Number: return value_.get();
      default: return parseCollection(depth + 1);
    }
  }

  std::string tokenText() const { return std::string(reinterpret_cast<const char*>(tokenStart_), p_ - tokenStart_); }

  Object* expected(const char* a, const char* b = nullptr) {
    const std::string found = tokenText();
    const int n = static_cast<int>(found.size());
    // The found token is printed with its length as precision, so only its own bytes appear.
    if (b) return fail(format("Expected %s or %s, not '%*.*s'", a, b, n, n, found.c_str()));
    return fail(format("Expected %s, not '%*.*s'", a, n, n, found.c_str()));
  }

  // A fault for a token that does not fit; names a wrong closer or comma plainly.
  Object* unexpected(const char* first, bool commaFits, const char* closer) {
    // A stray comma or closer is named plainly. Otherwise the message says what was wanted. For
    // example, "[1:]" gives "Expected a comma or a ']', not ':'".
    switch (token_) {
      case Token::Comma: return fail("Unexpected ','.");
      case Token::ArrayEnd: return fail("Unexpected ']'.");
      case Token::ObjectEnd: return fail("Unexpected '}'.");
      case Token::String:
        if (!first) return fail("Unexpected string.");
        break;
      default:
        if (!first && isValueToken()) return fail("Unexpected value.");
        break;
    }
    if (first && closer) return expected(first, closer);
    if (first) return expected(first);
    return commaFits ? expected("a comma", closer) : expected(closer);
  }

  // A state the grammar cannot reach: named with its place so that a report can be traced.
  Object* internalError(int line) { return fail(format("Internal error: %s line #%d", "JSONDecoder.cpp", line)); }

  // At '[' or '{'.
  Object* parseCollection(unsigned depth) {
    if (token_ != Token::ArrayBegin && token_ != Token::ObjectBegin) return internalError(__LINE__);
    // The top-level collection is depth 0, and any collection at depth kJKMaxParseDepth or deeper
    // fails.
    if (depth >= kJKMaxParseDepth)
      return fail(format("Nesting deeper than %u levels is not parsed.", kJKMaxParseDepth));
    return token_ == Token::ArrayBegin ? parseArray(depth) : parseObject(depth);
  }

  Object* parseArray(unsigned depth) {
    Ref<JKArray> array = adopt(new JKArray());
    // The states accept "[]" and "[1,2]". A closer right after a comma, as in "[1,]", fails with
    // "Unexpected ']'.".
    enum { Start, AfterValue, AfterComma } state = Start;
    for (;;) {
      // next() returning false with no fault recorded means the input ran out.
      if (!next()) return error_.empty() ? fail("Reached the end of the buffer.") : nullptr;
      if (token_ == Token::ArrayEnd && state != AfterComma) break;
      if (token_ == Token::Comma && state == AfterValue) {
        state = AfterComma;
        continue;
      }
      if (isValueToken() && state != AfterValue) {
        Object* v = valueOfToken(depth);
        if (!v) return nullptr;
        // The element is stored directly, before any mutability is set.
        array->objects_.push_back(Ref<Object>(v));
        state = AfterValue;
        continue;
      }
      if (state == Start) return unexpected("a value", false, "a ']'");
      if (state == AfterValue) return unexpected(nullptr, true, "a ']'");
      return unexpected("a value", false, nullptr);
    }
    // Immutable results keep a counter of 0, and mutable ones start at 1.
    if (mutable_) array->mutations_ = 1;
    return array.detach()->autorelease();
  }

  Object* parseObject(unsigned depth) {
    Ref<JKDictionary> dict = adopt(new JKDictionary());
    // Members are gathered first, so the table is sized once and not regrown while filling.
    std::vector<std::pair<Ref<Object>, Ref<Object>>> members;
    enum { Start, AfterValue, AfterComma } state = Start;
    for (;;) {
      if (!next()) return error_.empty() ? fail("Reached the end of the buffer.") : nullptr;
      if (token_ == Token::ObjectEnd && state != AfterComma) break;
      if (token_ == Token::Comma && state == AfterValue) {
        state = AfterComma;
        continue;
      }
      // Keys must be strings. They are inserted without copy(), unlike setObject, and may be
      // shared cache objects.
      if (token_ == Token::String && state != AfterValue) {
        Ref<Object> key = value_;
        if (!next() || token_ != Token::Colon) return error_.empty() ? fail("Expected ':'.") : nullptr;
        if (!next()) return error_.empty() ? fail("Reached the end of the buffer.") : nullptr;
        if (!isValueToken()) return unexpected("a value", false, nullptr);
        Object* v = valueOfToken(depth);
        if (!v) return nullptr;
        members.emplace_back(std::move(key), Ref<Object>(v));
        state = AfterValue;
        continue;
      }
      if (state == Start) return unexpected("a \"STRING\"", false, "a '}'");
      if (state == AfterValue) return unexpected(nullptr, true, "a '}'");
      return unexpected("a \"STRING\"", false, nullptr);
    }
    dict->growFor(members.size());
    for (auto& [key, value] : members) {
      const size_t hash = key->hash();
      // Duplicate keys go through insert, so the last value wins.
      dict->insert(std::move(key), std::move(value), hash);
    }
    if (mutable_) dict->mutations_ = 1;
    return dict.detach()->autorelease();
  }

  // Cursor state for one parse. p_ moves forward only, tokenStart_ marks the current token for
  // fault positions, and line_ counts from 1.
  const unsigned char* p_;
  const unsigned char* const end_;
  const unsigned char* const start_;
  const unsigned options_;
  const bool mutable_;
  TokenCache& cache_;
  size_t line_ = 1;
  Token token_ = Token::None;
  const unsigned char* tokenStart_ = nullptr;
  size_t tokenLine_ = 1;
  Ref<Object> value_;
  std::string error_;
  size_t errorIndex_ = 0;
  size_t errorLine_ = 0;
};

}  // namespace json_detail

JSONDecoder::JSONDecoder(unsigned parseOptions) : options_(parseOptions) {
  // Any value numerically above JKParseOptionValidFlags is rejected.
  if (parseOptions > JKParseOptionValidFlags) throw std::invalid_argument("Invalid parse options.");
  // One cache per decoder, reused by all of its parses.
  cache_ = std::make_unique<json_detail::TokenCache>();
}

JSONDecoder::~JSONDecoder() = default;

void JSONDecoder::clearCache() {
  if (cache_) cache_->clear();
}

Object* JSONDecoder::parse(const char* text, size_t length, bool mutableCollections, JKError* error) {
  // error is reset first, so after a successful parse it holds a default JKError.
  if (error) *error = JKError{};
  if (!text) throw std::invalid_argument("The string argument is NULL.");
  if (!cache_) throw std::logic_error("parseState is NULL.");
  json_detail::Parser parser(text, length, options_, mutableCollections, *cache_);
  Object* result = parser.run();
  if (!result && error) {
    // A general message covers a nullptr result that recorded no fault.
    error->localizedDescription = parser.error().empty() ? "Unable to parse JSON." : parser.error();
    error->atIndex = parser.errorIndex();
    error->lineNumber = parser.errorLine();
  }
  return result;
}

Object* JSONDecoder::objectWithUTF8String(const char* text, size_t length, JKError* error) {
  return parse(text, length, false, error);
}
Object* JSONDecoder::mutableObjectWithUTF8String(const char* text, size_t length, JKError* error) {
  return parse(text, length, true, error);
}
// Empty data may have no storage at all; it is still text, with nothing in it.
static const char* textOf(Data* data) {
  // Empty data then fails with "Reached the end of the buffer.".
  return data->length() ? reinterpret_cast<const char*>(data->bytes()) : "";
}

Object* JSONDecoder::objectWithData(Data* data, JKError* error) {
  if (!data) throw std::invalid_argument("The jsonData argument is NULL.");
  return parse(textOf(data), data->length(), false, error);
}
Object* JSONDecoder::mutableObjectWithData(Data* data, JKError* error) {
  if (!data) throw std::invalid_argument("The jsonData argument is NULL.");
  return parse(textOf(data), data->length(), true, error);
}

Object* objectFromJSONString(String* s, unsigned options, JKError* error) {
  if (!s) throw std::invalid_argument("The string argument is NULL.");
  // Each call builds its own decoder, so these calls share no cache.
  return JSONDecoder(options).objectWithUTF8String(s->str().data(), s->str().size(), error);
}
Object* mutableObjectFromJSONString(String* s, unsigned options, JKError* error) {
  if (!s) throw std::invalid_argument("The string argument is NULL.");
  return JSONDecoder(options).mutableObjectWithUTF8String(s->str().data(), s->str().size(), error);
}
Object* objectFromJSONData(Data* d, unsigned options, JKError* error) {
  // The null check is done in objectWithData.
  return JSONDecoder(options).objectWithData(d, error);
}
Object* mutableObjectFromJSONData(Data* d, unsigned options, JKError* error) {
  return JSONDecoder(options).mutableObjectWithData(d, error);
}

}  // namespace cb
