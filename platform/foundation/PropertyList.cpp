/*
 * Reads and writes property lists in XML and binary form. read looks at the leading bytes: the
 * binary magic goes to the detail binary reader, any other "bplist" prefix is refused, and
 * everything else is parsed by libplist and turned into foundation values by XMLReader. Writing
 * goes the other way, through XMLWriter or the binary writer. Each path builds its error message
 * in a local string, and the public entry points copy it to the caller's optional pointer through
 * setError. XML input has its nesting measured before libplist sees it, and every libplist tree is
 * owned by a PlistNode so it is freed on each return.
 */
#include "platform/foundation/PropertyList.h"

#include <plist/plist.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/detail/BinaryPropertyList.h"

namespace cb {

// ---- PlistUID -------------------------------------------------------------

PlistUID* PlistUID::uidWithValue(uint64_t value) {
  return createAutoreleased<PlistUID>([&](PlistUID* u) {
    u->value_ = value;
    return true;
  });
}

std::string PlistUID::description() const { return "<uid " + std::to_string(value_) + ">"; }

// Only another PlistUID with the same value is equal (a Number holding that value is not), which
// matches hash() being taken from value_ alone.
bool PlistUID::isEqual(const Object* other) const {
  auto* u = dynamic_cast<const PlistUID*>(other);
  return u && u->value_ == value_;
}

namespace {

// Returning false lets a caller fail and report in one statement, as writeFile does; with a null
// pointer the message is dropped.
bool setError(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// libplist trees are freed on every path.
struct PlistNode {
  // A child appended to an array or dictionary is freed with its parent, so a finished subtree is
  // handed out with std::exchange rather than freed here.
  plist_t node = nullptr;
  ~PlistNode() {
    if (node) plist_free(node);
  }
};

// ---- XML through libplist -------------------------------------------------

// libplist passes text through unchecked. Invalid UTF-8 (overlong forms,
// surrogates, stray bytes) becomes U+FFFD so every String we hand out is valid.
std::string validUTF8(std::string_view in) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; continuation bytes
    // and F8 to FF give 0, which marks the byte invalid.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    // A sequence cut off by the end of the input is rejected here before any of its missing bytes
    // is read.
    bool ok = len != 0 && i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(in[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Each length has a smallest code point, which turns away overlong forms. For example, C0 80
    // decodes to 0, which is below 0x80, so it fails. For length 0, index 0 is harmless because ok
    // is already false.
    static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= kMinForLength[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Only one byte is consumed, so the bytes after a bad lead byte are examined again. C0 80
      // therefore yields two replacement characters: one for C0 and one for the lone 80.
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

class XMLReader {
 public:
  // Depth counts the containers above node. A failure returns nullptr up through every level, and
  // fail keeps the innermost message.
  Ref<Object> convert(plist_t node, size_t depth) {
    if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Ref<Object>(Number::numberWithBool(b != 0));
      }
      case PLIST_UINT: {
        // libplist keeps every XML integer in 64 bits; the signed reading is
        // the one real files need (negative values), so it wins.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // A stored 0xFFFFFFFFFFFFFFFF comes back as -1.
        return Ref<Object>(Number::numberWithInt(static_cast<int64_t>(u)));
      }
      case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Ref<Object>(Number::numberWithDouble(d));
      }
      case PLIST_STRING: {
        uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        return Ref<Object>(String::string(validUTF8(s ? std::string_view(s, length) : std::string_view())));
      }
      case PLIST_DATA: {
        uint64_t length = 0;
        const char* p = plist_get_data_ptr(node, &length);
        return Ref<Object>(Data::dataWithBytes(p, p ? length : 0));
      }
      case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The microseconds become a fraction: sec 10 and usec 500000 give 10.5.
        return Ref<Object>(Date::dateWithTimeIntervalSinceReferenceDate(sec + usec / 1e6));
      }
      case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Ref<Object>(PlistUID::uidWithValue(u));
      }
      case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(node);
        Ref<Array> array(Array::arrayWithCapacity(count));
        for (uint32_t i = 0; i < count; ++i) {
          Ref<Object> item = convert(plist_array_get_item(node, i), depth + 1);
          // One failed child abandons the whole array, and the partial array is released with its
          // Ref.
          if (!item) return nullptr;
          array->addObject(item);
        }
        return array;
      }
      case PLIST_DICT: {
        Ref<Dictionary> dict(Dictionary::dictionary());
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = it != nullptr;
        while (ok) {
          char* key = nullptr;
          plist_t value = nullptr;
          plist_dict_next_item(node, it, &key, &value);
          // A null value marks the end of the iteration; a key returned with it is still freed.
          if (!value) {
            std::free(key);
            break;
          }
          Ref<Object> v = convert(value, depth + 1);
          // An entry with a value but no key is skipped without stopping the iteration; only a
          // failed value ends it, with ok false.
          if (v && key) dict->setObject(v, validUTF8(key));
          ok = v != nullptr;
          std::free(key);
        }
        std::free(it);
        return ok ? dict : nullptr;
      }
      default:
        return fail("unsupported XML element");
    }
  }

