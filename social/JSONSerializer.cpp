/*
 * Turns strings, numbers, null and nested arrays and dictionaries (the platform's and the
 * decoder's kinds) into JSON text, returned as a String or Data. serializeObject checks the
 * delegate and the top-level class the encode option demands, then runs a Writer, which walks the
 * object depth-first, appends to one string and stops at the first error, keeping its message. An
 * unsupported object goes once through a block or delegate formatter, and the replacement must
 * itself be supported. Per thread, the Writer keeps an atom cache that lets a repeated string,
 * number or null be copied from earlier output, plus the last output length to size the next
 * buffer. The public JSONData and JSONString functions only pick the encode options.
 */
#include "social/JSONSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "social/JSONDecoder.h"

namespace cb {
namespace {

// Either kind of array or dictionary counts; a null pointer gives false.
bool isCollection(const Object* o) {
  return o &&
         (o->isKindOf<Array>() || o->isKindOf<Dictionary>() || o->isKindOf<JKArray>() || o->isKindOf<JKDictionary>());
}

// The number of slots in each thread's atom cache; slotOf reduces every address modulo this.
constexpr size_t kAtomCacheSlots = 1024;
// A writer reserves at most this much from the thread's last output.
constexpr size_t kMostReserved = size_t{4} << 20;

// Error messages name a null object as "NULL".
const char* className(const Object* o) { return o ? o->className() : "NULL"; }

// Decodes one UTF-8 sequence at s[i]; false for a malformed one.
bool nextCodePoint(const std::string& s, size_t& i, uint32_t* out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra = 0;
  uint32_t cp = 0;
  if (b0 < 0x80) {
    *out = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07;
  } else {
    return false;
  }
  // The last continuation byte sits at i + extra, so that index must be below the size; a
  // truncated sequence at the end is refused.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, values past U+10FFFF and surrogates. For example, the bytes C3 A9 give
  // cp = 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least kSmallest[1] = 0x80, so it is
  // accepted.
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // `i` moves past the sequence only on success; on failure it is left on the lead byte.
  i += extra + 1;
  *out = cp;
  return true;
}

// Used to refuse a whole string before any of it is written; ASCII bytes are stepped over without
// decoding.
bool validUTF8(const std::string& s) {
  uint32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else if (!nextCodePoint(s, i, &cp)) {
      return false;
    }
  }
  return true;
}

// One Writer serves one serializeObject call: it owns the output and error text, tracks the
// nesting depth and holds the formatter replacements until it is destroyed.
class Writer {
 public:
  Writer(unsigned options, unsigned encodeOption, const JKFormatterBlock& block, Object* delegate,
         JKFormatterSelector selector)
      : options_(options), encodeOption_(encodeOption), block_(block), delegate_(delegate), selector_(selector) {
    // Sizes the buffer from this thread's previous output, capped at 4 MiB.
    out_.reserve(std::min(lastLength(), kMostReserved));
  }
  // Records this output's size so the next Writer on the thread can reserve that much at once.
  ~Writer() { lastLength() = out_.size(); }

  bool write(Object* object) {
    if (!object) return fail("Unable to serialize object class %s.", "NULL");
    return writeObject(object, false);
  }
  const std::string& out() const { return out_; }
  const std::string& error() const { return error_; }

