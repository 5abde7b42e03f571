/*
 * Exercises the JSON codec in both directions. Text is parsed into Dictionary, Array, String,
 * Number and Null objects by objectWithString, which rejects a bare value at the top level, or by
 * fragmentWithString, which accepts any single value. Objects are written back by stringWithObject
 * or stringWithFragment. On failure the result is nil and the codec sets an ADKError in its own
 * domain; each test pins its code and exact message, and some errors wrap an inner one reached
 * through underlyingError. Each test gets a fresh fixture, so a depth limit, readable layout or
 * key sorting set in one test does not carry into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ads/foundation/ADKTarnJSON.h"
#include "ads/foundation/ADKUtilities.h"

namespace cb {
namespace {

// Members initialise in declaration order, so the pool exists before the codec is created
// autoreleased into it.
class Json : public ::testing::Test {
 protected:
  AutoreleasePool pool;
  ADK_TarnJSON* codec = createAutoreleased<ADK_TarnJSON>();
};

// One expected parse failure: the input text, which entry point to call, and the code, message and
// optional wrapped-error message the error must carry.
struct ErrorRow {
  std::string input;
  bool fragment;  // fragmentWithString instead of objectWithString
  long code;
  const char* message;
  const char* underlying = nullptr;  // message of the wrapped error, when one is expected
};

TEST_F(Json, ParseErrorsCarryTheirCodeAndExactMessage) {
  std::string deep(513, '[');
  deep += std::string(513, ']');
  const ErrorRow rows[] = {
      {"{} x", false, 10, "Garbage after JSON"},
      {"", false, 11, "Unexpected end of string"},
      {"   ", false, 11, "Unexpected end of string"},
      {"42", false, 4, "Valid fragment, but not JSON"},
      {"[1,]", false, 9, "Trailing comma disallowed in array"},
      {"{\"a\":1,}", false, 9, "Trailing comma disallowed in object"},
      {"[1", false, 11, "End of input while parsing array"},
      {"{\"a\":1", false, 11, "End of input while parsing object"},
      {"-", true, 2, "No digits after initial minus"},
      {"01", true, 2, "Leading 0 disallowed in number"},
      {"1.", true, 2, "No digits after decimal point"},
      {"1e", true, 2, "No digits after exponent"},
      {"1e+", true, 2, "No digits after exponent"},
      {"+1", true, 2, "Leading + disallowed in number"},
      {"1e999", true, 2, "Failed creating decimal instance"},
      {"\"abc", true, 5, "Unescaped control character '0x0'"},
      {"\"a\tb\"", true, 5, "Unescaped control character '0x9'"},
      {"\"abc\\n", true, 11, "Unexpected EOF while parsing string"},
      {"\"\\q\"", true, 8, "Illegal escape sequence '0x71'"},
      {"\"\\uDE00\"", true, 6, "Broken unicode character", "Invalid high character in surrogate pair"},
      {"\"\\uD83Dx\"", true, 6, "Broken unicode character", "Missing low character in surrogate pair"},
      {"\"\\uD83D\\u0041\"", true, 6, "Broken unicode character", "Invalid low surrogate char"},
      {"\"\\u12G4\"", true, 6, "Broken unicode character", "Missing hex quad"},
      {"tru", true, 3, "Expected 'true'"},
      {"fals", true, 3, "Expected 'false'"},
      {"nul", true, 3, "Expected 'null'"},
      {"@", true, 3, "Unrecognised leading character"},
      {"{\"a\" 1}", false, 3, "Expected ':' separating key and value"},
      {"{1:2}", false, 3, "Object key string expected"},
      {"{\"k\":}", false, 3, "Object value expected for key: k", "Unrecognised leading character"},
      {"[}", false, 3, "Expected value while parsing array", "Unrecognised leading character"},
  };
  for (const ErrorRow& r : rows) {
    // Failures are labelled with at most the first 40 characters of the input, so a failing row
    // can be identified.
    SCOPED_TRACE(r.input.substr(0, 40));
    Ref<ADKError> error;
    String* text = String::string(r.input);
    // Rows whose input is a bare value go through fragmentWithString, because objectWithString
    // would reject them at the top level with code 4 before reaching the error under test.
    Object* o = r.fragment ? codec->fragmentWithString(text, &error) : codec->objectWithString(text, &error);
    EXPECT_EQ(o, nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "org.tarnwick.JSON.ErrorDomain");
    EXPECT_EQ(error->code(), r.code);
    EXPECT_EQ(error->localizedDescription(), r.message);
    // Only rows that name an underlying message check the wrapped error. For the surrogate and
    // nested-value rows the outer message stays generic and the cause sits one level down.
    if (r.underlying) {
      ASSERT_NE(error->underlyingError(), nullptr);
      EXPECT_EQ(error->underlyingError()->localizedDescription(), r.underlying);
    }
  }
  // A null input is its own case, code 12, distinct from an empty or blank string, which gives
  // code 11.
  Ref<ADKError> error;
  EXPECT_EQ(codec->objectWithString(nullptr, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 12);
  EXPECT_EQ(error->localizedDescription(), "Input was 'nil'");
  // No error slot: still nil, no crash.
  EXPECT_EQ(codec->objectWithString(String::string("[1,]"), nullptr), nullptr);
}

TEST_F(Json, ParsesValues) {
  Ref<ADKError> error;
  auto* empty = dynamic_cast<Dictionary*>(codec->objectWithString(String::string("  {}  "), &error));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->count(), 0u);

  auto* n = dynamic_cast<Number*>(codec->fragmentWithString(String::string("42"), &error));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->intValue(), 42);

  // Elements separated only by whitespace are accepted, so "[1 2]" gives two elements; a trailing
  // comma, by contrast, fails with code 9.
  auto* two = dynamic_cast<Array*>(codec->objectWithString(String::string("[1 2]"), &error));
  ASSERT_NE(two, nullptr);
  ASSERT_EQ(two->count(), 2u);
  EXPECT_EQ(two->at<Number>(1)->intValue(), 2);

  auto* smile = dynamic_cast<String*>(codec->fragmentWithString(String::string("\"\\uD83D\\uDE00\""), &error));
  ASSERT_NE(smile, nullptr);
  EXPECT_EQ(smile->str(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(smile->length(), 2u);  // one character, two UTF-16 units

  auto* escapes =
      dynamic_cast<String*>(codec->fragmentWithString(String::string(R"("\"\\\/\b\f\n\r\t\u00e9")"), &error));
  ASSERT_NE(escapes, nullptr);
  EXPECT_EQ(escapes->str(), "\"\\/\b\f\n\r\t\xC3\xA9");

  auto* mixed = dynamic_cast<Dictionary*>(codec->objectWithString(
      String::string("{\"t\":true,\"f\":false,\"z\":null,\"r\":-1.5e2,\"k\":1,\"k\":2}"), &error));
  ASSERT_NE(mixed, nullptr);
  // true is returned as a Number flagged as boolean rather than as a separate type, which is why
  // it is fetched with get<Number>.
  EXPECT_TRUE(mixed->get<Number>("t")->isBool());
  EXPECT_TRUE(mixed->get<Number>("t")->boolValue());
  EXPECT_FALSE(mixed->get<Number>("f")->boolValue());
  EXPECT_NE(mixed->get<Null>("z"), nullptr);
  EXPECT_EQ(mixed->get<Number>("r")->doubleValue(), -150.0);
  EXPECT_EQ(mixed->get<Number>("k")->intValue(), 2);  // the last of a repeated key
  // The error slot stays unset after the whole run of successful parses in this test.
  EXPECT_FALSE(error);
}

TEST_F(Json, NestingLimitIsInclusiveAndCanBeSwitchedOff) {
  auto nested = [](size_t n) { return String::string(std::string(n, '[') + std::string(n, ']')); };
  Ref<ADKError> error;
  EXPECT_NE(codec->objectWithString(nested(512), &error), nullptr);
  EXPECT_FALSE(error);
  EXPECT_EQ(codec->objectWithString(nested(513), &error), nullptr);
  // Each enclosing array wraps the failure of the one inside it; the
  // innermost error says why.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 3);
  ADKError* innermost = error.get();
  int levels = 0;
  while (innermost->underlyingError()) {
    innermost = innermost->underlyingError();
    ++levels;
  }
  // 513 arrays give 512 wrapping levels. The innermost array, at depth 513, raises code 7, and
  // each of the 512 arrays around it wraps that error once, so the walk takes 512 steps.
  EXPECT_EQ(levels, 512);
  EXPECT_EQ(innermost->code(), 7);
  EXPECT_EQ(innermost->localizedDescription(), "Nested too deep");
  error = nullptr;
  // A maximum depth of 0 turns the limit off, so 600 levels parse with no error.
  codec->setMaxDepth(0);
  error = nullptr;
  EXPECT_NE(codec->objectWithString(nested(600), &error), nullptr);
  EXPECT_FALSE(error);
  // Depth starts afresh with each call: a failed parse leaves nothing behind.
  codec->setMaxDepth(2);
  // This input is one level past the limit of 2. If the failed call left its depth count raised,
  // the two-level parse on the next line would fail as well.
  EXPECT_EQ(codec->objectWithString(nested(3), &error), nullptr);
  EXPECT_NE(codec->objectWithString(nested(2), &error), nullptr);
}

TEST_F(Json, WritesCompactTextAndEscapes) {
  Ref<ADKError> error;
  Dictionary* d = Dictionary::dictionary();
  d->setObject(Number::numberWithBool(true), "a");
  EXPECT_EQ(codec->stringWithObject(d, &error)->str(), "{\"a\":true}");

  Array* a = Array::array();
  a->addObject(Date::dateWithTimeIntervalSinceReferenceDate(0));
  a->addObject(String::string("\t\x01/\xC3\xA9\"\\"));
  a->addObject(Null::null());
  a->addObject(Number::numberWithDouble(0.1));
  a->addObject(Number::numberWithInt(-7));
  EXPECT_EQ(codec->stringWithObject(a, &error)->str(),
            "[\"2001-01-01 00:00:00 +0000\",\"\\t\\u0001/\xC3\xA9\\\"\\\\\",null,0.1,-7]");
  EXPECT_FALSE(error);

  // stringWithObject refuses a top-level value that is neither an array nor a dictionary with code
  // 4, while stringWithFragment writes the same string.
  EXPECT_EQ(codec->stringWithObject(String::string("x"), &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 4);
  EXPECT_EQ(error->localizedDescription(), "Not valid type for JSON");
  EXPECT_EQ(codec->stringWithFragment(String::string("x"), &error)->str(), "\"x\"");

  // A Number used as a dictionary key fails with code 1. When that dictionary is nested, the error
  // seen names the outer key 'inner'.
  Dictionary* badKey = Dictionary::dictionary();
  badKey->setObject(String::string("v"), Number::numberWithInt(1));
  // The slot is cleared before each failing call, so the following ASSERT_TRUE proves that this
  // call set it.
  error = nullptr;
  EXPECT_EQ(codec->stringWithObject(badKey, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->localizedDescription(), "JSON object key must be string");

  Dictionary* outer = Dictionary::dictionary();
  outer->setObject(badKey, "inner");
  error = nullptr;
  EXPECT_EQ(codec->stringWithObject(outer, &error), nullptr);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "Unsupported value for key inner in object");
}

// Readable output indents two spaces per level and puts each element on its own line. Sorting
// orders keys by name, so "a" is written before "b" although "b" was inserted first.
TEST_F(Json, HumanReadableAndSortedOutput) {
  Ref<ADKError> error;
  Array* inner = Array::arrayWithObjects({Number::numberWithInt(2)});
  Array* outer = Array::arrayWithObjects({Number::numberWithInt(1), inner});
  codec->setHumanReadable(true);
  EXPECT_EQ(codec->stringWithObject(outer, &error)->str(), "[\n  1,\n  [\n    2\n  ]\n]");
  codec->setHumanReadable(false);
  codec->setSortKeys(true);
  Dictionary* d = Dictionary::dictionary();
  d->setObject(Number::numberWithInt(1), "b");
  d->setObject(Number::numberWithInt(2), "a");
  EXPECT_EQ(codec->stringWithObject(d, &error)->str(), "{\"a\":2,\"b\":1}");
}

// Each text is already in the writer's compact form, so parsing and then writing must reproduce it
// byte for byte. 9007199254740993 is above 2^53 and would change if held as a double, so this also
// proves integers keep their exact value.
TEST_F(Json, TextRoundTripsThroughWriterAndParser) {
  const char* texts[] = {
      "{\"a\":[1,2,{\"b\":null}],\"c\":\"\\u0001\\n\xE2\x82\xAC\",\"d\":false,\"e\":-0.25}",
      "[[],{},\"\",0,9007199254740993]",
  };
  for (const char* t : texts) {
    Ref<ADKError> error;
    Object* parsed = codec->objectWithString(String::string(t), &error);
    ASSERT_NE(parsed, nullptr) << t;
    EXPECT_EQ(codec->stringWithObject(parsed, &error)->str(), t);
  }
}

// The macro helpers swallow errors. A wrong top-level kind, broken text or a null input gives
// nullptr, and an unwritable dictionary gives an empty string rather than nullptr.
TEST_F(Json, MacroHelpers) {
  EXPECT_EQ(ADKMacros::readJsonIntoDictionary(String::string("[1]")), nullptr);
  Dictionary* d = ADKMacros::readJsonIntoDictionary(String::string("{}"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->count(), 0u);
  EXPECT_EQ(ADKMacros::readJsonIntoArray(String::string("{}")), nullptr);
  EXPECT_EQ(ADKMacros::readJsonIntoArray(String::string("[1,")), nullptr);
  EXPECT_EQ(ADKMacros::readJsonIntoDictionary(nullptr), nullptr);
  EXPECT_EQ(ADKMacros::jsonifyDictionary(nullptr), nullptr);
  Dictionary* bad = Dictionary::dictionary();
  bad->setObject(String::string("v"), Number::numberWithInt(1));
  EXPECT_EQ(ADKMacros::jsonifyDictionary(bad)->str(), "");
  EXPECT_EQ(ADKMacros::jsonifyArray(Array::arrayWithObjects({String::string("x")}))->str(), "[\"x\"]");
}

// NaN and both infinities, double and float, have no JSON form. The writer emits null for them, so
// the text reads back, while a finite value survives the round trip.
TEST_F(Json, NumbersWithoutAValueAreWrittenAsNull) {
  Dictionary* d = Dictionary::dictionary();
  d->setObject(Number::numberWithDouble(std::nan("")), "a");
  d->setObject(Number::numberWithDouble(HUGE_VAL), "b");
  d->setObject(Number::numberWithFloat(-HUGE_VALF), "c");
  d->setObject(Number::numberWithDouble(0.5), "d");
  String* text = ADKMacros::jsonifyDictionary(d);
  ASSERT_NE(text, nullptr);
  Dictionary* back = ADKMacros::readJsonIntoDictionary(text);  // valid JSON again
  ASSERT_NE(back, nullptr) << text->str();
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(back->objectForKey(key), Null::null()) << key;
  EXPECT_DOUBLE_EQ(back->get<Number>("d")->doubleValue(), 0.5);
}

// Invalid UTF-8 inside a string is not an error. Each of the two bad bytes becomes one replacement
// character, so the result is 'a' followed by two of them.
TEST_F(Json, InvalidUTF8InsideAStringBecomesReplacementCharacters) {
  Ref<ADKError> error;
  auto* s = dynamic_cast<String*>(codec->fragmentWithString(String::string("\"a\xFF\xC3\""), &error));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->str(), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace cb