  const std::string& error() const { return error_; }

 private:
  Ref<Object> fail(const std::string& message) {
    if (error_.empty()) error_ = "XML property list: " + message;
    return nullptr;
  }
  std::string error_;
};

// libplist builds and frees its tree recursively: a document nested a few
// hundred thousand elements deep overflows the stack before our converter can
// refuse it. Element nesting is measured first; the plist and leaf elements
// wrap the values, so anything allowed by kMaxDepth stays under the limit.
bool xmlNestsTooDeep(const uint8_t* bytes, size_t length) {
  // With kMaxDepth 256, up to 259 open elements are allowed.
  constexpr size_t kLimit = PropertyList::kMaxDepth + 3;
  std::string_view doc(reinterpret_cast<const char*>(bytes), length);
  auto skipPast = [&](size_t from, std::string_view end) {
    size_t at = doc.find(end, from);
    // A missing terminator moves the scan to the end of the document, which ends the loop.
    return at == std::string_view::npos ? doc.size() : at + end.size();
  };
  size_t depth = 0;
  size_t i = 0;
  while ((i = doc.find('<', i)) != std::string_view::npos) {
    std::string_view rest = doc.substr(i);
    // Comments, CDATA, declarations and processing instructions never nest, so each is skipped
    // whole, and a '<' inside them is not counted.
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast(i + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skipPast(i + 9, "]]>");
    } else if (rest.substr(0, 2) == "<!" || rest.substr(0, 2) == "<?") {
      i = skipPast(i + 2, ">");
    } else if (rest.substr(0, 2) == "</") {
      // A stray closing tag leaves depth at zero rather than wrapping the unsigned counter.
      if (depth > 0) --depth;
      i = skipPast(i + 2, ">");
    } else {
      // An opening tag; quoted attribute values may hold '>'.
      size_t j = i + 1;
      char quote = 0;
      while (j < doc.size() && (quote || doc[j] != '>')) {
        // Outside quotes, either quote character opens a quoted run; inside, only the same
        // character closes it, so '>' within an attribute value does not end the tag.
        if (quote ? doc[j] == quote : (doc[j] == '"' || doc[j] == '\'')) quote = quote ? 0 : doc[j];
        ++j;
      }
      // A self-closing tag such as "<true/>" adds no depth, while a tag left unterminated at the
      // end counts as open. For example, "<dict><dict/></dict>" peaks at depth 1.
      if (j >= doc.size() || doc[j - 1] != '/') {
        if (++depth > kLimit) return true;
      }
      i = j < doc.size() ? j + 1 : doc.size();
    }
  }
  return false;
}