 private:
  // Only the first message is kept, so the false returns that unwind the recursion do not
  // overwrite it; vsnprintf truncates it to 511 characters.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (error_.empty()) {
      char text[512];
      va_list args;
      va_start(args, format);
      std::vsnprintf(text, sizeof(text), format, args);
      va_end(args);
      error_ = text;
    }
    return false;
  }

  bool pretty() const { return (options_ & JKSerializeOptionPretty) != 0; }

  void newline() {
    if (!pretty()) return;
    out_.push_back('\n');
    // Two spaces of indentation per open collection.
    out_.append(static_cast<size_t>(depth_) * 2, ' ');
  }

  // The slot of an object in the atom cache: its address hashed.
  static size_t slotOf(const Object* o) {
    const auto p = reinterpret_cast<uintptr_t>(o);
    // Mixes several shifts of the address into an index from 0 to 1023. Colliding objects simply
    // overwrite each other's slot, since a hit also needs the same address.
    return (((p >> 21) ^ (p >> 9)) + (p >> 4)) % kAtomCacheSlots;
  }

  // The kinds the writer knows. The exact classes are told apart by their
  // type alone; a subclass takes the slower casts.
  enum class Kind { String, Number, Dictionary, Array, JKDictionary, JKArray, Null, Other };
  // Compares exact dynamic types only, so a subclass of any listed class yields Other and is
  // resolved by the dynamic_casts in writeObject.
  static Kind kindOf(Object* o) {
    const std::type_info& t = typeid(*o);
    if (t == typeid(String)) return Kind::String;
    if (t == typeid(Number)) return Kind::Number;
    if (t == typeid(JKDictionary)) return Kind::JKDictionary;
    if (t == typeid(JKArray)) return Kind::JKArray;
    if (t == typeid(Dictionary)) return Kind::Dictionary;
    if (t == typeid(Array)) return Kind::Array;
    if (t == typeid(Null)) return Kind::Null;
    return Kind::Other;
  }

  bool writeObject(Object* object, bool formatted) {
    const Kind kind = kindOf(object);
    switch (kind) {
      // Collections never go through the atom cache; only scalars are recorded there.
      case Kind::JKDictionary: return writeDictionary(static_cast<JKDictionary*>(object));
      case Kind::JKArray: return writeArray(*static_cast<JKArray*>(object));
      case Kind::Dictionary: return writeDictionary(static_cast<Dictionary*>(object));
      case Kind::Array: return writeArray(*static_cast<Array*>(object));
      default: break;
    }
    // A string, number or null written before is copied from the output.
    AtomSlot& slot = cache_[slotOf(object)];
    // A hit needs this call's generation and the same address, so slots left by earlier calls on
    // the thread are ignored.
    if (slot.generation == generation_ && slot.object == object) {
      out_.append(out_, slot.offset, slot.length);
      return true;
    }
    const size_t start = out_.size();
    String* s = kind == Kind::String ? static_cast<String*>(object) : nullptr;
    Number* n = kind == Kind::Number ? static_cast<Number*>(object) : nullptr;
    if (kind == Kind::Other) {
      s = dynamic_cast<String*>(object);
      n = s ? nullptr : dynamic_cast<Number*>(object);
    }
    if (s) {
      // The trim-quotes option drops quotes only at depth 0, that is, for a top-level string;
      // strings inside a collection, keys included, are always quoted.
      if (!writeString(s->str(), (encodeOption_ & JKEncodeOptionStringObjTrimQuotes) == 0 || depth_ > 0)) {
        return false;
      }
    } else if (n) {
      if (!writeNumber(n)) return false;
    } else if (kind == Kind::Null) {
      out_ += "null";
    } else if (auto* d = dynamic_cast<Dictionary*>(object)) {
      return writeDictionary(d);
    } else if (auto* a = dynamic_cast<Array*>(object)) {
      return writeArray(*a);
    } else if (auto* jd = dynamic_cast<JKDictionary*>(object)) {
      return writeDictionary(jd);
    } else if (auto* ja = dynamic_cast<JKArray*>(object)) {
      return writeArray(*ja);
    } else if (dynamic_cast<Null*>(object)) {
      out_ += "null";
    } else {
      return writeUnsupported(object, formatted);
    }
    // Records where this scalar's text sits in the output, so a later appearance of the same
    // object can copy it.
    slot = AtomSlot{object, generation_, start, out_.size() - start};
    return true;
  }

  bool writeUnsupported(Object* object, bool formatted) {
    // A replacement that is itself unsupported arrives with formatted set and fails, so the
    // formatter runs at most once per chain. When both exist, the block is used before the
    // delegate.
    if (formatted || (!block_ && !delegate_)) return fail("Unable to serialize object class %s.", className(object));
    Object* replacement = block_ ? block_(object) : selector_.selector(delegate_, object);
    // Retained, even when null, until the Writer ends, so a replacement's address cannot be reused
    // by another object while it may still sit in the atom cache.
    replacements_.push_back(Ref<Object>(replacement));
    const bool supported = replacement && (dynamic_cast<String*>(replacement) || dynamic_cast<Number*>(replacement) ||
                                           isCollection(replacement) || dynamic_cast<Null*>(replacement));
    if (!supported) {
      return fail(
          "Unable to serialize object class %s that was returned by the unsupported class formatter.  Original "
          "object class was %s.",
          className(replacement), className(object));
    }
    return writeObject(replacement, true);
  }

  bool writeString(const std::string& s, bool quotes) {
    const bool escapeUnicode = (options_ & JKSerializeOptionEscapeUnicode) != 0;
    // The check runs before anything is appended, so a bad string leaves no partial text of its
    // own.
    if (!validUTF8(s)) {
      return fail(escapeUnicode ? "Error converting UTF8."
                                : "An error occurred converting the contents of a NSString to UTF8.");
    }
    if (quotes) out_.push_back('"');
    char escape[16];
    for (size_t i = 0; i < s.size();) {
      // A run that needs no escape goes in whole.
      size_t plain = i;
      while (plain < s.size() && isPlain(static_cast<unsigned char>(s[plain]), escapeUnicode)) ++plain;
      if (plain > i) {
        out_.append(s, i, plain - i);
        i = plain;
        continue;
      }
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        if (!escapeUnicode) {
          out_.push_back(static_cast<char>(c));
          ++i;
          continue;
        }
        uint32_t cp = 0;
        // Cannot fail here because the string passed validUTF8; it also moves `i` past the
        // sequence.
        nextCodePoint(s, i, &cp);
        if (cp > 0xFFFF) {
          cp -= 0x10000;
          std::snprintf(escape, sizeof(escape), "\\u%4.4x\\u%4.4x", 0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF));
        } else {
          std::snprintf(escape, sizeof(escape), "\\u%4.4x", cp);
        }
        out_ += escape;
        continue;
      }
      ++i;
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        // A slash is escaped only with the option; otherwise it is written as it is.
        case '/': out_ += (options_ & JKSerializeOptionEscapeForwardSlashes) ? "\\/" : "/"; break;
        case '\b': out_ += "\\b"; break;
        case '\t': out_ += "\\t"; break;
        case '\n': out_ += "\\n"; break;
        case '\f': out_ += "\\f"; break;
        case '\r': out_ += "\\r"; break;
        default:
          if (c < 0x20) {
            std::snprintf(escape, sizeof(escape), "\\u%4.4x", c);
            out_ += escape;
          } else {
            out_.push_back(static_cast<char>(c));
          }
      }
    }
    if (quotes) out_.push_back('"');
    return true;
  }

  static bool isPlain(unsigned char c, bool escapeUnicode) {
    return c >= 0x20 && c != '"' && c != '\\' && c != '/' && (c < 0x80 || !escapeUnicode);
  }

  bool writeNumber(const Number* n) {
    // to_chars writes what printf's "%lld", "%llu" and "%.17g" write.
    char text[64];
    std::to_chars_result r{text, std::errc()};
    switch (n->kind()) {
      case Number::Kind::Bool: out_ += n->boolValue() ? "true" : "false"; return true;
      case Number::Kind::Int:
        r = std::to_chars(text, text + sizeof(text), static_cast<long long>(n->longLongValue()));
        break;
      case Number::Kind::UInt:
        r = std::to_chars(text, text + sizeof(text), static_cast<unsigned long long>(n->unsignedLongLongValue()));
        break;
      case Number::Kind::Real: {
        const double d = n->doubleValue();
        // NaN and both infinities are refused, since JSON has no form for them.
        if (!std::isfinite(d))
          return fail("Floating point values must be finite.  JSON does not support NaN or Infinity.");
        // Seventeen significant digits in general format let every double read back exactly; 0.1
        // is written as 0.10000000000000001.
        r = std::to_chars(text, text + sizeof(text), d, std::chars_format::general, 17);
        break;
      }
    }
    out_.append(text, r.ptr);
    return true;
  }

  bool enter() {
    // Each array or dictionary level enters once, so depth_ counts the open collections and bounds
    // the recursion.
    if (depth_ >= kJKMaxNestingDepth)
      return fail("Nesting deeper than %u levels cannot be serialized.", kJKMaxNestingDepth);
    ++depth_;
    return true;
  }

  using Member = std::pair<Object*, Object*>;

  // The members of the dictionary being written at this depth; the buffers
  // are kept from one dictionary to the next.
  std::vector<Member>& membersBuffer() {
    // Each depth keeps its own buffer because an outer dictionary's members are still being
    // iterated while a nested dictionary fills its own. Clearing a buffer keeps its capacity for
    // the next dictionary at that depth.
    if (memberBuffers_.size() <= depth_) memberBuffers_.resize(depth_ + 1);
    std::vector<Member>& members = memberBuffers_[depth_];
    members.clear();
    return members;
  }

  bool writeDictionary(Dictionary* d) {
    std::vector<Member>& members = membersBuffer();
    for (const Dictionary::Entry& e : *d) members.emplace_back(e.key.get(), e.value.get());
    return writeMembers(members);
  }

  bool writeDictionary(JKDictionary* d) {
    std::vector<Member>& members = membersBuffer();
    d->enumerateKeysAndObjects([&](Object* key, Object* value) { members.emplace_back(key, value); });
    return writeMembers(members);
  }

  bool writeMembers(std::vector<Member>& members) {
    if (!enter()) return false;
    out_.push_back('{');
    for (const Member& m : members) {
      // Every key is checked before any member is written; on failure the partial output is
      // discarded with the Writer.
      if (!dynamic_cast<String*>(m.first)) return fail("Key must be a string object.");
    }
    if (pretty()) {
      // Pretty output orders keys by their UTF-16 code units, and the sort is stable; compact
      // output keeps the collection's own order.
      std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
        return static_cast<String*>(a.first)->utf16() < static_cast<String*>(b.first)->utf16();
      });
    }
    newline();
    for (size_t i = 0; i < members.size(); ++i) {
      if (i) {
        out_.push_back(',');
        newline();
      }
      // Keys go through writeObject too, so they are quoted (depth_ is above 0 here) and can be
      // copied from the atom cache.
      if (!writeObject(members[i].first, false)) return false;
      out_ += pretty() ? ": " : ":";
      if (!writeObject(members[i].second, false)) return false;
    }
    // Decrementing before the newline puts the closing brace at the outer indentation: a pretty
    // top-level {"a":1} becomes {, newline, two spaces and "a": 1, newline, then }.
    --depth_;
    newline();
    out_.push_back('}');
    return true;
  }

  template <class Elements>
  bool writeArray(const Elements& elements) {
    if (!enter()) return false;
    out_.push_back('[');
    newline();
    bool first = true;
    for (const Ref<Object>& element : elements) {
      if (!first) {
        out_.push_back(',');
        newline();
      }
      first = false;
      if (!writeObject(element.get(), false)) return false;
    }
    --depth_;
    newline();
    out_.push_back(']');
    return true;
  }

  struct AtomSlot {
    const Object* object = nullptr;
    uint64_t generation = 0;  // the call that filled it
    size_t offset = 0;
    size_t length = 0;
  };

  // One atom cache per thread, kept between calls: a call only trusts the
  // slots of its own generation, so nothing needs clearing (a formatter that
  // serializes again inside a call just costs the outer call some hits).
  static std::vector<AtomSlot>& threadCache() {
    // Shared by every Writer on the thread; never cleared, only outdated by the generation.
    thread_local std::vector<AtomSlot> cache(kAtomCacheSlots);
    return cache;
  }
  // The length of this thread's last output: the next one is often alike,
  // and room made at once spares the copies of a growing text.
  static size_t& lastLength() {
    thread_local size_t length = 0;
    return length;
  }
  static uint64_t nextGeneration() {
    thread_local uint64_t generation = 0;
    // Starts from 1, so the generation 0 of a fresh slot never matches a call.
    return ++generation;
  }

  const unsigned options_;
  const unsigned encodeOption_;
  // Refers to the caller's block; the Writer exists only within serializeObject, which holds that
  // argument.
  const JKFormatterBlock& block_;
  Object* delegate_;
  JKFormatterSelector selector_;
  unsigned depth_ = 0;
  // Formatter results live as long as the call: the atom cache knows objects by address.
  std::vector<Ref<Object>> replacements_;
  std::string out_;
  std::string error_;
  // A deque: a deeper dictionary adds a buffer without moving the ones in use.
  std::deque<std::vector<Member>> memberBuffers_;
  std::vector<AtomSlot>& cache_ = threadCache();
  const uint64_t generation_ = nextGeneration();
};

}  // namespace

