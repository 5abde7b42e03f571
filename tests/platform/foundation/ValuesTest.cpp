/*
 * Exercises the foundation value types, one behaviour per test. String keeps UTF-8 but is measured
 * in UTF-16 units, and malformed bytes become replacement characters. The tests also cover the
 * whole-text number parsers, Number equality across kinds, atomic Data writes under two threads,
 * Date descriptions at and past the calendar's ends, ordered dictionaries, retaining collections,
 * and the Geometry string forms and affine maths. The only state shared outside a test is the
 * temporary directory that each file test names with the process id and removes at its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/Values.h"

using namespace cb;

// Length counts UTF-16 code units, so a character outside the BMP counts two: "a", a four-byte
// sequence and "b" make 4 units, and substring ranges use the same units.
TEST(String, CountsUtf16UnitsAndSubstrings) {
  struct Row {
    const char* text;
    size_t length;
  } rows[] = {{"", 0}, {"abc", 3}, {"caf\xC3\xA9", 4}, {"\xE2\x82\xAC", 1}, {"a\xF0\x9F\x98\x80" "b", 4}};
  for (auto& r : rows) {
    String* s = String::string(r.text);
    EXPECT_EQ(s->length(), r.length) << r.text;
    // Going through UTF-16 and back must return the same bytes, which holds for well-formed rows
    // like these.
    EXPECT_EQ(String::fromUTF16(s->utf16()), r.text);
  }
  String* s = String::string("a\xF0\x9F\x98\x80" "b");
  // Units 1 and 2 are the surrogate pair, so this range takes the whole four-byte character.
  EXPECT_EQ(s->substringWithRange(1, 2)->str(), "\xF0\x9F\x98\x80");
  // A range running past the end is clipped: start 3 with length 10 on a 4-unit string yields only
  // "b".
  EXPECT_EQ(s->substringWithRange(3, 10)->str(), "b");
  // A start beyond the length (9 of 4) gives an empty string rather than failing.
  EXPECT_EQ(s->substringWithRange(9, 1)->str(), "");
}

// Each bad byte becomes its own U+FFFD instead of the sequence collapsing to one: the overlong
// two-byte form gives two, and the truncated tail after "a" gives two.
TEST(String, MalformedUtf8BecomesReplacementCharacters) {
  struct Row {
    const char* bytes;
    std::u16string utf16;
  } rows[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong "/"
      {"\xC0\x80", u"\uFFFD\uFFFD"},          // overlong NUL
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // overlong, three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"a\xE2\x82", u"a\uFFFD\uFFFD"},         // truncated
      {"\x80z", u"\uFFFDz"},                    // stray continuation byte
  };
  for (auto& r : rows) {
    String* s = String::string(r.bytes);
    EXPECT_EQ(s->utf16(), r.utf16);
    // length() agrees with the decoded units, so each replacement character counts as one unit.
    EXPECT_EQ(s->length(), r.utf16.size());
  }
}

TEST(String, FormatEqualityAndConversions) {
  // printf-style specifiers: %d with 3 and 10 gives the name checked below.
  String* s = String::stringWithFormat("Story%d_%d.dat", 3, 10);
  EXPECT_EQ(s->str(), "Story3_10.dat");
  // Equality and hash go by content, so a separately made string with the same text matches.
  EXPECT_TRUE(s->isEqual(String::string("Story3_10.dat")));
  EXPECT_EQ(s->hash(), String::string("Story3_10.dat")->hash());
  // A string never equals a number, even one its text would parse to.
  EXPECT_FALSE(s->isEqual(Number::numberWithInt(3)));
  // intValue reads the leading digits and stops at the first non-digit, so "42abc" gives 42.
  EXPECT_EQ(String::string("42abc")->intValue(), 42);
  // Out of range saturates instead of wrapping.
  EXPECT_EQ(String::string("4294967295")->intValue(), INT32_MAX);
  EXPECT_EQ(String::string("-99999999999")->intValue(), INT32_MIN);
  EXPECT_FLOAT_EQ(String::string("1.5")->floatValue(), 1.5f);
  EXPECT_TRUE(String::string("YES")->boolValue());
  EXPECT_TRUE(String::string("007")->boolValue());
  EXPECT_FALSE(String::string("no")->boolValue());
}

// Both parsers accept only when the entire text is a number within the given bounds; trailing
// junk, out-of-range values, nan and inf are rejected, while a leading space is allowed.
TEST(NumberText, TheWholeTextIsANumberInRange) {
  const struct {
    const char* text;
    bool whole;
    long long wholeValue;
    bool real;
    double realValue;
  } rows[] = {
      {"3", true, 3, true, 3.0},     {"-1", true, -1, true, -1.0},     {"0.5", false, 0, true, 0.5},
      {"abc", false, 0, false, 0},   {"", false, 0, false, 0},         {"3x", false, 0, false, 0},
      {"99999999999", false, 0, false, 0},  // beyond the range below, not wrapped
      {"99999999999999999999999", false, 0, false, 0},
      {"nan", false, 0, false, 0},   {"inf", false, 0, false, 0},      {" 4", true, 4, true, 4.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Outputs start at -7, so a value left unwritten on acceptance would show in the checks below.
    long long w = -7;
    double d = -7;
    // Bounds -1 to 1000000: "99999999999" is rejected as beyond them rather than wrapped to a
    // value inside.
    EXPECT_EQ(parseWholeNumber(r.text, -1, 1000000, &w), r.whole);
    if (r.whole) {
      EXPECT_EQ(w, r.wholeValue);
    }
    EXPECT_EQ(parseRealNumber(r.text, -1e6, 1e6, &d), r.real);
    if (r.real) {
      EXPECT_EQ(d, r.realValue);
    }
  }
  long long w = 0;
  // A null text yields false.
  EXPECT_FALSE(parseWholeNumber(nullptr, 0, 1, &w));
}

// isEqual compares numeric value across kinds: true equals integer 1, and 2 equals 2.0 with a
// matching hash.
TEST(Number, KindsCompareAcrossTypes) {
  EXPECT_TRUE(Number::numberWithBool(true)->isEqual(Number::numberWithInt(1)));
  EXPECT_TRUE(Number::numberWithInt(2)->isEqual(Number::numberWithDouble(2.0)));
  EXPECT_EQ(Number::numberWithInt(2)->hash(), Number::numberWithDouble(2.0)->hash());
  // -1 and UINT64_MAX differ in value, so they are unequal, and compare puts -1 below unsigned 1
  // rather than treating it as huge.
  EXPECT_FALSE(Number::numberWithInt(-1)->isEqual(Number::numberWithUnsigned(UINT64_MAX)));
  EXPECT_EQ(Number::numberWithInt(-1)->compare(Number::numberWithUnsigned(1)), -1);
  // Double to long long: NaN gives 0, and a value too large saturates to INT64_MAX.
  EXPECT_EQ(Number::numberWithDouble(NAN)->longLongValue(), 0);
  EXPECT_EQ(Number::numberWithDouble(1e300)->longLongValue(), INT64_MAX);
  // A float is described with nine significant digits, so 0.1f prints as 0.100000001.
  EXPECT_EQ(Number::numberWithFloat(0.1f)->description(), "0.100000001");
  EXPECT_EQ(Number::numberWithInt(-7)->description(), "-7");
}

TEST(Data, WritesAtomicallyAndReadsBack) {
  // The directory name carries the process id so that parallel test processes do not share files.
  auto dir = std::filesystem::temp_directory_path() / ("cb_data_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "user.dat").string();
  const uint8_t bytes[] = {0, 1, 2, 255};
  Data* d = Data::dataWithBytes(bytes, sizeof bytes);
  // The second argument asks for an atomic write, which must succeed in an existing directory.
  ASSERT_TRUE(d->writeToFile(path, true));
  Data* back = Data::dataWithContentsOfFile(path);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isEqual(d));
  // The description is the bytes as lowercase hex between angle brackets.
  EXPECT_EQ(back->description(), "<000102ff>");
  // A missing file reads as null, and writing into a directory that does not exist fails rather
  // than creating it.
  EXPECT_EQ(Data::dataWithContentsOfFile((dir / "missing").string()), nullptr);
  EXPECT_FALSE(d->writeToFile((dir / "no/such/dir/x").string(), true));
  std::filesystem::remove_all(dir);
}

TEST(Data, ConcurrentAtomicWritesOfOnePathStayWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("cb_data_race_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "user.dat").string();
  // Two writers with different contents of one length: the file must always be
  // one of them whole, never a mixture or a failed write.
  std::vector<uint8_t> a(64 * 1024, 'a'), b(64 * 1024, 'b');
  std::atomic<int> failures{0};
  auto writer = [&](const std::vector<uint8_t>& bytes) {
    // Each thread has its own pool for the Data objects it makes in the loop.
    AutoreleasePool pool;
    for (int i = 0; i < 200; ++i)
      if (!Data::dataWithBytes(bytes.data(), bytes.size())->writeToFile(path, true)) ++failures;
  };
  // std::cref hands the threads the vectors by reference, so both read the same buffers.
  std::thread t1(writer, std::cref(a)), t2(writer, std::cref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
  Data* back = Data::dataWithContentsOfFile(path);
  ASSERT_NE(back, nullptr);
  // After both writers finish, the contents must equal one writer's bytes exactly.
  EXPECT_TRUE(back->vec() == a || back->vec() == b);
  // Exactly one entry is left in the directory, so no temporary file from an atomic write remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST(Date, UsesTheReferenceDate) {
  // 978307200 seconds after 1970 is the reference date, so the interval since it is zero.
  Date* d = Date::dateWithTimeIntervalSince1970(978307200.0);
  EXPECT_EQ(d->timeIntervalSinceReferenceDate(), 0.0);
  EXPECT_EQ(d->description(), "2001-01-01 00:00:00 +0000");
  // Now is checked loosely, within 5 seconds, because the real clock moves during the test.
  EXPECT_NEAR(Date::date()->timeIntervalSinceNow(), 0.0, 5.0);
}

// A damaged archive can hold any double as a date: far ends, infinities and
// NaN are said to be invalid instead of reaching the calendar conversion.
TEST(Date, DescriptionOfDatesOutsideTheCalendar) {
  // An instance of numeric_limits, used only for short names of infinity and NaN.
  const std::numeric_limits<double> lim;
  const struct {
    double since1970;
    const char* text;
  } cases[] = {
      {0.0, "1970-01-01 00:00:00 +0000"},
      {253402300799.0, "9999-12-31 23:59:59 +0000"},
      {-62135596800.0, "0001-01-01 00:00:00 +0000"},
      {253402300800.0, "(invalid date)"},
      {-62135596801.0, "(invalid date)"},
      {1e300, "(invalid date)"},
      {-1e300, "(invalid date)"},
      {9.3e18, "(invalid date)"},  // beyond time_t
      {lim.infinity(), "(invalid date)"},
      {-lim.infinity(), "(invalid date)"},
      {lim.quiet_NaN(), "(invalid date)"},
  };
  for (const auto& c : cases) {
    // Tracing the input names the double whose description was wrong.
    SCOPED_TRACE(c.since1970);
    EXPECT_EQ(Date::dateWithTimeIntervalSince1970(c.since1970)->description(), c.text);
  }
}

TEST(Collections, DictionaryKeepsInsertionOrderAndCopiesKeys) {
  Dictionary* d = Dictionary::dictionary();
  // Keys are given as C strings; setting an existing key replaces its value but keeps its
  // position, so "a" stays second.
  d->setObject(Number::numberWithInt(1), "b");
  d->setObject(Number::numberWithInt(2), "a");
  d->setObject(Number::numberWithInt(3), "c");
  d->setObject(Number::numberWithInt(4), "a");  // replaces in place
  ASSERT_EQ(d->count(), 3u);
  std::string order;
  for (auto& e : *d) order += static_cast<String*>(e.key.get())->str();
  EXPECT_EQ(order, "bac");
  EXPECT_EQ(d->get<Number>("a")->intValue(), 4);
  // Lookup by a String object and lookup by a C string reach the same entry.
  EXPECT_EQ(d->objectForKey(String::string("c")), d->objectForKey("c"));
  d->removeObjectForKey("b");
  EXPECT_EQ(d->objectForKey("b"), nullptr);
  EXPECT_EQ(d->get<Number>("c")->intValue(), 3);
  EXPECT_EQ(d->allKeys()->count(), 2u);

  Ref<Dictionary> copy = adopt(static_cast<Dictionary*>(d->copy()));
  EXPECT_TRUE(copy->isEqual(d));
  // The copy is separate: adding "z" to it leaves it unequal to d.
  copy->setObject(Null::null(), "z");
  EXPECT_FALSE(copy->isEqual(d));
}

TEST(Collections, ArrayAndSetRetainTheirElements) {
  String* s = String::string("x");
  // Counts are compared with the value before rather than an absolute number.
  uint32_t before = s->retainCount();
  Array* a = Array::arrayWithObjects({s, Number::numberWithInt(1), s});
  // Adding s twice retains it twice.
  EXPECT_EQ(s->retainCount(), before + 2);
  // Both indexOfObject and removeObject match by equality: a new "x" finds index 0, and removal
  // drops both entries of s, giving back both retains.
  EXPECT_EQ(a->indexOfObject(String::string("x")), 0u);
  a->removeObject(String::string("x"));
  EXPECT_EQ(a->count(), 1u);
  EXPECT_EQ(s->retainCount(), before);
  EXPECT_EQ(a->indexOfObject(s), Array::kNotFound);

  // A set keeps one of equal objects, so two distinct "k" strings count once.
  Set* set = Set::set();
  set->addObject(String::string("k"));
  set->addObject(String::string("k"));
  EXPECT_EQ(set->count(), 1u);
  EXPECT_TRUE(set->containsObject(String::string("k")));
}

// Parsing tolerates spacing; anything short of the full nested form, including a size with one
// number, gives CGRectZero.
TEST(Geometry, StringFormsRoundTripAndTolerateJunk) {
  struct Row {
    const char* text;
    CGRect rect;
  } rows[] = {
      {"{{1, 2}, {30, 40}}", CGRectMake(1, 2, 30, 40)},
      {"{{-1.5,2},{3,4.25}}", CGRectMake(-1.5f, 2, 3, 4.25f)},
      {"{{1, 2}, {3}}", CGRectZero},
      {"garbage", CGRectZero},
      {"", CGRectZero},
  };
  for (auto& r : rows) EXPECT_EQ(CGRectFromString(r.text), r.rect) << r.text;
  EXPECT_EQ(CGPointFromString("{12.5, -3}"), CGPointMake(12.5f, -3));
  EXPECT_EQ(CGSizeFromString("{7,8}"), CGSizeMake(7, 8));
  EXPECT_EQ(stringFromCGRect(CGRectMake(1, 2, 3, 4)), "{{1, 2}, {3, 4}}");
  // These fractional values survive stringFromCGRect and CGRectFromString unchanged.
  EXPECT_EQ(CGRectFromString(stringFromCGRect(CGRectMake(0.25f, 9, 100, 0.5f))), CGRectMake(0.25f, 9, 100, 0.5f));
}

TEST(Geometry, AffineTransformsAndRects) {
  // The scale applies first, then the translation: (1,1) scales to (2,3) and moves to (12,23).
  CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 3), CGAffineTransformMakeTranslation(10, 20));
  EXPECT_EQ(CGPointApplyAffineTransform({1, 1}, t), CGPointMake(12, 23));
  // The inverse maps (12,23) back to (1,1) within float tolerance.
  CGAffineTransform inv = CGAffineTransformInvert(t);
  CGPoint back = CGPointApplyAffineTransform({12, 23}, inv);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.y, 1, 1e-5);
  CGAffineTransform singular = CGAffineTransformMakeScale(0, 1);
  // A transform with zero x scale has no inverse and comes back unchanged.
  EXPECT_EQ(CGAffineTransformInvert(singular), singular);
  // A quarter turn of the 10 by 10 square gives a rect at x -10 that is still 10 wide.
  CGRect r = CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 10), CGAffineTransformMakeRotation(static_cast<float>(M_PI) / 2));
  EXPECT_NEAR(r.origin.x, -10, 1e-4);
  EXPECT_NEAR(r.size.width, 10, 1e-4);
  // Rectangles that only share an edge do not intersect.
  EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5)));
  EXPECT_TRUE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(9.5f, 0, 5, 5)));
  // Containment includes the minimum corner (0,0) but not the edge at x 10.
  EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {0, 0}));
  EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {10, 5}));
}
