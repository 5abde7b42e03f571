/*
 * Feeds one input to the property-list reader and to the keyed unarchiver, and aborts when either
 * breaks its promises. checkPropertyList reads the bytes, writes them as binary, reads that back
 * and writes it again, and then tries XML. checkArchive unarchives, archives the result and
 * unarchives it once more, then opens the same bytes as an unarchiver and reads top-level keys of
 * several types. FuzzNode is registered once per process so that archives can name it. A refusal
 * by any reader must carry a message.
 */
#include "tests/fuzz/PlistFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

namespace cb::fuzz {

namespace {

// An archivable class, so fuzzed archives reach initWithCoder and every
// scalar decoder.
class FuzzNode : public Object {
  CB_OBJECT(FuzzNode)
 public:
  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& c) const override {
    c.encodeObject(child_, "child");
    c.encodeObject(label_, "label");
    c.encodeDouble(value_, "value");
    c.encodeInt64(count_, "count");
    c.encodeBool(flag_, "flag");
    c.encodeBytes(bytes_.data(), bytes_.size(), "bytes");
  }
  bool initWithCoder(Coder& c) override {
    child_ = c.decodeObjectForKey("child");
    label_ = c.decodeObjectOfClass<String>("label");
    value_ = c.decodeDoubleForKey("value");
    // Decoded again as float and thrown away, so the float decoder also meets whatever type the
    // "value" key really holds.
    c.decodeFloatForKey("value");
    count_ = c.decodeInt64ForKey("count");
    c.decodeIntForKey("count");
    flag_ = c.decodeBoolForKey("flag");
    bytes_ = c.decodeBytesForKey("bytes");
    // An archive whose "refuse" key decodes true makes initialization report failure, so inputs
    // also reach the unarchiver's handling of a refused object.
    return !c.decodeBoolForKey("refuse");
  }

 private:
  Ref<Object> child_;
  Ref<String> label_;
  double value_ = 0;
  int64_t count_ = 0;
  bool flag_ = false;
  std::string bytes_;
};

// Prints why the input broke the promise, then aborts so that the fuzzer records the input as a
// crash.
[[noreturn]] void broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "plist fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// What the reader accepts, the writer must write, and the result must read
// back to the same binary form.
void checkPropertyList(const uint8_t* data, size_t size) {
  std::string error;
  Object* root = PropertyList::read(data, size, &error);
  if (!root) {
    // A failed read is acceptable, but only when it says why.
    if (error.empty()) broken("refusal without a message", "");
    return;
  }
  std::vector<uint8_t> first, second;
  if (!PropertyList::write(root, PropertyList::Format::Binary, first, &error)) broken("cannot write what was read", error);
  Object* again = PropertyList::read(first.data(), first.size(), &error);
  if (!again) broken("cannot read what was written", error);
  if (!PropertyList::write(again, PropertyList::Format::Binary, second, &error)) broken("cannot write twice", error);
  // The input may be XML or any accepted encoding, so the input itself is never compared. The
  // binary written from it must be a fixed point: written, read and written again, it yields the
  // same bytes.
  if (first != second) broken("binary form changes on a second round trip", "");
  std::vector<uint8_t> xml;
  // A failed XML write is tolerated; only XML that was written must read back.
  if (PropertyList::write(root, PropertyList::Format::XML, xml, &error) &&
      !PropertyList::read(xml.data(), xml.size(), &error))
    broken("cannot read the XML that was written", error);
}

// What the unarchiver accepts, the archiver must archive again.
void checkArchive(const uint8_t* data, size_t size) {
  std::string error;
  Object* root = KeyedUnarchiver::unarchiveObjectWithBytes(data, size, &error);
  if (root) {
    Data* again = KeyedArchiver::archivedDataWithRootObject(root, &error);
    if (!again) broken("cannot archive what was unarchived", error);
    if (!KeyedUnarchiver::unarchiveObjectWithData(again, &error)) broken("cannot unarchive what was archived", error);
  } else if (error.empty()) {
    broken("refusal without a message", "");
  }
  // Top-level keys, as the level and banner loaders read them.
  KeyedUnarchiver* u = KeyedUnarchiver::unarchiverForReadingWithData(Data::dataWithBytes(data, size));
  if (!u) return;
  u->decodeObjectForKey("Meta");
  u->decodeFloatForKey("Speed");
  u->decodeBoolForKey("IsEnabled");
  u->decodeIntForKey("CloseButtonType");
  // "root" is read as a double and as bytes, whatever type it holds, so each decoder meets a key
  // of the wrong type.
  u->decodeDoubleForKey("root");
  u->decodeBytesForKey("root");
  u->finishDecoding();
}

}  // namespace

int plistFuzzOne(const uint8_t* data, size_t size) {
  // The entry runs once per input in the same process, so registration happens only on the first
  // call.
  static std::once_flag once;
  std::call_once(once, [] {
    registerFoundationClasses();
    ClassRegistry::add<FuzzNode>();
  });
  // Objects autoreleased while this input is read go with this pool when the call returns.
  AutoreleasePool pool;
  checkPropertyList(data, size);
  checkArchive(data, size);
  return 0;
}

}  // namespace cb::fuzz
