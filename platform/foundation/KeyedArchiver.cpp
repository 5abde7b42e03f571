/*
 * Writes object graphs to a binary property-list keyed archive and reads them back. The archive
 * holds "$top", the caller's keyed values, and "$objects", a table whose entry 0 is "$null" and
 * whose other entries are inline values, object records and class records, all linked by UID
 * indices. While encoding, a stack of records decides which dictionary each encode call writes to;
 * the root or a coded object's encodeWithCoder pushes its own record for the duration. Decoding
 * checks the header, then resolves UIDs on demand with a per-entry state that caches results,
 * rejects back-references and limits depth, building registered classes through initWithCoder.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <cfloat>
#include <cmath>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/detail/KeyCopyBudget.h"

namespace cb {

namespace {

// Always table entry 0, so UID 0 stands for nil in both directions.
constexpr const char* kNullEntry = "$null";
constexpr const char* kClassKey = "$class";
constexpr const char* kClassNameKey = "$classname";
constexpr const char* kClassesKey = "$classes";
constexpr const char* kXMLUIDKey = "CF$UID";
constexpr const char* kKeysKey = "NS.keys";
constexpr const char* kObjectsKey = "NS.objects";
constexpr const char* kTimeKey = "NS.time";
constexpr const char* kStringKey = "NS.string";
constexpr const char* kDataKey = "NS.data";

// Keys of the archive's own start with "$"; a caller's key that does too is
// stored with one more "$" in front.
std::string escapeKey(std::string_view key) {
  std::string k(key);
  // Example: "$class" is stored as "$$class" and "$$x" as "$$$x"; both sides call this, so keys
  // round-trip.
  if (!k.empty() && k[0] == '$') k.insert(k.begin(), '$');
  return k;
}

bool setError(std::string* error, const std::string& message) {
  // Returns false so a caller can fail with a single return statement.
  if (error) *error = message;
  return false;
}

// A reference in either form: a binary UID, or the {"CF$UID": n} dictionary
// that XML archives carry.
bool referenceValue(const Object* ref, uint64_t& value) {
  if (auto* uid = dynamic_cast<const PlistUID*>(ref)) {
    value = uid->value();
    return true;
  }
  auto* dict = dynamic_cast<const Dictionary*>(ref);
  // A dictionary with any key beside CF$UID is data, not a reference.
  if (!dict || dict->count() != 1) return false;
  auto* n = dict->get<Number>(kXMLUIDKey);
  // Only a non-negative integer is a valid index; a float or negative value is rejected.
  if (!n || n->kind() != Number::Kind::Int || n->longLongValue() < 0) return false;
  value = static_cast<uint64_t>(n->longLongValue());
  return true;
}

// Lets the mutable and immutable class names decode the same way.
bool isName(const std::string& name, const char* a, const char* b) { return name == a || name == b; }

}  // namespace

// ---- KeyedArchiver --------------------------------------------------------

KeyedArchiver* KeyedArchiver::archiver() { return createAutoreleased<KeyedArchiver>(); }

KeyedArchiver* KeyedArchiver::archiverForWritingWithMutableData(Data* data) {
  return createAutoreleased<KeyedArchiver>([&](KeyedArchiver* a) { return a->initForWritingWithMutableData(data); });
}

bool KeyedArchiver::init() { return initForWritingWithMutableData(Data::data()); }

bool KeyedArchiver::initForWritingWithMutableData(Data* data) {
  // objects_ starts with "$null" so the first real object gets UID 1, and records_ starts with
  // top_ so top-level encodes land in "$top". Every field is reset, so calling this again starts a
  // new archive.
  if (!data) return false;
  data_ = data;
  top_ = Dictionary::dictionary();
  objects_ = Array::arrayWithObjects({String::string(kNullEntry)});
  records_.assign(1, top_.get());
  uids_.clear();
  encoded_.clear();
  classUids_.clear();
  error_.clear();
  depth_ = 0;
  finished_ = false;
  return true;
}

Data* KeyedArchiver::archivedDataWithRootObject(const Object* root, std::string* error) {
  KeyedArchiver* archiver = KeyedArchiver::archiver();
  // Encode calls report nothing; any error surfaces only through finishEncoding.
  archiver->encodeObject(root, kRootKey);
  if (!archiver->finishEncoding()) {
    setError(error, archiver->error());
    return nullptr;
  }
  return archiver->encodedData();
}

bool KeyedArchiver::archiveRootObject(const Object* root, const std::string& path, std::string* error) {
  Data* data = archivedDataWithRootObject(root, error);
  if (!data) return false;
  if (!data->writeToFile(path, true)) return setError(error, "keyed archive: cannot write " + path);
  return true;
}

void KeyedArchiver::fail(const std::string& message) {
  // Keeps only the first message, the one closest to the cause.
  if (error_.empty()) error_ = "keyed archive: " + message;
}

void KeyedArchiver::setValue(Object* value, std::string_view key) {
  if (finished_) return fail("encoding after finishEncoding");
  // records_.back() is the record of the object whose encodeWithCoder is running, or "$top" at the
  // outer level.
  records_.back()->setObject(value, escapeKey(key));
}

void KeyedArchiver::encodeObject(const Object* obj, std::string_view key) {
  if (finished_) return fail("encoding after finishEncoding");
  // A null object still writes UID 0, so the key is present and decodes to nil.
  const uint64_t uid = encodeReference(obj);
  setValue(PlistUID::uidWithValue(uid), key);
}

void KeyedArchiver::encodeBool(bool v, std::string_view key) { setValue(Number::numberWithBool(v), key); }
void KeyedArchiver::encodeInt32(int32_t v, std::string_view key) { setValue(Number::numberWithInt(v), key); }
void KeyedArchiver::encodeInt64(int64_t v, std::string_view key) { setValue(Number::numberWithInt(v), key); }
void KeyedArchiver::encodeFloat(float v, std::string_view key) { setValue(Number::numberWithFloat(v), key); }
void KeyedArchiver::encodeDouble(double v, std::string_view key) { setValue(Number::numberWithDouble(v), key); }
void KeyedArchiver::encodeBytes(const void* bytes, size_t length, std::string_view key) {
  setValue(Data::dataWithBytes(bytes, length), key);
}

uint64_t KeyedArchiver::encodeReference(const Object* obj) {
  // After the first error every further reference is 0 and no more entries are added.
  if (!obj || !error_.empty()) return 0;
  // Identity is by pointer: the same object encoded twice shares one UID, while equal but distinct
  // objects get two.
  if (auto it = uids_.find(obj); it != uids_.end()) return it->second;
  if (depth_ >= PropertyList::kMaxDepth) {
    fail("object graph nested too deeply");
    return 0;
  }
  // The number is taken before the object's contents are written, so an
  // object reached again while it is being encoded refers to itself.
  const uint64_t uid = objects_->count();
  uids_.emplace(obj, uid);
  encoded_.emplace_back(const_cast<Object*>(obj));
  // Dates are not in this list; they become records below.
  if (dynamic_cast<const String*>(obj) || dynamic_cast<const Number*>(obj) || dynamic_cast<const Data*>(obj)) {
    // Stored inline as plist values; copied since a caller may change its data before finishEncoding.
    objects_->addObject(adopt(obj->copy()));
    return uid;
  }
  // Children are appended after this slot while the record is built, so the slot keeps uid equal
  // to its table index.
  objects_->addObject(Null::null());  // placeholder until the record is complete
  Ref<Dictionary> record(Dictionary::dictionary());
  ++depth_;
  records_.push_back(record);
  const bool ok = encodeRecord(obj, record);
  records_.pop_back();
  --depth_;
  // The placeholder stays in the table, but error_ is set, so finishEncoding fails.
  if (!ok) return 0;
  objects_->replaceObjectAtIndex(uid, record);
  return uid;
}

Array* KeyedArchiver::encodeReferences(const std::vector<const Object*>& objs) {
  Array* refs = Array::arrayWithCapacity(objs.size());
  // Null elements become UID 0.
  for (const Object* o : objs) refs->addObject(PlistUID::uidWithValue(encodeReference(o)));
  return refs;
}

uint64_t KeyedArchiver::classReference(const std::string& name, std::initializer_list<const char*> superclasses) {
  // Cached by name, so the superclass list is used only on the first call for that name. A first
  // array yields $classes [NSMutableArray, NSArray, NSObject].
  if (auto it = classUids_.find(name); it != classUids_.end()) return it->second;
  Array* classes = Array::arrayWithObjects({String::string(name)});
  for (const char* s : superclasses) classes->addObject(String::string(s));
  Dictionary* record = Dictionary::dictionary();
  record->setObject(String::string(name), kClassNameKey);
  record->setObject(classes, kClassesKey);
  const uint64_t uid = objects_->count();
  objects_->addObject(record);
  classUids_.emplace(name, uid);
  return uid;
}

bool KeyedArchiver::encodeRecord(const Object* obj, Dictionary* record) {
  uint64_t classUid;
  if (auto* array = dynamic_cast<const Array*>(obj)) {
    std::vector<const Object*> items;
    // Elements are encoded before the class record is added, so class records fall after the
    // objects they describe.
    for (const Ref<Object>& item : *array) items.push_back(item);
    record->setObject(encodeReferences(items), kObjectsKey);
    classUid = classReference("NSMutableArray", {"NSArray", "NSObject"});
  } else if (auto* dict = dynamic_cast<const Dictionary*>(obj)) {
    std::vector<const Object*> keys, values;
    for (const Dictionary::Entry& e : *dict) {
      keys.push_back(e.key);
      values.push_back(e.value);
    }
    record->setObject(encodeReferences(keys), kKeysKey);
    record->setObject(encodeReferences(values), kObjectsKey);
    classUid = classReference("NSMutableDictionary", {"NSDictionary", "NSObject"});
  } else if (auto* set = dynamic_cast<const Set*>(obj)) {
    std::vector<const Object*> items;
    for (const Ref<Object>& item : *set) items.push_back(item);
    record->setObject(encodeReferences(items), kObjectsKey);
    classUid = classReference("NSMutableSet", {"NSSet", "NSObject"});
  } else if (auto* date = dynamic_cast<const Date*>(obj)) {
    record->setObject(Number::numberWithDouble(date->timeIntervalSinceReferenceDate()), kTimeKey);
    classUid = classReference("NSDate", {"NSObject"});
  } else if (dynamic_cast<const Null*>(obj)) {
    classUid = classReference("NSNull", {"NSObject"});
  } else {
    const std::string name = obj->className();
    if (!obj->supportsCoding()) {
      fail(name + " does not support keyed archiving");
      return false;
    }
    // The unarchiver builds only registered classes, so an unregistered one is refused here rather
    // than producing an unreadable archive.
    if (!ClassRegistry::contains(name)) {
      fail(name + " is not registered, so it could not be unarchived");
      return false;
    }
    // Its encode calls write into record, which encodeReference pushed onto records_.
    obj->encodeWithCoder(*this);
    classUid = classReference(name, {"NSObject"});
  }
  record->setObject(PlistUID::uidWithValue(classUid), kClassKey);
  // False if anything nested inside this object failed.
  return error_.empty();
}

bool KeyedArchiver::finishEncoding() {
  // A second call returns the first call's outcome without rewriting data_.
  if (finished_) return error_.empty();
  // Set before the error check so later encode calls fail even when this one does.
  finished_ = true;
  if (!error_.empty()) return false;
  Dictionary* archive = Dictionary::dictionary();
  archive->setObject(Number::numberWithInt(kArchiveVersion), "$version");
  archive->setObject(String::string(kArchiverName), "$archiver");
  archive->setObject(top_, "$top");
  archive->setObject(objects_, "$objects");
  std::vector<uint8_t> bytes;
  std::string message;
  if (!PropertyList::write(archive, PropertyList::Format::Binary, bytes, &message)) {
    fail(message);
    return false;
  }
  // Replaces whatever data_ held before.
  data_->mutableVec() = std::move(bytes);
  return true;
}

// ---- KeyedUnarchiver ------------------------------------------------------

KeyedUnarchiver* KeyedUnarchiver::unarchiverForReadingWithData(const Data* data, std::string* error) {
  // Autoreleased only on success; on failure the unarchiver is released here and its message goes
  // to error.
  Ref<KeyedUnarchiver> u = adopt(new KeyedUnarchiver());
  if (!u->initForReadingWithData(data)) {
    setError(error, u->error());
    return nullptr;
  }
  return autoreleased(u.detach());
}

Object* KeyedUnarchiver::unarchiveObjectWithBytes(const uint8_t* bytes, size_t length, std::string* error) {
  Ref<KeyedUnarchiver> u = adopt(new KeyedUnarchiver());
  if (!u->initForReadingWithBytes(bytes, length)) {
    setError(error, u->error());
    return nullptr;
  }
  Object* root = u->decodeObjectForKey(KeyedArchiver::kRootKey);
  // A missing or nil root becomes an error unless a more specific one was recorded.
  if (!root && u->error().empty()) u->fail("no root object");
  // After this the unarchiver answers every key with nothing.
  u->finishDecoding();
  if (!root) setError(error, u->error());
  return root;
}

Object* KeyedUnarchiver::unarchiveObjectWithData(const Data* data, std::string* error) {
  if (!data) {
    setError(error, "keyed archive: no data");
    return nullptr;
  }
  return unarchiveObjectWithBytes(data->bytes(), data->length(), error);
}

Object* KeyedUnarchiver::unarchiveObjectWithFile(const std::string& path, std::string* error) {
  Data* data = Data::dataWithContentsOfFile(path);
  if (!data) {
    setError(error, "keyed archive: cannot read " + path);
    return nullptr;
  }
  return unarchiveObjectWithData(data, error);
}

bool KeyedUnarchiver::fail(const std::string& message) {
  // Returns false so decode steps can fail in one statement.
  if (error_.empty()) error_ = "keyed archive: " + message;
  return false;
}

bool KeyedUnarchiver::initForReadingWithData(const Data* data) {
  if (!data) return fail("no data");
  return initForReadingWithBytes(data->bytes(), data->length());
}

bool KeyedUnarchiver::initForReadingWithBytes(const uint8_t* bytes, size_t length) {
  // With no records, valueForKey yields nothing, so a failed init leaves every decode returning
  // zero or nil.
  records_.clear();  // nothing to read until this archive checks out
  error_.clear();
  failures_ = 0;
  depth_ = 0;
  std::string message;
  auto* archive = dynamic_cast<Dictionary*>(PropertyList::read(bytes, length, &message));
  if (!archive) return fail(message.empty() ? "not a dictionary" : message);
  auto* archiver = archive->get<String>("$archiver");
  auto* version = archive->get<Number>("$version");
  top_ = archive->get<Dictionary>("$top");
  objects_ = archive->get<Array>("$objects");
  if (!archiver || !archiver->isEqualToString(KeyedArchiver::kArchiverName)) return fail("not a keyed archive");
  // Older integer versions are accepted; newer or non-integer ones are not.
  if (!version || version->kind() != Number::Kind::Int || version->longLongValue() > KeyedArchiver::kArchiveVersion)
    return fail("unsupported archive version");
  if (!top_) return fail("missing $top");
  if (!objects_) return fail("missing $objects");
  // The budget is sized from the archive's byte length and spent per dictionary key in
  // decodeRecord.
  keyBudget_ = detail::KeyCopyBudget(length);
  // One state and one cached result per table entry, all starting unread.
  states_.assign(objects_->count(), State::Unread);
  decoded_.assign(objects_->count(), nullptr);
  // The base record is "$top", matching the archiver.
  records_.assign(1, top_.get());
  finished_ = false;
  return true;
}

void KeyedUnarchiver::finishDecoding() { finished_ = true; }

Object* KeyedUnarchiver::valueForKey(std::string_view key) const {
  if (finished_ || records_.empty()) return nullptr;
  // Escapes the same way as the archiver so "$"-prefixed keys match.
  return records_.back()->objectForKey(escapeKey(key));
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return valueForKey(key) != nullptr; }

const Number* KeyedUnarchiver::inlineNumberForKey(std::string_view key) const {
  // Unlike numberForKey, a value of another type is not an error.
  return dynamic_cast<const Number*>(valueForKey(key));
}

Object* KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
  Object* ref = valueForKey(key);
  // A missing key returns nil with no error; a bad reference returns nil and counts a failure.
  if (!ref) return nullptr;
  Ref<Object> obj;
  if (!decodeReference(ref, obj) || !obj) return nullptr;
  return autoreleased(obj.detach());
}

const Number* KeyedUnarchiver::numberForKey(std::string_view key) {
  Object* value = valueForKey(key);
  auto* n = dynamic_cast<const Number*>(value);
  // A missing key is not an error, only a value of the wrong type.
  if (value && !n) fail("value for \"" + std::string(key) + "\" is not a number");
  return n;
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) {
  const Number* n = numberForKey(key);
  return n && n->boolValue();
}

int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
  const Number* n = numberForKey(key);
  if (!n) return 0;
  // Unsigned values above INT64_MAX clamp, so 2^64-1 reads as INT64_MAX.
  if (n->kind() == Number::Kind::UInt && n->unsignedLongLongValue() > uint64_t(INT64_MAX)) return INT64_MAX;
  return n->longLongValue();
}

int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) {
  const int64_t v = decodeInt64ForKey(key);
  // Clamps instead of truncating: 5000000000 gives INT32_MAX and -5000000000 gives INT32_MIN.
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
  const Number* n = numberForKey(key);
  return n ? n->doubleValue() : 0;
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key) {
  const double d = decodeDoubleForKey(key);
  // Converting an out-of-range double to float is undefined; round it as IEEE would.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? HUGE_VALF : -HUGE_VALF;
  return static_cast<float>(d);
}

std::string KeyedUnarchiver::decodeBytesForKey(std::string_view key) {
  Object* value = valueForKey(key);
  auto* d = dynamic_cast<const Data*>(value);
  if (!d) {
    if (value) fail("value for \"" + std::string(key) + "\" is not data");
    return {};
  }
  // The bytes are copied into the string, which may hold zeros.
  return std::string(reinterpret_cast<const char*>(d->bytes()), d->length());
}

bool KeyedUnarchiver::decodeReference(const Object* ref, Ref<Object>& out) {
  if (resolveReference(ref, out)) return true;
  // Counted so decodeRecord notices failures inside initWithCoder even when it returns true.
  ++failures_;
  return false;
}

bool KeyedUnarchiver::resolveReference(const Object* ref, Ref<Object>& out) {
  out = nullptr;
  uint64_t uid;
  if (!referenceValue(ref, uid)) return fail("expected an object reference");
  if (uid == 0) return true;  // nil
  if (uid >= objects_->count()) return fail("object reference " + std::to_string(uid) + " out of range");
  switch (states_[uid]) {
    // A shared object is built once; every reference gets the same instance.
    case State::Decoded: out = decoded_[uid]; return true;
    // The first failure already recorded its message.
    case State::Failed: return false;
    // Reached when an entry refers to one still being decoded, so cyclic graphs do not decode.
    case State::Decoding: return fail("object " + std::to_string(uid) + " refers back to itself");
    case State::Unread: break;
  }
  if (depth_ >= PropertyList::kMaxDepth) return fail("objects nested too deeply");
  states_[uid] = State::Decoding;
  ++depth_;
  const bool ok = decodeEntry(objects_->objectAtIndex(uid), out);
  --depth_;
  states_[uid] = ok ? State::Decoded : State::Failed;
  if (ok) decoded_[uid] = out;
  return ok;
}

bool KeyedUnarchiver::decodeEntry(const Object* entry, Ref<Object>& out) {
  if (dynamic_cast<const String*>(entry) || dynamic_cast<const Number*>(entry) ||
      dynamic_cast<const Data*>(entry) || dynamic_cast<const Date*>(entry)) {
    // Inline values are returned as the table's own objects, not copied.
    out = const_cast<Object*>(entry);
    return true;
  }
  auto* record = dynamic_cast<const Dictionary*>(entry);
  const Object* classRef = record ? record->objectForKey(kClassKey) : nullptr;
  // Any non-dictionary entry, or a dictionary without $class, is rejected.
  if (!classRef) return fail(std::string("object table holds a bare ") + entry->className());
  uint64_t classUid;
  // UID 0 is "$null", never a class record, so it is rejected with out-of-range ones.
  if (!referenceValue(classRef, classUid) || classUid == 0 || classUid >= objects_->count())
    return fail("bad $class reference");
  auto* classRecord = dynamic_cast<const Dictionary*>(objects_->objectAtIndex(classUid));
  auto* name = classRecord ? classRecord->get<String>(kClassNameKey) : nullptr;
  if (!name) return fail("bad class record");
  return decodeRecord(name->str(), record, out);
}

bool KeyedUnarchiver::decodeElements(const Dictionary* record, const char* key, std::vector<Ref<Object>>& out) {
  auto* refs = record->get<Array>(key);
  // Resolves each UID in order; the first failure stops the whole container.
  if (!refs) return fail(std::string("missing ") + key);
  out.clear();
  out.reserve(refs->count());
  for (const Ref<Object>& ref : *refs) {
    Ref<Object> item;
    if (!decodeReference(ref, item)) return false;
    // Nil elements are rejected because containers cannot hold them.
    if (!item) return fail(std::string("nil element in ") + key);
    out.push_back(std::move(item));
  }
  return true;
}

bool KeyedUnarchiver::decodeRecord(const std::string& className, const Dictionary* record, Ref<Object>& out) {
  std::vector<Ref<Object>> items;
  if (isName(className, "NSArray", "NSMutableArray")) {
    if (!decodeElements(record, kObjectsKey, items)) return false;
    Array* array = Array::arrayWithCapacity(items.size());
    for (const Ref<Object>& item : items) array->addObject(item);
    out = array;
  } else if (isName(className, "NSSet", "NSMutableSet")) {
    if (!decodeElements(record, kObjectsKey, items)) return false;
    Set* set = Set::set();
    for (const Ref<Object>& item : items) set->addObject(item);
    out = set;
  } else if (isName(className, "NSDictionary", "NSMutableDictionary")) {
    std::vector<Ref<Object>> keys;
    if (!decodeElements(record, kKeysKey, keys) || !decodeElements(record, kObjectsKey, items)) return false;
    // Pairs are matched by position, so counts must agree.
    if (keys.size() != items.size()) return fail("dictionary keys and values differ in number");
    Dictionary* dict = Dictionary::dictionary();
    for (size_t i = 0; i < keys.size(); ++i) {
      // Checked before each insertion; running out fails the whole dictionary.
      if (!keyBudget_.spend(keys[i])) return fail("shared dictionary keys expand too much");
      dict->setObject(items[i], keys[i]);
    }
    out = dict;
  } else if (isName(className, "NSString", "NSMutableString")) {
    auto* s = record->get<String>(kStringKey);
    if (!s) return fail("string record without NS.string");
    out = s;
  } else if (isName(className, "NSData", "NSMutableData")) {
    auto* d = record->get<Data>(kDataKey);
    if (!d) return fail("data record without NS.data");
    out = d;
  } else if (className == "NSDate") {
    auto* t = record->get<Number>(kTimeKey);
    if (!t) return fail("date record without NS.time");
    out = Date::dateWithTimeIntervalSinceReferenceDate(t->doubleValue());
  } else if (className == "NSNull") {
    out = Null::null();
  } else {
    // Only registered classes can be made from a name found in a file.
    ClassRegistry::Factory factory = ClassRegistry::find(className);
    if (!factory) return fail("unknown class " + className);
    Ref<Object> obj = adopt(factory());
    if (!obj || !obj->supportsCoding()) return fail(className + " does not support keyed archiving");
    // Damage anywhere inside the object fails the object, as it would fail a container.
    const size_t failuresBefore = failures_;
    // Makes this record the target of the object's decode*ForKey calls.
    records_.push_back(record);
    const bool ok = obj->initWithCoder(*this);
    records_.pop_back();
    // A changed failure count means a nested reference failed even if initWithCoder returned true.
    if (!ok || failures_ != failuresBefore) return fail(className + " could not be decoded");
    out = std::move(obj);
  }
  return true;
}

}  // namespace cb
