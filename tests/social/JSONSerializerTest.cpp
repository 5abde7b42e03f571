// The JSON serializer: values and options to exact text, or to the exact error.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "social/JSONSerializer.h"

namespace cb {
namespace {

Dictionary* dict(std::initializer_list<std::pair<const char*, Object*>> entries) {
  Dictionary* d = Dictionary::dictionary();
  for (const auto& [k, v] : entries) d->setObject(v, k);
  return d;
}
String* str(const char* s) { return String::string(s); }
Number* num(int64_t v) { return Number::numberWithInt(v); }

// The output of `value` as a string, or "error: <message>".
std::string serialize(Object* value, unsigned options, unsigned encodeOption = JKEncodeOptionAsString) {
  JKError error;
  Object* out = JKSerializer::serializeObject(value, options, encodeOption, nullptr, nullptr, {}, &error);
  if (!out) {
    EXPECT_EQ(error.domain, "JKErrorDomain");
    EXPECT_EQ(error.code, -1);
    return "error: " + error.localizedDescription;
  }
  if (auto* s = dynamic_cast<String*>(out)) return s->str();
  auto* d = dynamic_cast<Data*>(out);
  return std::string(reinterpret_cast<const char*>(d->bytes()), d->length());
}

struct Case {
  const char* name;
  std::function<Object*()> value;
  unsigned options;
  const char* expected;
};

TEST(JSONSerializerTest, ValuesAndOptionsGiveExactText) {
  const Case cases[] = {
      {"the link's meta entries: one line, own order, slash and UTF-8 as they are",
       [] {
         auto entry = [](const char* os) {
           return dict({{"os", str(os)},
                        {"devicetype", str("phone")},
                        {"execparam", str("a/b?c=1")},
                        {"installurl", str("http://x.example/app")}});
         };
         return dict({{"metainfo", Array::arrayWithObjects({entry("ios"), entry("android\xc3\xa9")})}});
       },
       0,
       R"({"metainfo":[{"os":"ios","devicetype":"phone","execparam":"a/b?c=1","installurl":"http://x.example/app"},)"
       R"({"os":"android)"
       "\xc3\xa9"
       R"(","devicetype":"phone","execparam":"a/b?c=1","installurl":"http://x.example/app"}]})"},
      {"escapes", [] { return Array::arrayWithObjects({str("q\"b\\s/\b\t\n\f\r\x0b\x1f~")}); }, 0,
       R"(["q\"b\\s/\b\t\n\f\r\u000b\u001f~"])"},
      {"slash escaped on request", [] { return Array::arrayWithObjects({str("a/b")}); },
       JKSerializeOptionEscapeForwardSlashes, R"(["a\/b"])"},
      {"non-ASCII escaped on request, a pair above U+FFFF",
       [] { return Array::arrayWithObjects({str("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")}); },
       JKSerializeOptionEscapeUnicode, R"(["\u00e9\u20ac\ud83d\ude00"])"},
      {"numbers",
       [] {
         return Array::arrayWithObjects({num(0), num(-5), Number::numberWithUnsigned(18446744073709551615ull),
                                         num(std::numeric_limits<int64_t>::min()), Number::numberWithDouble(1e300),
                                         Number::numberWithDouble(0.1), Number::numberWithDouble(-2.5),
                                         Number::numberWithBool(true), Number::numberWithBool(false), Null::null()});
       },
       0,
       "[0,-5,18446744073709551615,-9223372036854775808,1.0000000000000001e+300,0.10000000000000001,-2.5,true,false,"
       "null]"},
      {"pretty: sorted keys, two blanks a level, \": \"",
       [] {
         return dict({{"b", num(1)}, {"a", Array::arrayWithObjects({num(1), num(2)})}});
       },
       JKSerializeOptionPretty, "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": 1\n}"},
      {"empty collections",
       [] {
         return Array::arrayWithObjects({Array::array(), Dictionary::dictionary()});
       },
       0, "[[],{}]"},
      {"a number as key",
       [] {
         Dictionary* d = Dictionary::dictionary();
         d->setObject(str("v"), num(1));
         return d;
       },
       0, "error: Key must be a string object."},
      {"NaN", [] { return Array::arrayWithObjects({Number::numberWithDouble(std::nan(""))}); }, 0,
       "error: Floating point values must be finite.  JSON does not support NaN or Infinity."},
      {"infinity",
       [] { return Array::arrayWithObjects({Number::numberWithDouble(std::numeric_limits<double>::infinity())}); }, 0,
       "error: Floating point values must be finite.  JSON does not support NaN or Infinity."},
      {"a class it does not write", [] { return Array::arrayWithObjects({Date::date()}); }, 0,
       "error: Unable to serialize object class Date."},
      {"a string that is not UTF-8", [] { return Array::arrayWithObjects({str("a\xff")}); }, 0,
       "error: An error occurred converting the contents of a NSString to UTF8."},
      {"a string that is not UTF-8, escaping", [] { return Array::arrayWithObjects({str("a\xc3")}); },
       JKSerializeOptionEscapeUnicode, "error: Error converting UTF8."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize(c.value(), c.options), c.expected) << c.name;
  }
}