Ref<Object> readXML(const uint8_t* bytes, size_t length, std::string& error) {
  if (xmlNestsTooDeep(bytes, length)) {
    error = "XML property list: nesting too deep";
    return nullptr;
  }
  // libplist's XML scanner relies on a terminator; a zero-padded copy keeps
  // any look-ahead inside our buffer.
  constexpr size_t kPadding = 16;
  std::vector<char> text(length + kPadding, '\0');
  if (length) std::memcpy(text.data(), bytes, length);
  PlistNode root;
  // The length fits in 32 bits when this is reached through read, since kMaxInputSize, 256 << 20,
  // is below 2^32.
  plist_from_xml(text.data(), static_cast<uint32_t>(length), &root.node);
  if (!root.node) {
    error = "XML property list: malformed document";
    return nullptr;
  }
  XMLReader reader;
  Ref<Object> obj = reader.convert(root.node, 0);
  // The generic message covers a null result for which the converter gave no reason.
  if (!obj) error = reader.error().empty() ? "XML property list: malformed document" : reader.error();
  return obj;
}

class XMLWriter {
 public:
  // A new libplist node (caller frees) or nullptr.
  plist_t convert(const Object* obj, size_t depth) {
    if (!obj) return fail("nil value");
    if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");
    if (auto* s = dynamic_cast<const String*>(obj)) {
      // libplist measures strings with strlen; XML cannot carry NUL anyway.
      if (s->str().find('\0') != std::string::npos) return fail("string contains a NUL character");
      return plist_new_string(s->UTF8String());
    }
    if (auto* n = dynamic_cast<const Number*>(obj)) {
      switch (n->kind()) {
        case Number::Kind::Bool: return plist_new_bool(n->boolValue());
        // A negative Int is stored as its 64-bit two's complement, and XMLReader reads it back as
        // signed, so -5 round-trips.
        case Number::Kind::Int: return plist_new_uint(static_cast<uint64_t>(n->longLongValue()));
        case Number::Kind::UInt:
          // libplist would print it as a negative number.
          if (n->unsignedLongLongValue() > uint64_t(INT64_MAX)) return fail("unsigned integer too large for XML");
          return plist_new_uint(n->unsignedLongLongValue());
        case Number::Kind::Real: return plist_new_real(n->doubleValue());
      }
    }
    if (auto* d = dynamic_cast<const Data*>(obj))
      return plist_new_data(reinterpret_cast<const char*>(d->bytes()), d->length());
    if (auto* date = dynamic_cast<const Date*>(obj)) {
      // XML dates hold whole seconds; libplist holds them in 32 bits.
      const double t = std::floor(date->timeIntervalSinceReferenceDate());
      if (!(t >= INT32_MIN && t <= INT32_MAX)) return fail("date out of range for XML");
      return plist_new_date(static_cast<int32_t>(t), 0);
    }
    if (auto* uid = dynamic_cast<const PlistUID*>(obj)) return plist_new_uid(uid->value());
    // inProgress_ holds only the containers on the current path, and each is erased once it is
    // finished. The same array may therefore appear twice as siblings, but an array inside itself
    // fails. Leaf types are handled first because they cannot contain anything.
    if (inProgress_.count(obj)) return fail("container contains itself");
    if (auto* array = dynamic_cast<const Array*>(obj)) {
      inProgress_.insert(obj);
      // If a child fails, the PlistNode frees the partly built array.
      PlistNode node{plist_new_array()};
      for (const Ref<Object>& item : *array) {
        plist_t child = convert(item, depth + 1);
        if (!child) return nullptr;
        plist_array_append_item(node.node, child);
      }
      inProgress_.erase(obj);
      return std::exchange(node.node, nullptr);
    }
    if (auto* dict = dynamic_cast<const Dictionary*>(obj)) {
      inProgress_.insert(obj);
      PlistNode node{plist_new_dict()};
      for (const Dictionary::Entry& e : *dict) {
        auto* key = dynamic_cast<const String*>(e.key.get());
        // The key is checked before its value is converted, so a bad key stops the work before a
        // value subtree is built.
        if (!key) return fail("dictionary key is not a string");
        if (key->str().find('\0') != std::string::npos) return fail("string contains a NUL character");
        plist_t child = convert(e.value, depth + 1);
        if (!child) return nullptr;
        plist_dict_set_item(node.node, key->UTF8String(), child);
      }
      inProgress_.erase(obj);
      return std::exchange(node.node, nullptr);
    }
    // Any other class, such as Set, is refused with its class name in the message.
    return fail(std::string("a ") + obj->className() + " cannot be stored");
  }

