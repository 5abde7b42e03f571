/*
 * Tests the property-list reader and writer in both the binary and the XML format. It covers round
 * trips of a tree holding every storable type, the exact bytes the binary writer chooses, the
 * reader's acceptance of every integer and reference width, and refusal of hostile or malformed
 * input and of values a format cannot hold. Small helpers wrap PropertyList::write and read.
 * bplist assembles binary files by hand from raw object bytes plus an offset table and a 32-byte
 * trailer, which patchTrailer and direct byte edits then corrupt one field at a time. Each refusal
 * test passes an error string and checks that it contains an expected fragment.
 */
#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"
#include "tests/platform/foundation/ValueMatch.h"

using namespace cb;
using cb::testing::valueDifference;
using Bytes = std::vector<uint8_t>;
using Format = PropertyList::Format;

namespace {

// Writes root and records a test failure, with the writer's message, if writing fails; the bytes
// are returned either way, so a caller compares against whatever was produced.
Bytes write(const Object* root, Format format) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(PropertyList::write(root, format, out, &error)) << error;
  return out;
}

// Reads from the buffer's own data and size; error may be null when the caller checks only the
// returned object.
Object* read(const Bytes& bytes, std::string* error = nullptr) {
  return PropertyList::read(bytes.data(), bytes.size(), error);
}

