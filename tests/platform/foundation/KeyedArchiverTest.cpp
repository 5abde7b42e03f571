/*
 * Tests the keyed archiver and unarchiver against a property-list layout: a dictionary with
 * $version, $archiver, $top and an $objects table. Index 0 of the table is the string "$null",
 * records point at each other by PlistUID index, and each record's $class points at a class record
 * giving $classname and its $classes chain. The helpers build such plists by hand, so tests can
 * compare exact layouts, read archives written elsewhere in binary or XML, and feed in damaged
 * ones. TestSprite exercises a game-side class through encodeWithCoder and initWithCoder.
 * registerTestClasses must run before any archive holding it is written or read. valueDifference
 * returns an empty string when two values match.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/foundation/PropertyList.h"
#include "tests/platform/foundation/ValueMatch.h"

using namespace cb;
using cb::testing::valueDifference;
using Bytes = std::vector<uint8_t>;

namespace {

// An archivable game-side class: scalars of every coder type and object fields.
class TestSprite : public Object {
  CB_OBJECT(TestSprite)
 public:
  Ref<String> name;
  float x = 0;
  int32_t hp = 0;
  int64_t score = 0;
  double age = 0;
  bool visible = false;
  std::string blob;
  // Encoded only when set. On decode a missing "child" reads as null.
  Ref<Object> child;

  // Supporting coding is necessary but not enough. Unregistered also returns true and is still
  // refused because it was never added to the ClassRegistry.
  bool supportsCoding() const override { return true; }
  // Scalars are stored inline in the sprite's record. Name, child and the bytes go in as shown by
  // WritesThePlatformLayout: name and child as references, blob as data.
  void encodeWithCoder(Coder& c) const override {
    c.encodeObject(name, "name");
    c.encodeFloat(x, "x");
    c.encodeInt32(hp, "hp");
    c.encodeInteger(score, "score");
    c.encodeDouble(age, "age");
    c.encodeBool(visible, "visible");
    c.encodeBytes(blob.data(), blob.size(), "blob");
    if (child) c.encodeObject(child, "child");
  }
  // A sprite without a name is damaged.
  bool initWithCoder(Coder& c) override {
    // Returning false when the name is missing fails the whole unarchive with "TestSprite could
    // not be decoded", as OnlyRegisteredArchivableClassesAreMade checks.
    name = c.decodeObjectOfClass<String>("name");
    x = c.decodeFloatForKey("x");
    hp = c.decodeIntForKey("hp");
    score = c.decodeIntegerForKey("score");
    age = c.decodeDoubleForKey("age");
    visible = c.decodeBoolForKey("visible");
    blob = c.decodeBytesForKey("blob");
    child = c.decodeObjectForKey("child");
    return name != nullptr;
  }
};

// Archivable in itself but never registered, so the archiver refuses it with "Unregistered is not
// registered".
class Unregistered : public Object {
  CB_OBJECT(Unregistered)
 public:
  bool supportsCoding() const override { return true; }
};

// call_once makes registration happen once however the tests are ordered or filtered. Foundation
// classes come first, then TestSprite.
void registerTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerFoundationClasses();
    ClassRegistry::add<TestSprite>();
  });
}

// A named, autoreleased sprite. The init lambda returns true, so creation always succeeds.
TestSprite* sprite(const char* name) {
  return createAutoreleased<TestSprite>([&](TestSprite* s) {
    s->name = String::string(name);
    return true;
  });
}

// An index into $objects. uid(0) names "$null", that is nil.
PlistUID* uid(uint64_t n) { return PlistUID::uidWithValue(n); }
String* str(const char* s) { return String::string(s); }

// A list of references, the form NS.keys and NS.objects take.
Array* refs(std::initializer_list<uint64_t> ns) {
  Array* a = Array::array();
  for (uint64_t n : ns) a->addObject(uid(n));
  return a;
}

Dictionary* dict(std::initializer_list<std::pair<const char*, Object*>> entries) {
  Dictionary* d = Dictionary::dictionary();
  for (auto& [k, v] : entries) d->setObject(v, k);
  return d;
}

// A class record: the class name plus the chain of names from that class up to the root.
Dictionary* classRecord(const char* name, std::initializer_list<const char*> classes) {
  Array* list = Array::array();
  for (const char* c : classes) list->addObject(str(c));
  return dict({{"$classname", str(name)}, {"$classes", list}});
}

// The outer archive dictionary with version 100000 and this archiver name. The damaged-archive
// rows show that changing either one is refused.
Dictionary* archive(Dictionary* top, Array* objects) {
  return dict({{"$version", Number::numberWithInt(100000)},
               {"$archiver", str("NSKeyedArchiver")},
               {"$top", top},
               {"$objects", objects}});
}

// Binary unless told otherwise. A failure is reported as a test failure and returns null.
Data* bytesOf(const Object* plist, PropertyList::Format format = PropertyList::Format::Binary) {
  std::string error;
  Data* d = PropertyList::dataWithPropertyList(plist, format, &error);
  EXPECT_TRUE(d) << error;
  return d;
}

// Parses archive bytes back into the raw plist so tests can inspect $top and $objects directly. It
// returns null when the top level is not a dictionary.
Dictionary* plistOf(const Data* archiveBytes) {
  return dynamic_cast<Dictionary*>(PropertyList::read(archiveBytes));
}

}  // namespace

// Covers each value kind the archiver writes: bools, negative ints, INT64_MIN, float, double, a
// UTF-8 string, data containing a zero byte, a date, a mixed set, Null and an empty array.
TEST(KeyedArchiver, RoundTripsNestedFoundationValues) {
  Array* stages = Array::array();
  for (int i = 0; i < 3; ++i) {
    stages->addObject(dict({{"IsUnlock", Number::numberWithBool(i == 0)},
                            {"StarMax", Number::numberWithInt(3 + i)},
                            {"StarRewardGold", Number::numberWithInt(-250 * i)}}));
  }
  Set* tags = Set::set();
  tags->addObject(str("red"));
  tags->addObject(Number::numberWithInt(7));
  Dictionary* root = dict({{"Title", str("Forest \xE2\x98\x85")},
                           {"ExStory", stages},
                           {"Volumn", Number::numberWithFloat(0.75f)},
                           {"Backlight_TimeInterval", Number::numberWithDouble(1.0 / 3)},
                           {"Big", Number::numberWithInt(INT64_MIN)},
                           {"Raw", Data::dataWithBytes("\x00\xFF", 2)},
                           {"When", Date::dateWithTimeIntervalSinceReferenceDate(12345.678)},
                           {"Tags", tags},
                           {"Hole", Null::null()},
                           {"Empty", Array::array()}});
  // The number 42 is used as a dictionary key. The round trip must keep non-string keys.
  root->setObject(str("by number"), Number::numberWithInt(42));  // archives allow any key
  std::string error;
  Data* data = KeyedArchiver::archivedDataWithRootObject(root, &error);
  ASSERT_TRUE(data) << error;
  // The default output is a binary plist, starting with its "bplist00" magic.
  EXPECT_EQ(std::string(data->bytes(), data->bytes() + 8), "bplist00");
  Object* back = KeyedUnarchiver::unarchiveObjectWithData(data, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(valueDifference(root, back), "");
}

// Drives an archiver over caller-supplied data. The data is checked only after finishEncoding has
// succeeded.
TEST(KeyedArchiver, TopLevelKeysHoldScalarsInline) {
  Array* meta = Array::arrayWithObjects({dict({{"Type", Number::numberWithInt(0)}})});
  Data* data = Data::data();
  KeyedArchiver* a = KeyedArchiver::archiverForWritingWithMutableData(data);
  a->encodeObject(meta, "Meta");
  a->encodeFloat(1.25f, "Speed");
  a->encodeBool(true, "IsFlip");
  a->encodeInt(-7, "Type");
  a->encodeInt64(int64_t(1) << 40, "Big");
  a->encodeDouble(0.1, "Interval");
  a->encodeDouble(1e300, "Huge");
  a->encodeBytes("\x00\x01", 2, "Raw");
  a->encodeObject(str("odd"), "$odd");
  // A null object is still stored, as uid 0, so the key exists but decodes to null.
  a->encodeObject(nullptr, "Nothing");
  ASSERT_TRUE(a->finishEncoding()) << a->error();
  ASSERT_GT(data->length(), 0u);

  // The layout: scalars sit in $top itself, objects are references, and a
  // caller's key starting with "$" gets another "$".
  Dictionary* top = plistOf(data)->get<Dictionary>("$top");
  ASSERT_TRUE(top);
  EXPECT_EQ(valueDifference(top->objectForKey("Speed"), Number::numberWithFloat(1.25f)), "");
  EXPECT_EQ(valueDifference(top->objectForKey("IsFlip"), Number::numberWithBool(true)), "");
  EXPECT_TRUE(top->get<PlistUID>("Meta"));
  // "$odd" is stored as "$$odd" so it cannot clash with the archive's own $-keys. Decoding "$odd"
  // removes the extra "$" again.
  EXPECT_TRUE(top->get<PlistUID>("$$odd"));
  EXPECT_EQ(top->get<PlistUID>("Nothing")->value(), 0u);

  std::string error;
  KeyedUnarchiver* u = KeyedUnarchiver::unarchiverForReadingWithData(data, &error);
  ASSERT_TRUE(u) << error;
  EXPECT_EQ(valueDifference(u->decodeObjectForKey("Meta"), meta), "");
  EXPECT_EQ(u->decodeFloatForKey("Speed"), 1.25f);
  EXPECT_TRUE(u->decodeBoolForKey("IsFlip"));
  EXPECT_EQ(u->decodeIntForKey("Type"), -7);
  EXPECT_EQ(u->decodeInt64ForKey("Big"), int64_t(1) << 40);
  EXPECT_EQ(u->decodeDoubleForKey("Interval"), 0.1);
  EXPECT_EQ(u->decodeBytesForKey("Raw"), std::string("\x00\x01", 2));
  EXPECT_EQ(static_cast<String*>(u->decodeObjectForKey("$odd"))->str(), "odd");
  EXPECT_TRUE(u->containsValueForKey("Nothing"));
  EXPECT_EQ(u->decodeObjectForKey("Nothing"), nullptr);
  // Missing keys read as zero; other number types convert, saturating.
  EXPECT_FALSE(u->containsValueForKey("Missing"));
  EXPECT_EQ(u->decodeIntForKey("Missing"), 0);
  EXPECT_EQ(u->decodeObjectForKey("Missing"), nullptr);
  // Conversions, traced: Big is 2^40, beyond int32, so it saturates to INT32_MAX. Speed 1.25
  // truncates to 1. Type -7 is nonzero, so it reads as true. Huge 1e300 is beyond float range and
  // reads as infinity.
  EXPECT_EQ(u->decodeIntForKey("Big"), INT32_MAX);
  EXPECT_EQ(u->decodeIntForKey("Speed"), 1);
  EXPECT_EQ(u->decodeFloatForKey("Type"), -7.0f);
  EXPECT_TRUE(u->decodeBoolForKey("Type"));
  EXPECT_TRUE(std::isinf(u->decodeFloatForKey("Huge")));
  EXPECT_EQ(u->decodeIntForKey("Meta"), 0);  // a reference is not a number
  // After finishDecoding every read behaves as if the key were missing: zero or null.
  u->finishDecoding();
  EXPECT_EQ(u->decodeFloatForKey("Speed"), 0.0f);
  EXPECT_EQ(u->decodeObjectForKey("Meta"), nullptr);
}

// The root holds hero twice, shared both directly and as wing's child, and wing both directly and
// as hero's child. So identity must survive the round trip.
TEST(KeyedArchiver, RegisteredClassRoundTripAndSharedIdentity) {
  registerTestClasses();
  Dictionary* shared = dict({{"k", str("v")}});
  TestSprite* hero = sprite("hero");
  hero->x = 12.5f;
  hero->hp = -3;
  hero->score = int64_t(1) << 50;
  hero->age = 2.25;
  hero->visible = true;
  hero->blob = std::string("\x01\x00\x02", 3);
  TestSprite* wing = sprite("wing");
  wing->child = shared;
  hero->child = wing;
  Array* root = Array::arrayWithObjects({hero, hero, shared, wing});

  // The process id keeps parallel test runs apart. The folder is removed before the asserts so a
  // failure cannot leave it behind.
  auto dir = std::filesystem::temp_directory_path() / ("cb_archive_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "scene.archive").string();
  std::string error;
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(root, path, &error)) << error;
  auto* back = dynamic_cast<Array*>(KeyedUnarchiver::unarchiveObjectWithFile(path, &error));
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(back) << error;

  ASSERT_EQ(back->count(), 4u);
  auto* h = back->at<TestSprite>(0);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->name->str(), "hero");
  EXPECT_EQ(h->x, 12.5f);
  EXPECT_EQ(h->hp, -3);
  EXPECT_EQ(h->score, int64_t(1) << 50);
  EXPECT_EQ(h->age, 2.25);
  EXPECT_TRUE(h->visible);
  EXPECT_EQ(h->blob, std::string("\x01\x00\x02", 3));
  // One object archived once comes back as one object wherever it was held.
  EXPECT_EQ(back->objectAtIndex(1), h);
  EXPECT_EQ(h->child.get(), back->objectAtIndex(3));
  EXPECT_EQ(static_cast<TestSprite*>(h->child.get())->child.get(), back->objectAtIndex(2));

  // Only sprite records have a "name" key, so this counts sprite records. Four root slots hold
  // only two distinct sprites.
  Data* data = KeyedArchiver::archivedDataWithRootObject(root);
  Array* objects = plistOf(data)->get<Array>("$objects");
  int heroRecords = 0;
  for (const Ref<Object>& o : *objects) {
    auto* d = dynamic_cast<Dictionary*>(o.get());
    if (d && d->get<PlistUID>("name")) ++heroRecords;
    if (d && d->get<String>("$classname") && d->get<String>("$classname")->isEqualToString("TestSprite")) {
      EXPECT_EQ(valueDifference(d->objectForKey("$classes"), Array::arrayWithObjects({str("TestSprite"), str("NSObject")})), "");
    }
  }
  EXPECT_EQ(heroRecords, 2);  // hero and wing, not four
}

// Traced layout: index 1 is the dictionary record, 2 and 3 are its key and value, and 4 is its
// class record. Objects are numbered in the order first reached, each key before its value, with a
// record's class appended after its contents.
TEST(KeyedArchiver, WritesThePlatformLayout) {
  Data* data = KeyedArchiver::archivedDataWithRootObject(dict({{"a", str("b")}}));
  Dictionary* expected = archive(
      dict({{"root", uid(1)}}),
      Array::arrayWithObjects({str("$null"),
                               dict({{"NS.keys", refs({2})}, {"NS.objects", refs({3})}, {"$class", uid(4)}}),
                               str("a"), str("b"),
                               classRecord("NSMutableDictionary", {"NSMutableDictionary", "NSDictionary", "NSObject"})}));
  EXPECT_EQ(valueDifference(expected, plistOf(data)), "");

  // Scalars of a record are inline; class records follow the object's contents and are shared.
  registerTestClasses();
  TestSprite* s = sprite("s");
  s->child = Array::arrayWithObjects({Date::dateWithTimeIntervalSinceReferenceDate(2.5)});
  // Traced: 1 is the root array and 2 the sprite. The sprite's name is 3 and its child array is 4,
  // holding the date at 5. The class records follow: NSDate at 6, NSMutableArray at 7 (after the
  // child array's contents), TestSprite at 8. The empty array comes last at 9 and reuses class 7,
  // as do 1 and 4. Zero scalars are still written.
  data = KeyedArchiver::archivedDataWithRootObject(Array::arrayWithObjects({s, Array::array()}));
  Dictionary* spriteRecord = dict({{"name", uid(3)},
                                   {"x", Number::numberWithFloat(0)},
                                   {"hp", Number::numberWithInt(0)},
                                   {"score", Number::numberWithInt(0)},
                                   {"age", Number::numberWithDouble(0)},
                                   {"visible", Number::numberWithBool(false)},
                                   {"blob", Data::data()},
                                   {"child", uid(4)},
                                   {"$class", uid(8)}});
  expected = archive(
      dict({{"root", uid(1)}}),
      Array::arrayWithObjects({str("$null"),
                               dict({{"NS.objects", refs({2, 9})}, {"$class", uid(7)}}),
                               spriteRecord,
                               str("s"),
                               dict({{"NS.objects", refs({5})}, {"$class", uid(7)}}),
                               dict({{"NS.time", Number::numberWithDouble(2.5)}, {"$class", uid(6)}}),
                               classRecord("NSDate", {"NSDate", "NSObject"}),
                               classRecord("NSMutableArray", {"NSMutableArray", "NSArray", "NSObject"}),
                               classRecord("TestSprite", {"TestSprite", "NSObject"}),
                               dict({{"NS.objects", refs({})}, {"$class", uid(7)}})}));
  EXPECT_EQ(valueDifference(expected, plistOf(data)), "");
}

// Immutable class names must be read too, along with a mutable string in NS.string, a date in
// NS.time and data in NS.data. Key strings 3 and 4 are shared by both dictionaries. The numbers in
// the comments are the indices into $objects.
TEST(KeyedArchiver, ReadsAPlatformWrittenLevelFileInBothPlistForms) {
  // A level file as the platform writes it: immutable class names, a float
  // inline in $top, a mutable string and data, a date.
  Array* objects = Array::arrayWithObjects({
      str("$null"),
      dict({{"NS.objects", refs({2, 10})}, {"$class", uid(13)}}),                      // 1 Meta
      dict({{"NS.keys", refs({3, 4, 5, 6})}, {"NS.objects", refs({7, 8, 9, 11})}, {"$class", uid(12)}}),  // 2
      str("Type"), str("X"), str("Y"), str("IsFlip"),                                    // 3-6
      Number::numberWithInt(0), Number::numberWithDouble(120.5), Number::numberWithInt(48),  // 7-9
      dict({{"NS.keys", refs({3, 4})}, {"NS.objects", refs({14, 15})}, {"$class", uid(12)}}),  // 10
      Number::numberWithBool(true),                                                      // 11
      classRecord("NSDictionary", {"NSDictionary", "NSObject"}),                         // 12
      classRecord("NSArray", {"NSArray", "NSObject"}),                                   // 13
      dict({{"NS.string", str("2")}, {"$class", uid(16)}}),                              // 14
      Number::numberWithFloat(300.0f),                                                   // 15
      classRecord("NSMutableString", {"NSMutableString", "NSString", "NSObject"}),       // 16
      dict({{"NS.time", Number::numberWithDouble(86400)}, {"$class", uid(18)}}),         // 17
      classRecord("NSDate", {"NSDate", "NSObject"}),                                     // 18
      dict({{"NS.data", Data::dataWithBytes("\x07", 1)}, {"$class", uid(20)}}),          // 19
      classRecord("NSMutableData", {"NSMutableData", "NSData", "NSObject"}),             // 20
  });
  Dictionary* top = dict({{"Meta", uid(1)}, {"Speed", Number::numberWithFloat(1.5f)}, {"Built", uid(17)},
                          {"Raw", uid(19)}});
  for (auto format : {PropertyList::Format::Binary, PropertyList::Format::XML}) {
    SCOPED_TRACE(format == PropertyList::Format::XML ? "XML" : "binary");
    std::string error;
    KeyedUnarchiver* u = KeyedUnarchiver::unarchiverForReadingWithData(bytesOf(archive(top, objects), format), &error);
    ASSERT_TRUE(u) << error;
    auto* meta = dynamic_cast<Array*>(u->decodeObjectForKey("Meta"));
    ASSERT_TRUE(meta) << u->error();
    EXPECT_EQ(u->decodeFloatForKey("Speed"), 1.5f);
    ASSERT_EQ(meta->count(), 2u);
    auto* pillar = meta->at<Dictionary>(0);
    EXPECT_EQ(pillar->get<Number>("Type")->intValue(), 0);
    EXPECT_EQ(pillar->get<Number>("X")->floatValue(), 120.5f);
    EXPECT_EQ(pillar->get<Number>("Y")->intValue(), 48);
    EXPECT_TRUE(pillar->get<Number>("IsFlip")->boolValue());
    auto* star = meta->at<Dictionary>(1);
    // The star's Type is a mutable string "2". It decodes to a String whose intValue reads it as
    // 2.
    EXPECT_EQ(star->get<String>("Type")->intValue(), 2);  // numeric strings serve as numbers
    EXPECT_EQ(star->get<Number>("X")->floatValue(), 300.0f);
    EXPECT_EQ(static_cast<Date*>(u->decodeObjectForKey("Built"))->timeIntervalSinceReferenceDate(), 86400.0);
    EXPECT_EQ(static_cast<Data*>(u->decodeObjectForKey("Raw"))->vec(), Bytes{7});
    // A successful decode leaves error() empty.
    EXPECT_EQ(u->error(), "");
    u->finishDecoding();
  }
}

// Each row rewrites the TestSprite class name to an unknown class or to a registered class that
// does not support coding, and must fail with its message. Each row re-parses good, so it edits a
// fresh copy.
TEST(KeyedArchiver, OnlyRegisteredArchivableClassesAreMade) {
  registerTestClasses();
  Data* good = KeyedArchiver::archivedDataWithRootObject(Array::arrayWithObjects({sprite("x")}));
  ASSERT_TRUE(good);
  struct Row {
    const char* className;
    const char* message;
  } rows[] = {
      {"NoSuchClass", "unknown class NoSuchClass"},
      {"Dictionary", "does not support keyed archiving"},  // registered, but not archivable
      {"String", "does not support keyed archiving"},
  };
  for (const Row& r : rows) {
    Dictionary* plist = plistOf(good);
    for (const Ref<Object>& o : *plist->get<Array>("$objects")) {
      auto* d = dynamic_cast<Dictionary*>(o.get());
      if (d && d->get<String>("$classname") && d->get<String>("$classname")->isEqualToString("TestSprite"))
        d->setObject(str(r.className), "$classname");
    }
    std::string error;
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(bytesOf(plist), &error), nullptr) << r.className;
    EXPECT_NE(error.find(r.message), std::string::npos) << error;
  }

  // A class that refuses its data fails its own decode and whatever holds it.
  std::string error;
  Dictionary* plist = plistOf(good);
  // By the layout order, $objects[2] is the sprite record, after the root array at 1. Dropping its
  // name makes initWithCoder return false.
  plist->get<Array>("$objects")->at<Dictionary>(2)->removeObjectForKey("name");
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(bytesOf(plist), &error), nullptr);
  EXPECT_NE(error.find("TestSprite could not be decoded"), std::string::npos) << error;

  // The archiver refuses what could not come back.
  struct Refusal {
    Object* value;
    const char* message;
  } refusals[] = {
      {createAutoreleased<Unregistered>(), "Unregistered is not registered"},
      {Value::valueWithCGPoint({1, 2}), "Value does not support keyed archiving"},
      {Array::arrayWithObjects({str("fine"), PlistUID::uidWithValue(1)}), "PlistUID does not support"},
  };
  for (const Refusal& r : refusals) {
    error.clear();
    EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(r.value, &error), nullptr);
    EXPECT_NE(error.find(r.message), std::string::npos) << error;
  }
}

TEST(KeyedArchiver, DamagedArchivesAreRefusedWithAMessage) {
  registerTestClasses();
  // Each call builds a new class record, so no two archives share one object.
  const auto arrayClass = [] { return classRecord("NSArray", {"NSArray", "NSObject"}); };
  const auto withObjects = [&](std::initializer_list<Object*> objs) {
    return archive(dict({{"root", uid(1)}}), Array::arrayWithObjects(objs));
  };
  // 300 array records, each record i referring to i+1. Record 301 is a number and 302 is the
  // shared class record. The chain is nested beyond the reader's limit.
  Array* deep = Array::arrayWithObjects({str("$null")});
  for (uint64_t i = 1; i <= 300; ++i) deep->addObject(dict({{"NS.objects", refs({i + 1})}, {"$class", uid(302)}}));
  deep->addObject(Number::numberWithInt(1));
  deep->addObject(arrayClass());

  // Each row builds its bytes lazily through a function and names the text that must appear in the
  // error.
  struct Row {
    const char* name;
    std::function<Data*()> bytes;
    const char* message;
  } rows[] = {
      {"not a plist", [] { return Data::dataWithBytes("garbage", 7); }, "malformed"},
      {"not a dictionary", [] { return bytesOf(Array::array()); }, "not a dictionary"},
      {"other archiver", [&] {
         Dictionary* a = withObjects({str("$null"), str("x")});
         a->setObject(str("Other"), "$archiver");
         return bytesOf(a);
       }, "not a keyed archive"},
      {"future version", [&] {
         Dictionary* a = withObjects({str("$null"), str("x")});
         a->setObject(Number::numberWithInt(200000), "$version");
         return bytesOf(a);
       }, "version"},
      {"missing $objects", [&] {
         Dictionary* a = withObjects({});
         a->removeObjectForKey("$objects");
         return bytesOf(a);
       }, "missing $objects"},
      {"$top not a dictionary", [&] {
         Dictionary* a = withObjects({});
         a->setObject(str("top"), "$top");
         return bytesOf(a);
       }, "missing $top"},
      {"no root", [&] { return bytesOf(archive(dict({}), Array::arrayWithObjects({str("$null")}))); }, "no root"},
      {"root not a reference", [&] {
         return bytesOf(archive(dict({{"root", str("x")}}), Array::arrayWithObjects({str("$null")})));
       }, "expected an object reference"},
      {"reference out of range", [&] { return bytesOf(withObjects({str("$null")})); }, "out of range"},
      {"array containing itself", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", refs({1})}, {"$class", uid(2)}}), arrayClass()}));
       }, "refers back to itself"},
      {"cycle through a custom object", [&] {
         return bytesOf(withObjects({str("$null"),
                                     dict({{"name", uid(2)}, {"child", uid(3)}, {"$class", uid(4)}}), str("n"),
                                     dict({{"NS.objects", refs({1})}, {"$class", uid(5)}}),
                                     classRecord("TestSprite", {"TestSprite", "NSObject"}), arrayClass()}));
       }, "refers back to itself"},
      {"depth bomb", [&] { return bytesOf(archive(dict({{"root", uid(1)}}), deep)); }, "nested too deeply"},
      {"string where a record is expected", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", refs({})}, {"$class", uid(2)}}), str("NSArray")}));
       }, "bad class record"},
      {"class reference to nil", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", refs({})}, {"$class", uid(0)}})}));
       }, "bad $class"},
      {"elements not an array", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", str("x")}, {"$class", uid(2)}}), arrayClass()}));
       }, "missing NS.objects"},
      {"element not a reference", [&] {
         Array* elements = Array::arrayWithObjects({str("x")});
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", elements}, {"$class", uid(2)}}), arrayClass()}));
       }, "expected an object reference"},
      {"nil element", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"NS.objects", refs({0})}, {"$class", uid(2)}}), arrayClass()}));
       }, "nil element"},
      {"keys and values differ", [&] {
         return bytesOf(withObjects({str("$null"),
                                     dict({{"NS.keys", refs({3})}, {"NS.objects", refs({})}, {"$class", uid(2)}}),
                                     classRecord("NSDictionary", {"NSDictionary", "NSObject"}), str("k")}));
       }, "differ in number"},
      {"bare array in the table", [&] { return bytesOf(withObjects({str("$null"), Array::array()})); }, "bare Array"},
      {"reference as an object", [&] { return bytesOf(withObjects({str("$null"), uid(1)})); }, "bare PlistUID"},
      {"date without time", [&] {
         return bytesOf(withObjects({str("$null"), dict({{"$class", uid(2)}}), classRecord("NSDate", {"NSDate"})}));
       }, "without NS.time"},
  };
  // Every damaged archive must give null together with its specific message, not just some
  // failure.
  for (const Row& r : rows) {
    std::string error;
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(r.bytes(), &error), nullptr) << r.name;
    EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
  }
}

// 300 nested arrays exceed the writer's depth limit as well.
TEST(KeyedArchiver, RefusesToWriteGraphsNestedTooDeeply) {
  Array* deep = Array::array();
  for (int i = 0; i < 300; ++i) deep = Array::arrayWithObjects({deep});
  std::string error;
  EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(deep, &error), nullptr);
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;

  // Encoding after finishEncoding is an error, not a silent loss.
  KeyedArchiver* a = KeyedArchiver::archiver();
  // The first finish succeeds. The later encode marks the archiver as failed, so the second finish
  // returns false with the message checked below.
  a->encodeInt(1, "a");
  ASSERT_TRUE(a->finishEncoding());
  a->encodeInt(2, "b");
  EXPECT_FALSE(a->finishEncoding());
  EXPECT_NE(a->error().find("after finishEncoding"), std::string::npos);
}

// Index layout: 1 is the root array over records 3 to 20002, 2 is the 200000-character string, and
// each dictionary uses 2 as both key and value. NSDictionary's class record is at kDicts+3 and
// NSArray's at kDicts+4. Copying the key into every dictionary would need about 20000 × 200000 =
// 4e9 characters, so the reader must refuse.
TEST(KeyedArchiver, SharedKeysCannotMultiplyMemory) {
  // 20000 dictionary records name one 200 KB key object.
  constexpr uint64_t kDicts = 20000;
  Array* objects = Array::arrayWithObjects({str("$null")});
  Array* all = Array::array();
  for (uint64_t i = 0; i < kDicts; ++i) all->addObject(uid(3 + i));
  objects->addObject(dict({{"NS.objects", all}, {"$class", uid(kDicts + 4)}}));
  objects->addObject(String::string(std::string(200000, 'k')));
  for (uint64_t i = 0; i < kDicts; ++i)
    objects->addObject(dict({{"NS.keys", refs({2})}, {"NS.objects", refs({2})}, {"$class", uid(kDicts + 3)}}));
  objects->addObject(classRecord("NSDictionary", {"NSDictionary", "NSObject"}));
  objects->addObject(classRecord("NSArray", {"NSArray", "NSObject"}));
  std::string error;
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(bytesOf(archive(dict({{"root", uid(1)}}), objects)), &error),
            nullptr);
  EXPECT_NE(error.find("expand too much"), std::string::npos) << error;
}
