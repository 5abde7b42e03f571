// Keyed archives: object graphs as a binary property list in the platform's
// keyed-archive layout, which the game's data files, level files and save
// file use.
//
//   {"$version": 100000, "$archiver": "NSKeyedArchiver",
//    "$top": {key: UID or inline scalar, ...},
//    "$objects": ["$null", object records..., class records...]}
//
// Strings, numbers and data are stored inline in $objects; every other object
// is a dictionary of its keys plus "$class", a reference to a class record
// {"$classname": name, "$classes": [name, superclass names...]}. Foundation
// collections and dates use the platform's own class names and keys ("NS.keys",
// "NS.objects", "NS.time", ...). Any other class archives itself through
// encodeWithCoder/initWithCoder and must be registered in ClassRegistry under
// its className(): the unarchiver makes objects by name through the registry
// only. Decoded strings and data may be one object wherever the file held
// equal values: copy one before changing it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Coder.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/detail/KeyCopyBudget.h"

namespace cb {

class KeyedArchiver : public Object, public Coder {
  CB_OBJECT(KeyedArchiver)
 public:
  static constexpr const char* kRootKey = "root";
  static constexpr const char* kArchiverName = "NSKeyedArchiver";
  static constexpr int64_t kArchiveVersion = 100000;

  // Both autoreleased. The first writes into a fresh Data (see encodedData).
  static KeyedArchiver* archiver();
  static KeyedArchiver* archiverForWritingWithMutableData(Data* data);
  // `root` under "root": the archive bytes (autoreleased), or nullptr when
  // some object in the graph cannot be archived.
  static Data* archivedDataWithRootObject(const Object* root, std::string* error = nullptr);
  // Writes the archive atomically (the whole file is replaced).
  static bool archiveRootObject(const Object* root, const std::string& path, std::string* error = nullptr);

  bool init() override;
  bool initForWritingWithMutableData(Data* data);
  // Replaces the data's contents with the archive. False (and the data left
  // untouched) when an object could not be encoded; error() says which.
  bool finishEncoding();
  Data* encodedData() const { return data_; }
  const std::string& error() const { return error_; }

  void encodeObject(const Object* obj, std::string_view key) override;
  void encodeBool(bool v, std::string_view key) override;
  void encodeInt32(int32_t v, std::string_view key) override;
  void encodeInt64(int64_t v, std::string_view key) override;
  void encodeFloat(float v, std::string_view key) override;
  void encodeDouble(double v, std::string_view key) override;
  void encodeBytes(const void* bytes, size_t length, std::string_view key) override;

 private:
  void setValue(Object* value, std::string_view key);
  uint64_t encodeReference(const Object* obj);
  bool encodeRecord(const Object* obj, Dictionary* record);
  Array* encodeReferences(const std::vector<const Object*>& objs);
  uint64_t classReference(const std::string& name, std::initializer_list<const char*> superclasses);
  void fail(const std::string& message);

  Ref<Data> data_;
  Ref<Dictionary> top_;
  Ref<Array> objects_;
  std::vector<Dictionary*> records_;  // the record being filled; the top dictionary at the bottom
  std::unordered_map<const Object*, uint64_t> uids_;
  std::vector<Ref<Object>> encoded_;  // keeps archived objects alive so their addresses stay unique
  std::unordered_map<std::string, uint64_t> classUids_;
  std::string error_;
  size_t depth_ = 0;
  bool finished_ = false;
};

class KeyedUnarchiver : public Object, public Coder {
  CB_OBJECT(KeyedUnarchiver)
 public:
  // Autoreleased, or nullptr when the bytes are not a keyed archive.
  static KeyedUnarchiver* unarchiverForReadingWithData(const Data* data, std::string* error = nullptr);
  // The object under "root" (autoreleased), or nullptr with a message.
  static Object* unarchiveObjectWithData(const Data* data, std::string* error = nullptr);
  static Object* unarchiveObjectWithBytes(const uint8_t* bytes, size_t length, std::string* error = nullptr);
  static Object* unarchiveObjectWithFile(const std::string& path, std::string* error = nullptr);

  bool initForReadingWithData(const Data* data);
  bool initForReadingWithBytes(const uint8_t* bytes, size_t length);
  // Ends reading: later decodes find nothing.
  void finishDecoding();
  // The first problem met so far, empty when none.
  const std::string& error() const { return error_; }

  bool containsValueForKey(std::string_view key) const override;
  // The number stored inline under `key`, or nullptr (no failure recorded)
  // when the key holds something else: for readers that check types.
  const Number* inlineNumberForKey(std::string_view key) const;
  Object* decodeObjectForKey(std::string_view key) override;
  bool decodeBoolForKey(std::string_view key) override;
  int32_t decodeInt32ForKey(std::string_view key) override;
  int64_t decodeInt64ForKey(std::string_view key) override;
  float decodeFloatForKey(std::string_view key) override;
  double decodeDoubleForKey(std::string_view key) override;
  std::string decodeBytesForKey(std::string_view key) override;

 private:
  enum class State : uint8_t { Unread, Decoding, Decoded, Failed };

  Object* valueForKey(std::string_view key) const;
  const Number* numberForKey(std::string_view key);
  bool decodeReference(const Object* ref, Ref<Object>& out);  // counts failures
  bool resolveReference(const Object* ref, Ref<Object>& out);
  bool decodeEntry(const Object* entry, Ref<Object>& out);
  bool decodeRecord(const std::string& className, const Dictionary* record, Ref<Object>& out);
  bool decodeElements(const Dictionary* record, const char* key, std::vector<Ref<Object>>& out);
  bool fail(const std::string& message);

  Ref<Dictionary> top_;
  Ref<Array> objects_;
  std::vector<State> states_;
  std::vector<Ref<Object>> decoded_;
  std::vector<const Dictionary*> records_;  // the record being read; the top dictionary at the bottom
  std::string error_;
  size_t depth_ = 0;
  detail::KeyCopyBudget keyBudget_{0};
  size_t failures_ = 0;  // failed references so far; a rise during initWithCoder fails that object
  bool finished_ = false;
};

}  // namespace cb
