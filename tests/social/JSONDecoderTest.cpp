// The JSON decoder: the edge cases of its grammar and numbers, exact error
// messages with their lines, options, and the compact collections.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ranges>
#include <stdexcept>
#include <string>

#include "social/JSONDecoder.h"
#include "social/JSONSerializer.h"

namespace cb {
namespace {

using namespace std::string_literals;

// A compact rendering of what was parsed, to compare with one string:
// arrays [..], dictionaries {k=v,..} in key order, numbers with their kind.
std::string render(Object* o) {
  // Arrays render element by element in index order, each through render again, so nesting shows
  // as nested brackets and an empty array gives "[]".
  if (auto* a = dynamic_cast<JKArray*>(o)) {
    std::string s = "[";
    for (size_t i = 0; i < a->count(); ++i) s += (i ? "," : "") + render(a->objectAtIndex(i));
    return s + "]";
  }
  // Keys are gathered and sorted before rendering, so the output does not depend on the order the
  // dictionary stores them: {"b":1,"a":2} renders as {a=i2,b=i1}.
  if (auto* d = dynamic_cast<JKDictionary*>(o)) {
    std::vector<std::string> keys;
    // The cast assumes every key is a String, which holds for parsed JSON, since a non-string key
    // is a parse error.
    for (Object* k : d->allKeys()) keys.push_back(static_cast<String*>(k)->str());
    std::sort(keys.begin(), keys.end());
    std::string s = "{";
    for (size_t i = 0; i < keys.size(); ++i) s += (i ? "," : "") + keys[i] + "=" + render(d->objectForKey(keys[i]));
    return s + "}";
  }
  if (auto* n = dynamic_cast<Number*>(o)) {
    // The prefix shows the kind the decoder chose, so the tests can tell 2e3, which renders d2000,
    // from an integer.
    switch (n->kind()) {
      case Number::Kind::Bool: return n->boolValue() ? "true" : "false";
      case Number::Kind::Int: return "i" + std::to_string(n->longLongValue());
      case Number::Kind::UInt: return "u" + std::to_string(n->unsignedLongLongValue());
      case Number::Kind::Real: {
        char text[40];
        // %g keeps six significant digits, so -4.9e-324, which parses to the smallest subnormal,
        // prints as d-4.94066e-324.
        std::snprintf(text, sizeof(text), "d%g", n->doubleValue());
        return text;
      }
    }
  }
  if (auto* s = dynamic_cast<String*>(o)) return "'" + s->str() + "'";
  if (dynamic_cast<Null*>(o)) return "null";
  // "?" marks any object outside the handled kinds, so an unexpected type fails the comparison
  // instead of passing unnoticed.
  return "?";
}

// One row of the table: the input text, the decoder's option flags, and the expected result.
struct DecodeCase {
  const char* name;
  std::string text;
  unsigned options;
  std::string expected;  // the rendering, or "error: <message> @<line>"
};

// Decodes with the given options and, on failure, turns the error into text that carries the
// reported line; every failure is also checked for the same domain and code -1, so those need not
// appear in the table.
std::string decodeToText(const std::string& text, unsigned options) {
  JKError error;
  Object* o = JSONDecoder(options).objectWithUTF8String(text.data(), text.size(), &error);
  if (o) return render(o);
  EXPECT_EQ(error.domain, "JKErrorDomain");
  EXPECT_EQ(error.code, -1);
  return "error: " + error.localizedDescription + " @" + std::to_string(error.lineNumber);
}

TEST(JSONDecoderTest, EdgeCases) {
  // Exactly kJKMaxParseDepth opening brackets: the bound case closes them all and must parse,
  // while one extra '[' reports the depth error rather than the end of the buffer.
  const std::string deep(kJKMaxParseDepth, '[');
  // The integer cases pin the kind boundaries: 9223372036854775807 is the largest signed value, so
  // 2^63 becomes unsigned, 2^64 is one past the unsigned maximum and fails, and
  // -9223372036854775809 is one below the signed minimum. For doubles, 1e-310 survives as a
  // subnormal, 1e-400 underflows and 1e999 overflows.
  const DecodeCase cases[] = {
      {"top-level number", "1", 0, "error: Expected either '[' or '{'. @1"},
      {"top-level string", "\"s\"", 0, "error: Expected either '[' or '{'. @1"},
      {"empty", "", 0, "error: Reached the end of the buffer. @1"},
      {"trailing text", "[1 x", 0,
       "error: Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
       "'NUMBER'. @1"},
      {"text after the value", "[1] x", 0,
       "error: A valid JSON object was parsed but there were additional non-white-space characters remaining. @1"},
      {"text after the value, allowed", "[1] x", JKParseOptionPermitTextAfterValidJSON, "[i1]"},
      {"minus zero", "[-0]", 0, "[d-0]"},
      {"numbers", "[0, -5, 1.5, 2e3, true, false, null]", 0, "[i0,i-5,d1.5,d2000,true,false,null]"},
      {"unsigned maximum", "[18446744073709551615]", 0, "[u18446744073709551615]"},
      {"2^63 is unsigned", "[9223372036854775808]", 0, "[u9223372036854775808]"},
      {"2^64", "[18446744073709551616]", 0,
       "error: The value '18446744073709551616' exceeded the maximum value that could be represented: "
       "18446744073709551615. @1"},
      {"below the signed minimum", "[-9223372036854775809]", 0,
       "error: The value '-9223372036854775809' exceeded the minimum value that could be represented: "
       "-9223372036854775808. @1"},
      {"double overflow", "[1e999]", 0,
       "error: The value '1e999' could not be represented as a 'double' due to overflow. @1"},
      {"subnormal double", "[1e-310, -4.9e-324]", 0, "[d1e-310,d-4.94066e-324]"},
      {"double underflow", "[1e-400]", 0,
       "error: The value '1e-400' could not be represented as a 'double' due to underflow. @1"},
      {"negative double overflow", "[-1e999]", 0,
       "error: The value '-1e999' could not be represented as a 'double' due to overflow. @1"},
      {"bad number", "[-]", 0, "error: Invalid number. @1"},
      {"bad fraction", "[1.]", 0, "error: Invalid number. @1"},
      {"duplicate keys, the last wins", R"({"a":1,"a":2})", 0, "{a=i2}"},
      {"comments", "[1, /* two */ 2] // done", JKParseOptionComments, "[i1,i2]"},
      {"comments not allowed", "[1, /* two */ 2]", 0,
       "error: Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
       "'NUMBER'. @1"},
      {"CRLF counts once", "[1,\r\n2,\r\n\r\nx]", 0,
       "error: Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
       "'NUMBER'. @4"},
      {"lone CR and LF count", "[1,\r2,\n\n@]", 0,
       "error: Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
       "'NUMBER'. @4"},
      {"unicode line breaks with the option", "[1,\xe2\x80\xa8x]", JKParseOptionUnicodeNewlines,
       "error: Unexpected token, wanted '{', '}', '[', ']', ',', ':', 'true', 'false', 'null', '\"STRING\"', "
       "'NUMBER'. @2"},
      {"escapes", R"(["q\"b\\s\/\b\f\n\r\t\u00e9\ud83d\ude00"])", 0, "['q\"b\\s/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80']"},
      {"raw control character", "[\"a\x01\"]", 0, "error: Invalid character < 0x20 found in string: 0x01. @1"},
      {"bad hex", R"(["\u00g0"])", 0,
       "error: Unexpected character found in \\u Unicode escape sequence.  Found 'g', expected [0-9a-fA-F]. @1"},
      {"lone high surrogate", R"(["\ud83d"])", 0,
       "error: Required a second \\u Unicode escape sequence following a surrogate \\u Unicode escape sequence. @1"},
      {"lone low surrogate", R"(["\ude00"])", 0, "error: Illegal \\u Unicode escape sequence. @1"},
      {"bad escape", R"(["\x"])", 0, "error: Invalid escape sequence found in \"\" string. @1"},
      {"malformed UTF-8", "[\"a\xff\"]", 0, "error: Illegal UTF8 sequence found in \"\" string. @1"},
      {"malformed UTF-8, loose", "[\"a\xff\"]", JKParseOptionLooseUnicode, "['a\xef\xbf\xbd']"},
      {"UTF-8 cut short", "[\"a\xe2\x82", 0, "error: End of buffer reached while parsing UTF8 in \"\" string. @1"},
      {"unclosed", "[1,", 0, "error: Reached the end of the buffer. @1"},
      {"trailing comma", "[1,]", 0, "error: Unexpected ']'. @1"},
      {"comma first", "[,1]", 0, "error: Unexpected ','. @1"},
      {"two values", "[1 2]", 0, "error: Unexpected value. @1"},
      {"two strings", R"(["a" "b"])", 0, "error: Unexpected string. @1"},
      {"wrong closer", "[1}", 0, "error: Unexpected '}'. @1"},
      {"colon in an array", "[:]", 0, "error: Expected a value or a ']', not ':' @1"},
      {"number as key", "{1:2}", 0, "error: Expected a \"STRING\" or a '}', not '1' @1"},
      {"missing colon", R"({"a" 1})", 0, "error: Expected ':'. @1"},
      {"missing member value", R"({"a":})", 0, "error: Unexpected '}'. @1"},
      {"nesting at the bound", deep + std::string(kJKMaxParseDepth, ']'), 0,
       std::string(kJKMaxParseDepth, '[') + std::string(kJKMaxParseDepth, ']')},
      {"nesting beyond the bound", deep + "[", 0, "error: Nesting deeper than 512 levels is not parsed. @1"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decodeToText(c.text, c.options), c.expected) << c.name;
}

TEST(JSONDecoderTest, TheErrorTellsWhereTheFaultIs) {
  const std::string text = "{\n  \"a\": [1,\r\n  2 3]\n}";
  JKError error;
  // A failed parse returns null and fills the error instead of throwing.
  EXPECT_EQ(JSONDecoder().objectWithUTF8String(text.data(), text.size(), &error), nullptr);
  EXPECT_EQ(error.localizedDescription, "Unexpected value.");
  EXPECT_EQ(error.lineNumber, 3u);
  EXPECT_EQ(error.atIndex, text.find('3'));
}

TEST(JSONDecoderTest, MutabilityFollowsTheMethodAsked) {
  const std::string text = R"({"list":[1,2],"name":"x"})";
  auto* frozen = dynamic_cast<JKDictionary*>(JSONDecoder().objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(frozen, nullptr);
  // The immutable parse gives a frozen dictionary whose nested array is frozen too.
  EXPECT_FALSE(frozen->isMutable());
  auto* frozenList = dynamic_cast<JKArray*>(frozen->objectForKey("list"));
  ASSERT_NE(frozenList, nullptr);
  // Runs one change and demands a std::logic_error with exactly this message; a change that
  // returns normally is recorded as a failure.
  const auto refuses = [](const std::function<void()>& change, const char* message) {
    try {
      change();
      ADD_FAILURE() << "no exception for " << message;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  };
  refuses([&] { frozenList->addObject(Null::null()); },
          "*** -[JKArray insertObject:atIndex:]: mutating method sent to immutable object");
  refuses([&] { frozenList->removeObjectAtIndex(0); },
          "*** -[JKArray removeObjectAtIndex:]: mutating method sent to immutable object");
  refuses([&] { frozen->setObject(Null::null(), String::string("k")); },
          "*** -[JKDictionary setObject:forKey:]: mutating method sent to immutable object");
  refuses([&] { frozen->removeObjectForKey(String::string("name")); },
          "*** -[JKDictionary removeObjectForKey:]: mutating method sent to immutable object");
  // The refused calls leave the contents as they were: the list still holds its two numbers.
  EXPECT_EQ(frozenList->count(), 2u);

  // The mutable parse gives collections that accept the same kinds of change the frozen ones
  // refused.
  auto* open = dynamic_cast<JKDictionary*>(JSONDecoder().mutableObjectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isMutable());
  auto* list = dynamic_cast<JKArray*>(open->objectForKey("list"));
  ASSERT_NE(list, nullptr);
  // Trace: [1,2] becomes [1,2,'three'], removing index 0 gives [2,'three'], and replacing index 0
  // gives [20,'three'].
  list->addObject(String::string("three"));
  list->removeObjectAtIndex(0);
  list->replaceObjectAtIndex(0, Number::numberWithInt(20));
  EXPECT_EQ(render(list), "[i20,'three']");
  // With two elements, index 5 is out of range, and a null element is refused rather than stored.
  EXPECT_THROW(list->objectAtIndex(5), std::out_of_range);
  EXPECT_THROW(list->addObject(nullptr), std::invalid_argument);
  // Adding k0 to k99 and then removing the 50 even ones leaves the 2 parsed keys plus 50 odd ones,
  // 52 in all; the parsed "name" entry must survive this growth, as checked below.
  for (int i = 0; i < 100; ++i) open->setObject(Number::numberWithInt(i), String::string("k" + std::to_string(i)));
  for (int i = 0; i < 100; i += 2) open->removeObjectForKey(String::string("k" + std::to_string(i)));
  EXPECT_EQ(open->count(), 52u);
  for (int i = 0; i < 100; ++i) {
    // A missing key yields nullptr rather than throwing.
    Object* v = open->objectForKey("k" + std::to_string(i));
    if (i % 2) {
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(render(v), "i" + std::to_string(i));
    } else {
      EXPECT_EQ(v, nullptr) << i;
    }
  }
  EXPECT_EQ(render(open->objectForKey("name")), "'x'");
}

TEST(JSONDecoderTest, RepeatedKeysAndNumbersShareOneObjectUntilTheCacheIsCleared) {
  JSONDecoder decoder;
  // Both objects repeat the key "name", the number 1 and the empty string, so the decoder can hand
  // out one object for each.
  const std::string text = R"([{"name":1,"v":""},{"name":1,"v":""}])";
  auto* first = dynamic_cast<JKArray*>(decoder.objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(first, nullptr);
  auto* a = dynamic_cast<JKDictionary*>(first->objectAtIndex(0));
  auto* b = dynamic_cast<JKDictionary*>(first->objectAtIndex(1));
  ASSERT_TRUE(a && b);
  // Two keys each: repeated tokens across objects do not add entries.
  EXPECT_EQ(a->allKeys().size(), 2u);
  const auto keyNamed = [](JKDictionary* d, const std::string& name) -> Object* {
    for (Object* k : d->allKeys())
      if (static_cast<String*>(k)->str() == name) return k;
    return nullptr;
  };
  // Pointer comparisons: equal tokens decode to the identical object, not merely an equal one.
  EXPECT_EQ(keyNamed(a, "name"), keyNamed(b, "name"));
  EXPECT_EQ(a->objectForKey("name"), b->objectForKey("name"));
  EXPECT_EQ(a->objectForKey("v"), b->objectForKey("v"));  // the one empty string

  // The same decoder keeps them for the next text; a cleared one makes new ones.
  auto* again = dynamic_cast<JKArray*>(decoder.objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(again, nullptr);
  auto* c = dynamic_cast<JKDictionary*>(again->objectAtIndex(0));
  // The decoder keeps its cache between calls, so a second parse of the same text reuses the key
  // object from the first.
  EXPECT_EQ(keyNamed(c, "name"), keyNamed(a, "name"));
  // After clearCache the next parse builds new objects, still equal in value to the earlier ones.
  decoder.clearCache();
  auto* fresh = dynamic_cast<JKArray*>(decoder.objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(fresh, nullptr);
  auto* d = dynamic_cast<JKDictionary*>(fresh->objectAtIndex(0));
  EXPECT_NE(keyNamed(d, "name"), keyNamed(a, "name"));
  EXPECT_TRUE(keyNamed(d, "name")->isEqual(keyNamed(a, "name")));

  // Many distinct tokens (more than the cache holds) still decode to themselves.
  std::string many = "[";
  // Each step appends a string and a number; the strings repeat every 1500 steps and the numbers
  // every 1700, so step 1600 yields 's100' and 1600, and 3000 steps give 6000 elements.
  for (int i = 0; i < 3000; ++i)
    many += (i ? ",\"s" : "\"s") + std::to_string(i % 1500) + "\"," + std::to_string(i % 1700);
  many += "]";
  auto* all = dynamic_cast<JKArray*>(decoder.objectWithUTF8String(many.data(), many.size()));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->count(), 6000u);
  for (int i = 0; i < 3000; ++i) {
    // Element 2i is the step's string and 2i+1 its number; a cache that returned the object for a
    // different token would show here as a wrong value.
    ASSERT_EQ(render(all->objectAtIndex(2 * i)), "'s" + std::to_string(i % 1500) + "'") << i;
    ASSERT_EQ(render(all->objectAtIndex(2 * i + 1)), "i" + std::to_string(i % 1700)) << i;
  }
}

TEST(JSONDecoderTest, CopiesAndTheKeyEnumerator) {
  const std::string text = R"({"a":[1,2],"b":"x","c":null})";
  auto* frozen = dynamic_cast<JKDictionary*>(JSONDecoder().objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(frozen, nullptr);
  // An immutable collection is its own copy.
  Ref<Object> copy = adopt(frozen->copy());
  // Copying an immutable dictionary or array returns that same object.
  EXPECT_EQ(copy.get(), frozen);
  auto* list = dynamic_cast<JKArray*>(frozen->objectForKey("a"));
  Ref<Object> listCopy = adopt(list->copy());
  EXPECT_EQ(listCopy.get(), list);
  // Mutable copies are the platform's collections with the same contents.
  Ref<Object> open = adopt(frozen->mutableCopy());
  auto* dict = dynamic_cast<Dictionary*>(open.get());
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->count(), 3u);
  // The mutable copy holds the same value objects as the original, not copies of them: the
  // pointers match.
  EXPECT_EQ(dict->objectForKey("b"), frozen->objectForKey("b"));
  dict->setObject(String::string("y"), "d");
  // Adding "d" to the copy leaves the original at three entries.
  EXPECT_EQ(frozen->count(), 3u);
  Ref<Object> openList = adopt(list->mutableCopy());
  auto* array = dynamic_cast<Array*>(openList.get());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count(), 2u);
  // The array's mutable copy likewise shares its elements with the original.
  EXPECT_EQ(array->objectAtIndex(1), list->objectAtIndex(1));

  // A mutable parse copies into a new collection, not itself.
  auto* mutableDict = dynamic_cast<JKDictionary*>(JSONDecoder().mutableObjectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(mutableDict, nullptr);
  // Copying a mutable parse result yields a separate object, whose contents stay at three entries
  // after the original loses "a".
  Ref<Object> snapshot = adopt(mutableDict->copy());
  EXPECT_NE(snapshot.get(), mutableDict);
  mutableDict->removeObjectForKey(String::string("a"));
  EXPECT_EQ(static_cast<Dictionary*>(snapshot.get())->count(), 3u);

  // The enumerator gives every key once, then nothing; allObjects gives the rest.
  JKDictionaryEnumerator* keys = frozen->keyEnumerator();
  std::vector<std::string> seen;
  Object* first = keys->nextObject();
  ASSERT_NE(first, nullptr);
  seen.push_back(static_cast<String*>(first)->str());
  // allObjects returns only the keys nextObject has not yet given: 2 of the 3.
  Array* rest = keys->allObjects();
  ASSERT_EQ(rest->count(), 2u);
  // The array yields Ref<Object> entries; the view unwraps them to raw pointers for the cast.
  for (Object* k : *rest | std::views::transform([](const Ref<Object>& r) { return r.get(); }))
    seen.push_back(static_cast<String*>(k)->str());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  // After allObjects the enumerator is spent, so nextObject yields null.
  EXPECT_EQ(keys->nextObject(), nullptr);
}

TEST(JSONDecoderTest, WhatIsDecodedSerializesBack) {
  const std::string text = R"({"a":[1,-2,1.5,true,null],"b":"x\/y"})";
  Object* value = JSONDecoder().objectWithUTF8String(text.data(), text.size());
  ASSERT_NE(value, nullptr);
  // The pretty output indents by two spaces, writes ": " after each key, keeps -2 an integer and
  // 1.5 a real, and writes the '/' that the input escaped as "\/" without escaping it.
  String* written = JSONStringWithOptions(value, JKSerializeOptionPretty, nullptr);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->str(), "{\n  \"a\": [\n    1,\n    -2,\n    1.5,\n    true,\n    null\n  ],\n  \"b\": \"x/y\"\n}");
}

TEST(JSONDecoderTest, EmptyDataIsAParseErrorNotAMissingArgument) {
  Ref<Data> empty(Data::data());
  using Parse = std::function<Object*(JKError*)>;
  JSONDecoder decoder;
  // Data methods, string methods and the free functions, each given empty input.
  const std::pair<const char*, Parse> forms[] = {
      {"objectWithData", [&](JKError* e) { return decoder.objectWithData(empty.get(), e); }},
      {"mutableObjectWithData", [&](JKError* e) { return decoder.mutableObjectWithData(empty.get(), e); }},
      {"parseJSONData", [&](JKError* e) { return decoder.parseJSONData(empty.get(), e); }},
      {"objectFromJSONData", [&](JKError* e) { return objectFromJSONData(empty.get(), 0, e); }},
      {"mutableObjectFromJSONData", [&](JKError* e) { return mutableObjectFromJSONData(empty.get(), 0, e); }},
      {"objectWithUTF8String", [&](JKError* e) { return decoder.objectWithUTF8String("", 0, e); }},
      {"parseUTF8String", [&](JKError* e) { return decoder.parseUTF8String("", 0, e); }},
      {"objectFromJSONString", [&](JKError* e) { return objectFromJSONString(String::string(""), 0, e); }},
  };
  for (const auto& [name, parse] : forms) {
    SCOPED_TRACE(name);
    JKError error;
    Object* result = nullptr;
    // Empty input must not throw, unlike a null argument in MisuseThrows; it returns null with the
    // end-of-buffer parse error.
    EXPECT_NO_THROW(result = parse(&error));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(error.domain, "JKErrorDomain");
    EXPECT_EQ(error.code, -1);
    EXPECT_EQ(error.localizedDescription, "Reached the end of the buffer.");
  }
}

TEST(JSONDecoderTest, TheOlderNamesParseAsTheNewerOnes) {
  JSONDecoder decoder;
  const std::string text = R"({"a":[1,"b"]})";
  Object* parsed = decoder.parseUTF8String(text.data(), text.size());
  EXPECT_EQ(render(parsed), "{a=[i1,'b']}");
  // parseUTF8String gives an immutable result, like objectWithUTF8String.
  EXPECT_FALSE(static_cast<JKDictionary*>(parsed)->isMutable());
  Object* fromData = decoder.parseJSONData(Data::dataWithBytes(text.data(), text.size()));
  EXPECT_EQ(render(fromData), "{a=[i1,'b']}");
  JKError error;
  // The length bounds the parse: "[1" runs out before any closing bracket.
  EXPECT_EQ(decoder.parseUTF8String("[1", 2, &error), nullptr);
  EXPECT_EQ(error.localizedDescription, "Reached the end of the buffer.");
}

TEST(JSONDecoderTest, GetObjectsCopiesARangeOrEveryEntry) {
  const std::string text = R"([10,20,30,40])";
  auto* array = static_cast<JKArray*>(JSONDecoder().objectWithUTF8String(text.data(), text.size()));
  ASSERT_NE(array, nullptr);
  // Each row pairs a range with the values it should copy, or with the exception's message.
  struct Row {
    JKRange range;
    std::string expected;  // the values copied, or the exception's message
  } rows[] = {
      {{1, 2}, "20 30"},
      {{0, 4}, "10 20 30 40"},
      {{4, 0}, ""},
      {{3, 2}, "*** -[JKArray getObjects:range:]: index (4) beyond bounds (4)"},
      {{5, 0}, "*** -[JKArray getObjects:range:]: index (5) beyond bounds (4)"},
  };
  // Worked rows: {1,2} copies indices 1 and 2, giving "20 30"; {4,0} starts at the end and copies
  // nothing; {3,2} would end at index 4 of a four-element array, the index named in the message;
  // {5,0} fails though empty, because its start lies past the end.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expected);
    // Four slots hold every row, since no accepted range copies more than four entries.
    Object* out[4] = {};
    std::string got;
    try {
      array->getObjects(out, r.range);
      for (size_t i = 0; i < r.range.length; ++i)
        got += (i ? " " : "") + std::to_string(static_cast<Number*>(out[i])->longLongValue());
    } catch (const std::out_of_range& e) {
      got = e.what();
    }
    EXPECT_EQ(got, r.expected);
  }
  try {
    // A null destination is refused when the range has a length, but accepted for an empty range.
    array->getObjects(nullptr, JKRange{0, 2});
    ADD_FAILURE() << "a null array was filled";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "*** -[JKArray getObjects:range:]: pointer to objects array is NULL but range length is 2");
  }
  EXPECT_NO_THROW(array->getObjects(nullptr, JKRange{1, 0}));

  const std::string members = R"({"a":1,"b":2,"c":3})";
  auto* dictionary = static_cast<JKDictionary*>(JSONDecoder().objectWithUTF8String(members.data(), members.size()));
  ASSERT_NE(dictionary, nullptr);
  Object* values[3] = {};
  Object* keys[3] = {};
  // Keys and values come back in parallel arrays, each value at the same index as its key.
  dictionary->getObjects(values, keys);
  std::vector<std::string> pairs;
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(keys[i], nullptr);
    EXPECT_EQ(values[i], dictionary->objectForKey(keys[i]));  // each value beside its own key
    pairs.push_back(static_cast<String*>(keys[i])->str() + "=" +
                    std::to_string(static_cast<Number*>(values[i])->longLongValue()));
  }
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs, (std::vector<std::string>{"a=1", "b=2", "c=3"}));
  Object* onlyKeys[3] = {};
  // With a null values pointer only the keys are filled, in the same order as the full call.
  dictionary->getObjects(nullptr, onlyKeys);
  EXPECT_TRUE(std::equal(keys, keys + 3, onlyKeys));
}

TEST(JSONDecoderTest, MisuseThrows) {
  // An options value of 16 is refused when the decoder is built.
  EXPECT_THROW(JSONDecoder(16), std::invalid_argument);
  // Null input throws std::invalid_argument, unlike empty input, which is a parse error.
  EXPECT_THROW(JSONDecoder().objectWithData(nullptr), std::invalid_argument);
  EXPECT_THROW(objectFromJSONString(nullptr), std::invalid_argument);
  // The free functions also work with their options and error arguments left out.
  EXPECT_EQ(render(objectFromJSONString(String::string("[1]"))), "[i1]");
  auto* data = Data::dataWithBytes("{}", 2);
  EXPECT_EQ(render(objectFromJSONData(data)), "{}");
}

}  // namespace
}  // namespace cb