TEST(JSONSerializerTest, TopLevelChecksAndResultTypes) {
  const struct {
    const char* name;
    std::function<Object*()> value;
    unsigned encodeOption;
    const char* expected;
  } cases[] = {
      {"collection wanted", [] { return str("x"); }, JKEncodeOptionAsString | JKEncodeOptionCollectionObj,
       "error: Unable to serialize object class String, expected a NSArray or NSDictionary."},
      {"string wanted", [] { return Array::array(); }, JKEncodeOptionAsString | JKEncodeOptionStringObj,
       "error: Unable to serialize object class Array, expected a NSString."},
      {"string with quotes", [] { return str("a\"b"); }, JKEncodeOptionAsString | JKEncodeOptionStringObj, R"("a\"b")"},
      {"string without quotes", [] { return str("a\"b"); },
       JKEncodeOptionAsString | JKEncodeOptionStringObj | JKEncodeOptionStringObjTrimQuotes, R"(a\"b)"},
      {"data", [] { return Array::arrayWithObjects({num(1)}); }, JKEncodeOptionAsData, "[1]"},
      {"unknown result type", [] { return Array::array(); }, 3, "error: Unknown encode as type."},
      {"nothing", [] { return nullptr; }, JKEncodeOptionAsString, "error: Unable to serialize object class NULL."},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize(c.value(), 0, c.encodeOption), c.expected) << c.name;

  // The category forms pick their encode options.
  EXPECT_EQ(JSONString(str("s/"))->str(), "\"s/\"");
  EXPECT_EQ(JSONStringWithOptions(str("s"), 0, false, nullptr)->str(), "s");
  EXPECT_EQ(JSONData(str("s"))->length(), 3u);
  Object* array = Array::arrayWithObjects({str("x")});
  EXPECT_EQ(JSONString(array)->str(), "[\"x\"]");
  EXPECT_EQ(JSONString(static_cast<Object*>(str("x"))), nullptr) << "the collection forms want a collection";
  JKError error;
  error.localizedDescription = "stale";
  EXPECT_NE(JSONStringWithOptions(array, 0, &error), nullptr);
  EXPECT_EQ(error.localizedDescription, "") << "the error is cleared first";
}

class Point : public Object {
  CB_OBJECT(Point)
};

class Formatter : public Object {
  CB_OBJECT(Formatter)
 public:
  Object* format(Object* o) {
    ++calls;
    return String::string(std::string("<") + o->className() + ">");
  }
  int calls = 0;
};

