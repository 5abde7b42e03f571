// The JSON decoder: UTF-8 JSON text to its own compact arrays and
// dictionaries (immutable, or mutable on request), strings and numbers.
// One decoder parses one text at a time on the calling thread.
//
// Nesting deeper than kJKMaxParseDepth is refused with an error, so hostile
// input cannot exhaust the stack.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "social/JKError.h"

namespace cb {

enum : unsigned {
  JKParseOptionStrict = 0,
  JKParseOptionComments = 1,
  JKParseOptionUnicodeNewlines = 2,
  JKParseOptionLooseUnicode = 4,
  JKParseOptionPermitTextAfterValidJSON = 8,
  JKParseOptionValidFlags = 15,
};

inline constexpr unsigned kJKMaxParseDepth = 512;

namespace json_detail {
class Parser;
struct TokenCache;
}

// A run of indexes: `length` of them from `location`.
struct JKRange {
  size_t location = 0;
  size_t length = 0;
};

// The decoder's arrays: immutable ones refuse changes (std::logic_error).
class JKArray : public Object {
  CB_OBJECT(JKArray)
 public:
  size_t count() const { return objects_.size(); }
  // Throws std::out_of_range beyond the end.
  Object* objectAtIndex(size_t index) const;
  // Copies the objects of `range` (not retained) into `objects`; throws
  // std::out_of_range past the end, std::invalid_argument for a null
  // `objects` with a non-empty range.
  void getObjects(Object** objects, JKRange range) const;
  bool isMutable() const { return mutations_ != 0; }
  uint32_t mutations() const { return mutations_; }

  void insertObject(Object* object, size_t index);
  void addObject(Object* object) { insertObject(object, objects_.size()); }
  void removeObjectAtIndex(size_t index);
  void replaceObjectAtIndex(size_t index, Object* object);

  auto begin() const { return objects_.begin(); }
  auto end() const { return objects_.end(); }
  std::string description() const override;

  // An immutable array answers itself; a mutable one a new Array.
  [[nodiscard]] Object* copy() const override;
  [[nodiscard]] Object* mutableCopy() const override;

 private:
  friend class json_detail::Parser;
  void mutated();
  std::vector<Ref<Object>> objects_;
  uint32_t mutations_ = 0;
};

// The decoder's dictionaries: open addressing on the key's hash.
class JKDictionary : public Object {
  CB_OBJECT(JKDictionary)
 public:
  size_t count() const { return count_; }
  Object* objectForKey(const Object* key) const;
  Object* objectForKey(std::string_view key) const;
  // Copies the values and keys (not retained) in table order into arrays of
  // count() entries; either may be null.
  void getObjects(Object** objects, Object** keys) const;
  bool isMutable() const { return mutations_ != 0; }
  uint32_t mutations() const { return mutations_; }

  // The key is copied, the value retained.
  void setObject(Object* value, Object* key);
  void removeObjectForKey(const Object* key);
  // The keys in table order.
  std::vector<Object*> allKeys() const;
  // Keys and values in table order.
  template <class F>
  void enumerateKeysAndObjects(F&& f) const {
    for (const Entry& e : table_)
      if (e.key) f(e.key.get(), e.object.get());
  }
  // An enumerator over the keys (autoreleased).
  class JKDictionaryEnumerator* keyEnumerator() const;

  std::string description() const override;

  // An immutable dictionary answers itself; a mutable one a new Dictionary.
  [[nodiscard]] Object* copy() const override;
  [[nodiscard]] Object* mutableCopy() const override;

 private:
  friend class json_detail::Parser;
  friend class JKDictionaryEnumerator;
  struct Entry {
    size_t hash = 0;
    Ref<Object> key;
    Ref<Object> object;
  };
  size_t find(const Object* key, size_t hash) const;
  void insert(Ref<Object> key, Ref<Object> object, size_t hash);
  void growFor(size_t entries);
  void mutated();
  std::vector<Entry> table_;
  size_t count_ = 0;
  uint32_t mutations_ = 0;
};

// Walks a dictionary's keys in table order; holds the dictionary.
class JKDictionaryEnumerator : public Object {
  CB_OBJECT(JKDictionaryEnumerator)
 public:
  static JKDictionaryEnumerator* enumeratorWithDictionary(const JKDictionary* dictionary);
  // The next key, or nullptr at the end.
  Object* nextObject();
  // The keys not yet given (autoreleased array).
  Array* allObjects();

 private:
  Ref<JKDictionary> dictionary_;
  size_t next_ = 0;
};

class JSONDecoder {
 public:
  // Options of 16 or more throw std::invalid_argument ("Invalid parse options.").
  explicit JSONDecoder(unsigned parseOptions = JKParseOptionStrict);
  ~JSONDecoder();
  JSONDecoder(const JSONDecoder&) = delete;
  JSONDecoder& operator=(const JSONDecoder&) = delete;

  // Forgets every string and number kept for reuse.
  void clearCache();

  // The parsed array or dictionary (autoreleased), or nullptr with the first
  // error in `error` (when given).
  Object* objectWithUTF8String(const char* text, size_t length, JKError* error = nullptr);
  Object* objectWithData(Data* data, JKError* error = nullptr);
  Object* mutableObjectWithUTF8String(const char* text, size_t length, JKError* error = nullptr);
  Object* mutableObjectWithData(Data* data, JKError* error = nullptr);
  // The older names of objectWithUTF8String and objectWithData.
  Object* parseUTF8String(const char* text, size_t length, JKError* error = nullptr) {
    return objectWithUTF8String(text, length, error);
  }
  Object* parseJSONData(Data* data, JKError* error = nullptr) { return objectWithData(data, error); }

 private:
  Object* parse(const char* text, size_t length, bool mutableCollections, JKError* error);
  unsigned options_;
  // Repeated strings and numbers (keys above all) come back as one shared object.
  std::unique_ptr<json_detail::TokenCache> cache_;
};

// The string and data forms, each with a fresh decoder.
Object* objectFromJSONString(String* string, unsigned parseOptions = 0, JKError* error = nullptr);
Object* mutableObjectFromJSONString(String* string, unsigned parseOptions = 0, JKError* error = nullptr);
Object* objectFromJSONData(Data* data, unsigned parseOptions = 0, JKError* error = nullptr);
Object* mutableObjectFromJSONData(Data* data, unsigned parseOptions = 0, JKError* error = nullptr);

}  // namespace cb