// Copies the characters byte for byte, with no terminator, so text("bplist00") is exactly 8 bytes.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Every type the binary format holds, nested, with the widths and encodings
// the writer has to choose between.
Dictionary* sampleTree() {
  // Nested inside root so that the round trip also crosses dictionary levels.
  Dictionary* inner = Dictionary::dictionary();
  inner->setObject(String::string(""), "empty");
  inner->setObject(String::string("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), "unicode");
  inner->setObject(Array::array(), "none");
  Array* numbers = Array::array();
  // Each pair straddles a width boundary (255/256, 65535/65536, 4294967295/4294967296), and
  // INT64_MIN, INT64_MAX and -1 hit the signed extremes. These ten values take indices 0 to 9, so
  // the float added below sits at index 12.
  for (int64_t v : {int64_t(0), int64_t(255), int64_t(256), int64_t(65535), int64_t(65536), int64_t(4294967295),
                    int64_t(4294967296), int64_t(-1), INT64_MIN, INT64_MAX})
    numbers->addObject(Number::numberWithInt(v));
  // The bools take indices 10 and 11, which puts the float at 12 and the double 0.1 at 13; the XML
  // test depends on this order.
  numbers->addObject(Number::numberWithBool(true));
  numbers->addObject(Number::numberWithBool(false));
  numbers->addObject(Number::numberWithFloat(0.1f));
  numbers->addObject(Number::numberWithDouble(0.1));
  // -1e300 is far outside float range, so it can only survive as a double.
  numbers->addObject(Number::numberWithDouble(-1e300));
  Array* many = Array::array();  // past the 15 that fit in a marker
  for (int i = 0; i < 40; ++i) many->addObject(String::stringWithFormat("item %d", i));
  Dictionary* root = Dictionary::dictionary();
  root->setObject(inner, "inner");
  root->setObject(numbers, "numbers");
  root->setObject(many, "many");
  // The three bytes include a zero and 0xFF, so data is not treated as text or truncated at a NUL.
  root->setObject(Data::dataWithBytes("\x00\x01\xFF", 3), "data");
  root->setObject(Data::data(), "nodata");
  // One 365-day year before the reference date, so the writer must handle a negative interval.
  root->setObject(Date::dateWithTimeIntervalSinceReferenceDate(-86400.0 * 365), "date");
  // At 300 characters the length is too large for one byte, so a wider count is needed.
  root->setObject(String::string(std::string(300, 'x')), "long");
  return root;
}

// Assembles a binary plist from raw object encodings; references inside
// them are written by the caller with `refSize` bytes.
Bytes bplist(const std::vector<Bytes>& objects, uint8_t refSize = 1) {
  // Object offsets are measured from the start of the file, so the first object sits at offset 8,
  // right after this header.
  Bytes out = text("bplist00");
  std::vector<uint64_t> offsets;
  for (const Bytes& o : objects) {
    offsets.push_back(out.size());
    out.insert(out.end(), o.begin(), o.end());
  }
  // The offset table starts where the last object ends, and that position goes into the trailer's
  // last field.
  const uint64_t table = out.size();
  // Offsets are sized by the table position, the largest offset the table could need. A 12-byte
  // object area gives 1-byte offsets, and the 340 KB file in SharedKeysCannotMultiplyMemory gives
  // 4-byte ones.
  const uint8_t offsetSize = table > 0xFFFF ? 4 : table > 0xFF ? 2 : 1;
  // Writes the low n bytes of v, most significant first.
  auto put = [&](uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint64_t off : offsets) put(off, offsetSize);
  // The trailer is 6 zero bytes, then offset size, reference size, object count, top object
  // (always 0 here) and table offset, 32 bytes in total; TrailerField's offsets 8, 16 and 24 index
  // into this layout.
  put(0, 6);
  out.push_back(offsetSize);
  out.push_back(refSize);
  put(objects.size(), 8);
  put(0, 8);
  put(table, 8);
  return out;
}

// Byte offsets of the 8-byte trailer fields, counted from the trailer's start, matching the layout
// bplist writes.
enum TrailerField { kNumObjects = 8, kTopObject = 16, kTableOffset = 24 };
Bytes patchTrailer(Bytes b, TrailerField field, uint64_t value) {
  // Overwrites the field in place, most significant byte first, on a copy, so the caller's valid
  // file stays intact.
  for (int i = 0; i < 8; ++i) b[b.size() - 32 + field + i] = static_cast<uint8_t>(value >> (8 * (7 - i)));
  return b;
}

// A two-byte big-endian reference: ref2(300) gives {0x01, 0x2C}. Used when a file holds more than
// 256 objects and one-byte references cannot reach them all.
Bytes ref2(size_t n) { return {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}; }

}  // namespace

TEST(PropertyList, BinaryRoundTripKeepsEveryTypeAndWidth) {
  Dictionary* root = sampleTree();
  // These two are added only here because XML refuses an unsigned value above int64, so sampleTree
  // itself must stay writable in both formats.
  root->setObject(PlistUID::uidWithValue(300), "uid");
  root->setObject(Number::numberWithUnsigned(UINT64_MAX), "huge");
  // Starts as XML so that the check below shows read actually reported the detected format.
  Format format = Format::XML;
  Bytes bin = write(root, Format::Binary);
  std::string error;
  Object* back = PropertyList::read(bin.data(), bin.size(), &error, &format);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(format, Format::Binary);
  EXPECT_EQ(valueDifference(root, back), "");
  // Writing what was read gives the same bytes.
  EXPECT_EQ(write(back, Format::Binary), bin);
}

TEST(PropertyList, XMLRoundTripAndConversionBetweenFormats) {
  Dictionary* root = sampleTree();
  // Because the float 0.1f comes back as a double, root and fromXML cannot be compared directly
  // until index 12 of root is adjusted.
  Object* fromXML = read(write(root, Format::XML));
  ASSERT_TRUE(fromXML);
  // XML has no float width: reals come back as doubles of the same value.
  auto* numbers = static_cast<Dictionary*>(fromXML)->get<Array>("numbers");
  ASSERT_TRUE(numbers);
  // Index 12 is the float 0.1f; a double holding the same value compares equal to it.
  EXPECT_TRUE(numbers->at<Number>(12)->isEqual(Number::numberWithFloat(0.1f)));
  Array* expectedNumbers = static_cast<Array*>(root->objectForKey("numbers"));
  // The expected value becomes 0.1f widened to double, not 0.1, because XML keeps the float's
  // value and loses only its width.
  expectedNumbers->replaceObjectAtIndex(12, Number::numberWithDouble(0.1f));
  EXPECT_EQ(valueDifference(root, fromXML), "");
  // XML -> values -> binary -> values keeps everything.
  EXPECT_EQ(valueDifference(fromXML, read(write(fromXML, Format::Binary))), "");
}

TEST(PropertyList, BinaryWriterPicksThePlatformEncodings) {
  struct Row {
    Object* value;
    Bytes encoding;  // the root object's bytes after the header
  } rows[] = {
      {Number::numberWithInt(0), {0x10, 0x00}},
      {Number::numberWithInt(255), {0x10, 0xFF}},
      {Number::numberWithInt(256), {0x11, 0x01, 0x00}},
      {Number::numberWithInt(65536), {0x12, 0x00, 0x01, 0x00, 0x00}},
      {Number::numberWithInt(4294967296), {0x13, 0, 0, 0, 1, 0, 0, 0, 0}},
      {Number::numberWithInt(-2), {0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {Number::numberWithUnsigned(UINT64_MAX), {0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {Number::numberWithBool(true), {0x09}},
      {Number::numberWithFloat(1.5f), {0x22, 0x3F, 0xC0, 0x00, 0x00}},
      {Number::numberWithDouble(1.5), {0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {Date::dateWithTimeIntervalSinceReferenceDate(1.5), {0x33, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {String::string("ab"), {0x52, 'a', 'b'}},
      {String::string("\xC3\xA9"), {0x61, 0x00, 0xE9}},
      {String::string("\xF0\x9F\x98\x80"), {0x62, 0xD8, 0x3D, 0xDE, 0x00}},
      {Data::dataWithBytes("\x01\x02", 2), {0x42, 0x01, 0x02}},
      {PlistUID::uidWithValue(7), {0x80, 0x07}},
      {PlistUID::uidWithValue(0x1234), {0x81, 0x12, 0x34}},
  };
  for (const Row& r : rows) {
    Bytes bin = write(r.value, Format::Binary);
    // The file must hold the 8-byte header, the encoding and the 32-byte trailer, plus at least
    // one offset-table byte, so the slice below stays in range.
    ASSERT_GT(bin.size(), 8 + r.encoding.size() + 32);
    // Compares only the bytes after the header, where the root, as the first and only object, is
    // written.
    EXPECT_EQ(Bytes(bin.begin() + 8, bin.begin() + 8 + r.encoding.size()), r.encoding) << r.value->description();
    // Every encoding must also read back to an equal value.
    EXPECT_EQ(valueDifference(r.value, read(bin)), "") << r.value->description();
  }
}

TEST(PropertyList, BinaryReaderAcceptsEveryWidthAndLargeTables) {
  struct Row {
    Bytes object;
    Object* expected;
  } rows[] = {
      {{0x11, 0xFF, 0xFE}, Number::numberWithInt(65534)},
      {{0x12, 0x80, 0, 0, 0}, Number::numberWithInt(2147483648)},  // 1/2/4 bytes are unsigned
      {{0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Number::numberWithInt(-1)},
      {{0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
       Number::numberWithInt(-2)},
      {{0x22, 0xBF, 0x80, 0, 0}, Number::numberWithFloat(-1.0f)},
      {{0x5F, 0x10, 0x03, 'a', 'b', 'c'}, String::string("abc")},  // count in a following integer
      {{0x62, 0xD8, 0x3D, 0xDE, 0x00}, String::string("\xF0\x9F\x98\x80")},
      {{0x61, 0xD8, 0x3D}, String::string("\xEF\xBF\xBD")},  // lone surrogate
      {{0x83, 0, 1, 0, 0}, PlistUID::uidWithValue(65536)},
  };
  for (const Row& r : rows) {
    std::string error;
    // Each row becomes a file with its object as the only, and therefore top, object.
    EXPECT_EQ(valueDifference(r.expected, read(bplist({r.object}), &error)), "") << r.expected->description() << error;
  }

  // 70000 distinct objects need 4-byte references and offsets.
  Array* big = Array::array();
  // Multiplying by 3 keeps all 70000 numbers distinct, so the writer cannot merge them and the
  // object count passes 65535.
  for (int i = 0; i < 70000; ++i) big->addObject(Number::numberWithInt(i * 3));
  Bytes bin = write(big, Format::Binary);
  // Byte 7 of the trailer is the reference size in the layout bplist uses.
  EXPECT_EQ(bin[bin.size() - 32 + 7], 4);
  EXPECT_EQ(valueDifference(big, read(bin)), "");
}

TEST(PropertyList, SharedObjectsAreReadOnceNotExpanded) {
  // Each level refers twice to the next: 2^60 paths, 61 objects.
  std::vector<Bytes> objects;
  // Object i refers twice to object i+1, so 60 levels give 2^60 paths to the leaf; a reader that
  // rebuilt each path would never finish.
  for (int i = 0; i < 60; ++i)
    objects.push_back({0xA2, static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i + 1)});
  objects.push_back({0x08});
  auto start = std::chrono::steady_clock::now();
  // The two-second bound below catches a reader that expands shared objects instead of reusing
  // them.
  Object* root = read(bplist(objects));
  ASSERT_TRUE(root);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  auto* a = static_cast<Array*>(root);
  // The same pointer at both indices shows the shared child was built once.
  EXPECT_EQ(a->objectAtIndex(0), a->objectAtIndex(1));
}

TEST(PropertyList, HostileBinaryIsRefusedWithAMessage) {
  // Two objects, the first referring to the second; most rows corrupt a copy of it.
  const Bytes valid = bplist({{0xA1, 0x01}, {0x51, 'a'}});
  ASSERT_TRUE(read(valid));
  std::vector<Bytes> deep;
  for (size_t i = 0; i < 1000; ++i) {
    // 1001 objects exceed what one-byte references reach, so the chain uses ref2 and refSize 2.
    Bytes next = ref2(i + 1);
    deep.push_back({0xA1, next[0], next[1]});
  }
  deep.push_back({0x08});

  struct Row {
    const char* name;
    Bytes bytes;
    const char* message;
  } rows[] = {
      {"empty", {}, "malformed"},
      {"header only", text("bplist00"), "too short"},
      {"other version", text("bplist01xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"), "version"},
      {"truncated trailer", Bytes(valid.begin(), valid.end() - 5), ""},
      {"offset table past the end", patchTrailer(valid, kTableOffset, uint64_t(1) << 40), "offset table"},
      {"object count past the table", patchTrailer(valid, kNumObjects, uint64_t(1) << 62), "object count"},
      {"top object out of range", patchTrailer(valid, kTopObject, 2), "top object"},
      {"object offset out of range", [&] {
         Bytes b = valid;
         // In valid the 12 object bytes are followed by two 1-byte offsets, so the first entry
         // sits 2 bytes before the trailer; 0xF0 (240) points past the 46-byte file.
         b[b.size() - 32 - 2] = 0xF0;  // first offset-table entry
         return b;
       }(), "offset out of range"},
      {"object reference out of range", bplist({{0xA1, 0x09}, {0x08}}), "reference out of range"},
      {"array containing itself", bplist({{0xA2, 0x01, 0x00}, {0x08}}), "cycle"},
      {"indirect cycle", bplist({{0xD1, 0x01, 0x02}, {0x51, 'k'}, {0xA1, 0x00}}), "cycle"},
      {"depth bomb", bplist(deep, 2), "too deep"},
      {"huge array count", bplist({{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}), "past"},
      {"huge dictionary count", bplist({{0xDF, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0}}), "past"},
      {"huge data length", bplist({{0x4F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}}), "past"},
      {"huge UTF-16 length", bplist({{0x6F, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}}), "past"},
      {"count not an integer", bplist({{0x5F, 0x51, 'a'}}), "bad count"},
      {"integer past the objects", bplist({{0x13, 0x01}}), "bad integer"},
      {"integer beyond 64 bits", bplist({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}), "out of range"},
      {"two-byte real", bplist({{0x21, 0x00, 0x00}}), "bad real"},
      {"non-ASCII in an ASCII string", bplist({{0x51, 0xE9}}), "non-ASCII"},
      {"number as a key", bplist({{0xD1, 0x01, 0x01}, {0x10, 0x01}}), "key is not a string"},
      {"null marker", bplist({{0x00}}), "unsupported"},
      {"unknown marker", bplist({{0x70}}), "unsupported"},
      {"reference size zero", [&] {
         Bytes b = valid;
         // Byte 7 of the trailer is the reference size; zero leaves no way to read a reference.
         b[b.size() - 32 + 7] = 0;
         return b;
       }(), "reference size"},
  };
  for (const Row& r : rows) {
    std::string error;
    EXPECT_EQ(read(r.bytes, &error), nullptr) << r.name;
    // Checked apart from the fragment match so that the "truncated trailer" row, whose fragment is
    // empty, still requires a message.
    EXPECT_FALSE(error.empty()) << r.name;
    EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
  }
}

TEST(PropertyList, ReadsTheXMLDialect) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>frames</key>
	<dict>
		<key>hero_0.png</key>
		<dict>
			<key>frame</key><string>{{2,4},{32,48}}</string>
			<key>rotated</key><false/>
			<key>offset</key><real>-0.5</real>
		</dict>
	</dict>
	<key>metadata</key>
	<dict>
		<key>format</key><integer>2</integer>
		<key>textureFileName</key><string>Main &amp; more.png</string>
		<key>negative</key><integer>-7</integer>
		<key>built</key><date>2001-01-02T00:00:01Z</date>
		<key>blob</key><data>AAEC/w==</data>
		<key>ref</key><dict><key>CF$UID</key><integer>3</integer></dict>
	</dict>
</dict>
</plist>)";
  // Starts as Binary so the check below shows XML was detected.
  Format format = Format::Binary;
  std::string error;
  Bytes bytes = text(xml);
  auto* root = dynamic_cast<Dictionary*>(PropertyList::read(bytes.data(), bytes.size(), &error, &format));
  ASSERT_TRUE(root) << error;
  EXPECT_EQ(format, Format::XML);
  Dictionary* frame = root->get<Dictionary>("frames")->get<Dictionary>("hero_0.png");
  EXPECT_EQ(frame->get<String>("frame")->str(), "{{2,4},{32,48}}");
  EXPECT_EQ(valueDifference(frame->objectForKey("rotated"), Number::numberWithBool(false)), "");
  EXPECT_EQ(valueDifference(frame->objectForKey("offset"), Number::numberWithDouble(-0.5)), "");
  Dictionary* meta = root->get<Dictionary>("metadata");
  EXPECT_EQ(valueDifference(meta->objectForKey("format"), Number::numberWithInt(2)), "");
  EXPECT_EQ(meta->get<String>("textureFileName")->str(), "Main & more.png");
  EXPECT_EQ(meta->get<Number>("negative")->longLongValue(), -7);
  // The text's date lies one day and one second after the reference date: 86400 + 1 = 86401.
  EXPECT_EQ(meta->get<Date>("built")->timeIntervalSinceReferenceDate(), 86401.0);
  EXPECT_EQ(meta->get<Data>("blob")->vec(), (Bytes{0, 1, 2, 255}));
  // A UID in XML stays the {CF$UID: n} dictionary; the archive reader understands it.
  EXPECT_EQ(meta->get<Dictionary>("ref")->get<Number>("CF$UID")->intValue(), 3);

  // Invalid UTF-8 (an overlong "/", a surrogate) never reaches a String.
  const char* bad = "<plist><dict><key>k\xC0\xAF</key><string>a\xED\xA0\x80</string></dict></plist>";
  auto* d = dynamic_cast<Dictionary*>(read(text(bad)));
  ASSERT_TRUE(d);
  const std::string fffd = "\xEF\xBF\xBD";
  // The expectations show each byte of the overlong two-byte sequence and each of the three
  // surrogate bytes turned into its own U+FFFD, in the key and in the value alike.
  EXPECT_EQ(d->get<String>("k" + fffd + fffd)->str(), "a" + fffd + fffd + fffd);
}

TEST(PropertyList, MalformedXMLIsRefused) {
  // 2000 levels of arrays, fully closed, so it is refused for depth alone and not for bad
  // structure.
  std::string bomb = "<plist>";
  for (int i = 0; i < 2000; ++i) bomb += "<array>";
  for (int i = 0; i < 2000; ++i) bomb += "</array>";
  bomb += "</plist>";
  // Far deeper: libplist builds and frees its tree recursively, so this must
  // be refused before libplist sees it (closed or left open).
  std::string abyss = "<plist>";
  // One million open tags; per the comment above, these must be refused before libplist sees them.
  for (int i = 0; i < 1000000; ++i) abyss += "<array>";
  std::string closedAbyss = abyss;
  for (int i = 0; i < 1000000; ++i) closedAbyss += "</array>";
  closedAbyss += "</plist>";
  struct Row {
    const char* name;
    std::string text;
    const char* message;
  } rows[] = {
      {"not a plist", "hello", "malformed"},
      {"unclosed", "<plist><dict><key>a</key><string>x</string>", "malformed"},
      {"mismatched tags", "<plist><array><string>a</array></plist>", "malformed"},
      {"value without key", "<plist><dict><string>a</string></dict></plist>", "malformed"},
      {"unknown entity", "<plist><string>&bogus;</string></plist>", "malformed"},
      {"unknown element", "<plist><foo/></plist>", "malformed"},
      {"depth bomb", bomb, "too deep"},
      {"unclosed abyss", abyss, "too deep"},
      {"closed abyss", closedAbyss, "too deep"},
      {"abyss of dictionaries", [] {
         std::string s = "<plist>";
         // Dictionaries nest through a key and then a value, so depth must be counted through that
         // path too.
         for (int i = 0; i < 1000000; ++i) s += "<dict><key>k</key>";
         return s;
       }(), "too deep"},
  };
  // The deepest nesting the writer allows still reads back.
  Object* deepest = String::string("leaf");
  // kMaxDepth array levels above the leaf, the deepest tree the writer accepts; it is written as
  // XML and must read back.
  for (size_t i = 0; i < PropertyList::kMaxDepth; ++i) deepest = Array::arrayWithObjects({deepest});
  Bytes deepestXML = write(deepest, Format::XML);
  std::string deepestError;
  EXPECT_NE(read(deepestXML, &deepestError), nullptr) << deepestError;

  for (const Row& r : rows) {
    std::string error;
    Object* obj = read(text(r.text), &error);
    EXPECT_EQ(obj, nullptr) << r.name << " gave " << (obj ? obj->description() : "");
    EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
  }
}

TEST(PropertyList, WriterRefusesWhatAFormatCannotHold) {
  Array* self = Array::array();
  self->addObject(self);
  Dictionary* numberKey = Dictionary::dictionary();
  numberKey->setObject(String::string("v"), Number::numberWithInt(1));
  Array* deep = Array::array();
  // 300 nested arrays, deep enough that both formats refuse it, as the row below expects.
  for (int i = 0; i < 300; ++i) deep = Array::arrayWithObjects({deep});

  struct Row {
    const char* name;
    Object* value;
    // Empty means both formats must refuse the value. When set, only that format refuses it, and
    // the other must write it and read it back unchanged.
    std::optional<Format> onlyIn;
    const char* message;
  } rows[] = {
      {"set", Set::set(), {}, "cannot be stored"},
      {"null", Null::null(), {}, "cannot be stored"},
      {"geometry", Value::valueWithCGPoint({1, 2}), {}, "cannot be stored"},
      {"number key", numberKey, {}, "key is not a string"},
      {"cycle", self, {}, "contains itself"},
      {"too deep", deep, {}, "too deep"},
      {"far date", Date::dateWithTimeIntervalSinceReferenceDate(1e12), Format::XML, "date out of range"},
      {"unsigned above int64", Number::numberWithUnsigned(UINT64_MAX), Format::XML, "too large"},
      {"NUL in a string", String::string(std::string_view("a\0b", 3)), Format::XML, "NUL"},
  };
  for (const Row& r : rows) {
    for (Format f : {Format::Binary, Format::XML}) {
      Bytes out;
      std::string error;
      const bool ok = PropertyList::write(r.value, f, out, &error);
      // Here the value is legal in f, so the output must round-trip.
      if (r.onlyIn && *r.onlyIn != f) {
        EXPECT_TRUE(ok) << r.name << ": " << error;
        EXPECT_EQ(valueDifference(r.value, read(out)), "") << r.name;
      } else {
        EXPECT_FALSE(ok) << r.name;
        EXPECT_NE(error.find(r.message), std::string::npos) << r.name << ": " << error;
      }
    }
  }
  self->removeAllObjects();  // break the cycle so the array can go
}

TEST(PropertyList, FilesRoundTrip) {
  // Naming the directory after the process id keeps test processes that run at the same time
  // apart.
  auto dir = std::filesystem::temp_directory_path() / ("cb_plist_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Dictionary* root = sampleTree();
  for (Format f : {Format::Binary, Format::XML}) {
    std::string path = (dir / (f == Format::XML ? "tree.xml" : "tree.bin")).string();
    std::string error;
    ASSERT_TRUE(PropertyList::writeFile(root, f, path, true, &error)) << error;
    Object* back = PropertyList::readFile(path, &error);
    ASSERT_TRUE(back) << error;
    // The multi-byte string is the value most likely to be altered by a trip through a file, so it
    // is the one checked.
    EXPECT_EQ(static_cast<Dictionary*>(back)->get<Dictionary>("inner")->get<String>("unicode")->str(),
              "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  }
  std::string error;
  // A missing file gives null and a "cannot read" message, not a crash.
  EXPECT_EQ(PropertyList::readFile((dir / "missing.plist").string(), &error), nullptr);
  EXPECT_NE(error.find("cannot read"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PropertyList, SharedKeysCannotMultiplyMemory) {
  // 20000 dictionaries share one 200 KB key; each dictionary copies its key,
  // which would need 4 GB from a 340 KB file.
  constexpr size_t kDicts = 20000, kKeyLength = 200000;
  std::vector<Bytes> objects;
  // One array referring to the 20000 dictionaries, objects 2 to 20001, each by a two-byte
  // reference.
  Bytes all = {0xAF, 0x11, static_cast<uint8_t>(kDicts >> 8), static_cast<uint8_t>(kDicts & 0xFF)};
  for (size_t i = 0; i < kDicts; ++i) {
    Bytes r = ref2(i + 2);
    all.insert(all.end(), r.begin(), r.end());
  }
  objects.push_back(all);
  // The key string, object 1, gives its 200000-byte length as the low three bytes of a four-byte
  // count.
  Bytes key = {0x5F, 0x12, 0, static_cast<uint8_t>(kKeyLength >> 16), static_cast<uint8_t>(kKeyLength >> 8),
               static_cast<uint8_t>(kKeyLength & 0xFF)};
  key.resize(key.size() + kKeyLength, 'k');
  objects.push_back(key);
  // Every dictionary maps the same key to the same final leaf object, kDicts + 2 = 20002. The file
  // is about 200 KB of key, 100 KB of dictionaries and 40 KB of array references, but copying the
  // key 20000 times would need 4 GB.
  const Bytes keyRef = ref2(1), valueRef = ref2(kDicts + 2);
  for (size_t i = 0; i < kDicts; ++i) objects.push_back({0xD1, keyRef[0], keyRef[1], valueRef[0], valueRef[1]});
  objects.push_back({0x08});
  std::string error;
  // Two-byte references are needed because the file holds 20003 objects.
  EXPECT_EQ(read(bplist(objects, 2), &error), nullptr);
  EXPECT_NE(error.find("expand too much"), std::string::npos) << error;
}