Object* JKSerializer::serializeObject(Object* object, unsigned options, unsigned encodeOption,
                                      const JKFormatterBlock& block, Object* delegate, JKFormatterSelector selector,
                                      JKError* error) {
  // Cleared first, so a success leaves an empty error.
  if (error) *error = JKError{};
  if (delegate) {
    if (!selector) throw std::invalid_argument("The delegate argument is not NULL, but the selector argument is NULL.");
    // A delegate without a selector, or one the selector's check rejects, throws instead of
    // reporting an error.
    if (!selector.respondedBy || !selector.respondedBy(delegate)) {
      throw std::invalid_argument(
          "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
    }
  }
  auto report = [&](const std::string& message) -> Object* {
    if (error) error->localizedDescription = message;
    return nullptr;
  };
  char text[256];
  // The top-level class checks run before anything is written.
  if ((encodeOption & JKEncodeOptionCollectionObj) && !isCollection(object)) {
    std::snprintf(text, sizeof(text), "Unable to serialize object class %s, expected a NSArray or NSDictionary.",
                  className(object));
    return report(text);
  }
  if ((encodeOption & JKEncodeOptionStringObj) && !dynamic_cast<String*>(object)) {
    std::snprintf(text, sizeof(text), "Unable to serialize object class %s, expected a NSString.", className(object));
    return report(text);
  }
  Writer writer(options, encodeOption, block, delegate, selector);
  if (!writer.write(object)) return report(writer.error());
  // The encode option's type bits pick the result; anything but string or data is reported as an
  // error even after a successful write.
  switch (encodeOption & JKEncodeOptionAsTypeMask) {
    case JKEncodeOptionAsString: return String::string(writer.out());
    case JKEncodeOptionAsData: return Data::dataWithBytes(writer.out().data(), writer.out().size());
    default: return report("Unknown encode as type.");
  }
}

namespace {

constexpr unsigned kStringAsData = JKEncodeOptionAsData | JKEncodeOptionStringObj;
constexpr unsigned kStringAsString = JKEncodeOptionAsString | JKEncodeOptionStringObj;
constexpr unsigned kCollectionAsData = JKEncodeOptionAsData | JKEncodeOptionCollectionObj;
constexpr unsigned kCollectionAsString = JKEncodeOptionAsString | JKEncodeOptionCollectionObj;

// The cast matches only because each caller pairs AsData with Data and AsString with String.
template <class R>
R* run(Object* object, unsigned options, unsigned encodeOption, const JKFormatterBlock& block, Object* delegate,
       JKFormatterSelector selector, JKError* error) {
  return static_cast<R*>(
      JKSerializer::serializeObject(object, options, encodeOption, block, delegate, selector, error));
}

// Leaving out the quotes adds the trim option, which affects only the top-level string.
unsigned quotes(unsigned encodeOption, bool includeQuotes) {
  return includeQuotes ? encodeOption : encodeOption | JKEncodeOptionStringObjTrimQuotes;
}

}  // namespace

Data* JSONData(String* s) { return JSONDataWithOptions(s, JKSerializeOptionNone, true, nullptr); }
Data* JSONDataWithOptions(String* s, unsigned options, bool includeQuotes, JKError* error) {
  return run<Data>(s, options, quotes(kStringAsData, includeQuotes), nullptr, nullptr, {}, error);
}
String* JSONString(String* s) { return JSONStringWithOptions(s, JKSerializeOptionNone, true, nullptr); }
String* JSONStringWithOptions(String* s, unsigned options, bool includeQuotes, JKError* error) {
  return run<String>(s, options, quotes(kStringAsString, includeQuotes), nullptr, nullptr, {}, error);
}

// These forms give no formatter, so any unsupported object inside the collection makes the call
// fail.
Data* JSONData(Object* c) { return JSONDataWithOptions(c, JKSerializeOptionNone, nullptr); }
Data* JSONDataWithOptions(Object* c, unsigned options, JKError* error) {
  return run<Data>(c, options, kCollectionAsData, nullptr, nullptr, {}, error);
}
// Unsupported objects are passed to the delegate through the selector, which serializeObject
// checks first.
Data* JSONDataWithOptions(Object* c, unsigned options, Object* delegate, JKFormatterSelector selector, JKError* error) {
  return run<Data>(c, options, kCollectionAsData, nullptr, delegate, selector, error);
}
// Unsupported objects are passed to the block, whose result must be a supported object.
Data* JSONDataWithOptions(Object* c, unsigned options, const JKFormatterBlock& block, JKError* error) {
  return run<Data>(c, options, kCollectionAsData, block, nullptr, {}, error);
}
String* JSONString(Object* c) { return JSONStringWithOptions(c, JKSerializeOptionNone, nullptr); }
String* JSONStringWithOptions(Object* c, unsigned options, JKError* error) {
  return run<String>(c, options, kCollectionAsString, nullptr, nullptr, {}, error);
}
String* JSONStringWithOptions(Object* c, unsigned options, Object* delegate, JKFormatterSelector selector,
                              JKError* error) {
  return run<String>(c, options, kCollectionAsString, nullptr, delegate, selector, error);
}
String* JSONStringWithOptions(Object* c, unsigned options, const JKFormatterBlock& block, JKError* error) {
  return run<String>(c, options, kCollectionAsString, block, nullptr, {}, error);
}

}  // namespace cb