  const std::string& error() const { return error_; }

 private:
  plist_t fail(const std::string& message) {
    if (error_.empty()) error_ = "XML property list: " + message;
    return nullptr;
  }
  std::unordered_set<const Object*> inProgress_;
  std::string error_;
};

bool writeXML(const Object* root, std::vector<uint8_t>& out, std::string& error) {
  XMLWriter writer;
  PlistNode node{writer.convert(root, 0)};
  if (!node.node) {
    error = writer.error();
    return false;
  }
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(node.node, &xml, &length);
  if (!xml) {
    error = "XML property list: libplist could not write the document";
    return false;
  }
  // The bytes are copied before the libplist buffer is freed.
  out.assign(xml, xml + length);
  plist_to_xml_free(xml);
  return true;
}

bool startsWith(const uint8_t* bytes, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // The length is compared first, so a short input is never read past its end.
  return length >= n && std::memcmp(bytes, prefix, n) == 0;
}

}  // namespace

// ---- PropertyList ---------------------------------------------------------

Object* PropertyList::read(const uint8_t* bytes, size_t length, std::string* error, Format* format) {
  std::string message;
  Ref<Object> root;
  // A null pointer is accepted only with length 0.
  if (!bytes && length) {
    message = "property list: no bytes";
  } else if (length > kMaxInputSize) {
    message = "property list: input too large";
  } else if (startsWith(bytes, length, detail::kBinaryPlistMagic)) {
    if (format) *format = Format::Binary;
    root = detail::readBinaryPropertyList(bytes, length, message);
  } else if (startsWith(bytes, length, "bplist")) {
    message = "binary property list: unsupported version";
  } else {
    // *format is set before parsing, so it is written even when the parse then fails.
    if (format) *format = Format::XML;
    root = readXML(bytes, length, message);
  }
  if (!root) {
    setError(error, message);
    return nullptr;
  }
  // detach hands the one reference held by root to the autorelease pool without a retain or
  // release.
  return autoreleased(root.detach());
}

Object* PropertyList::read(const Data* data, std::string* error) {
  if (!data) {
    setError(error, "property list: no data");
    return nullptr;
  }
  return read(data->bytes(), data->length(), error);
}

Object* PropertyList::readFile(const std::string& path, std::string* error) {
  Data* data = Data::dataWithContentsOfFile(path);
  if (!data) {
    setError(error, "property list: cannot read " + path);
    return nullptr;
  }
  return read(data, error);
}

bool PropertyList::write(const Object* root, Format format, std::vector<uint8_t>& out, std::string* error) {
  std::string message;
  // Any format other than Binary is written as XML.
  const bool ok = format == Format::Binary ? detail::writeBinaryPropertyList(root, out, message)
                                           : writeXML(root, out, message);
  if (!ok) setError(error, message);
  return ok;
}

Data* PropertyList::dataWithPropertyList(const Object* root, Format format, std::string* error) {
  std::vector<uint8_t> bytes;
  // write has already filled *error.
  if (!write(root, format, bytes, error)) return nullptr;
  return Data::dataWithVector(std::move(bytes));
}

bool PropertyList::writeFile(const Object* root, Format format, const std::string& path, bool atomically,
                             std::string* error) {
  Data* data = dataWithPropertyList(root, format, error);
  if (!data) return false;
  // setError returns false, which becomes the result.
  if (!data->writeToFile(path, atomically)) return setError(error, "property list: cannot write " + path);
  return true;
}

}  // namespace cb
