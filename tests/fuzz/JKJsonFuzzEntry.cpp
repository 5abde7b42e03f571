#include "tests/fuzz/JKJsonFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "social/JSONDecoder.h"
#include "social/JSONSerializer.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int jkJsonFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  // The first byte picks the parse options, the rest is the text.
  const unsigned options = size ? data[0] & JKParseOptionValidFlags : 0;
  const char* text = size ? reinterpret_cast<const char*>(data + 1) : "";
  const size_t length = size ? size - 1 : 0;
  JSONDecoder decoder(options);
  JKError error;
  Object* value = decoder.objectWithUTF8String(text, length, &error);
  check((value == nullptr) == !error.localizedDescription.empty(), "a result and an error, or neither");
  if (value) check(error.lineNumber == 0, "an error position with a result");
  else check(error.lineNumber >= 1, "an error without its line");
  Object* again = decoder.mutableObjectWithUTF8String(text, length, nullptr);
  check((again == nullptr) == (value == nullptr), "the mutable parse disagrees");
  if (!value) return 0;
  // Whatever parses writes back, and the written text reads back to the same
  // value (compared with sorted keys: a dictionary's own order depends on how
  // its table filled).
  JKError writeError;
  String* written = JSONStringWithOptions(value, JKSerializeOptionNone, &writeError);
  check(written != nullptr, "a parsed value could not be written");
  Object* reread = JSONDecoder().objectWithUTF8String(written->str().data(), written->str().size(), nullptr);
  check(reread != nullptr, "written text did not parse");
  String* sorted = JSONStringWithOptions(value, JKSerializeOptionPretty, nullptr);
  String* resorted = JSONStringWithOptions(reread, JKSerializeOptionPretty, nullptr);
  check(sorted && resorted && sorted->str() == resorted->str(), "written text reads back to another value");
  return 0;
}

}  // namespace cb::fuzz