TEST(JSONSerializerTest, TheFormatterWritesWhatItReturnsInPlaceOfAnUnsupportedObject) {
  Ref<Object> point = adopt<Object>(new Point());
  Object* value = Array::arrayWithObjects({point.get(), num(1), point.get()});

  JKError error;
  String* out = JSONStringWithOptions(
      value, 0, [](Object* o) -> Object* { return String::string(o->className()); }, &error);
  ASSERT_NE(out, nullptr) << error.localizedDescription;
  EXPECT_EQ(out->str(), R"(["Point",1,"Point"])");

  Ref<Formatter> formatter = adopt(new Formatter());
  out = JSONStringWithOptions(value, 0, formatter.get(), jkFormatterSelector(&Formatter::format, "format:"), &error);
  ASSERT_NE(out, nullptr) << error.localizedDescription;
  EXPECT_EQ(out->str(), R"(["<Point>",1,"<Point>"])");
  EXPECT_EQ(formatter->calls, 2);

  // What the formatter returns must itself be writable, and is not formatted again.
  const struct {
    const char* name;
    JKFormatterBlock block;
    const char* message;
  } refusals[] = {
      {"another unsupported object", [](Object*) -> Object* { return Date::date(); },
       "Unable to serialize object class Date that was returned by the unsupported class formatter.  Original object "
       "class was Point."},
      {"nothing", [](Object*) -> Object* { return nullptr; },
       "Unable to serialize object class NULL that was returned by the unsupported class formatter.  Original object "
       "class was Point."},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(JSONStringWithOptions(value, 0, r.block, &error), nullptr) << r.name;
    EXPECT_EQ(error.localizedDescription, r.message) << r.name;
  }

  // A collection from the formatter is written, its own members formatted as needed.
  out = JSONStringWithOptions(
      value, 0,
      [&](Object* o) -> Object* {
        return dynamic_cast<Point*>(o) ? static_cast<Object*>(Array::arrayWithObjects({Date::date()}))
                                       : String::string("date");
      },
      &error);
  ASSERT_NE(out, nullptr) << error.localizedDescription;
  EXPECT_EQ(out->str(), R"([["date"],1,["date"]])");
}

TEST(JSONSerializerTest, DelegateMisuseThrows) {
  Object* value = Array::array();
  Ref<Formatter> formatter = adopt(new Formatter());
  Ref<Object> other = adopt<Object>(new Point());
  try {
    JSONStringWithOptions(value, 0, formatter.get(), JKFormatterSelector{}, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The delegate argument is not NULL, but the selector argument is NULL.");
  }
  try {
    JSONStringWithOptions(value, 0, other.get(), jkFormatterSelector(&Formatter::format, "format:"), nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "The serializeUnsupportedClassesUsingDelegate: delegate does not respond to the selector argument.");
  }
}

TEST(JSONSerializerTest, LargeCollectionsAndRepeatedObjects) {
  constexpr int kCount = 1500;  // beyond the 1,020 read in one piece
  Array* numbers = Array::array();
  Dictionary* keyed = Dictionary::dictionary();
  String* shared = str("same");
  std::string expectedArray = "[", expectedDict = "{";
  for (int i = 0; i < kCount; ++i) {
    numbers->addObject(i % 2 ? static_cast<Object*>(shared) : num(i));
    keyed->setObject(shared, "k" + std::to_string(kCount - i));
    expectedArray += (i ? "," : "") + (i % 2 ? std::string("\"same\"") : std::to_string(i));
    expectedDict += (i ? ",\"k" : "\"k") + std::to_string(kCount - i) + "\":\"same\"";
  }
  expectedArray += "]";
  expectedDict += "}";
  EXPECT_EQ(serialize(numbers, 0), expectedArray);
  EXPECT_EQ(serialize(keyed, 0), expectedDict);
}

TEST(JSONSerializerTest, NestingIsBoundedAndACycleIsAnErrorNotACrash) {
  Array* outer = Array::array();
  Array* inner = outer;
  for (unsigned i = 1; i < kJKMaxNestingDepth; ++i) {
    Array* next = Array::array();
    inner->addObject(next);
    inner = next;
  }
  const std::string deepest = serialize(outer, 0);
  EXPECT_EQ(deepest, std::string(kJKMaxNestingDepth, '[') + std::string(kJKMaxNestingDepth, ']'));
  inner->addObject(Array::array());
  EXPECT_EQ(serialize(outer, 0), "error: Nesting deeper than 512 levels cannot be serialized.");

  Ref<Array> cycle(Array::array());
  cycle->addObject(cycle.get());
  EXPECT_EQ(serialize(cycle.get(), 0), "error: Nesting deeper than 512 levels cannot be serialized.");
  cycle->removeAllObjects();
}

}  // namespace
}  // namespace cb
