/*
 * Runs one fuzz input through the JSON codec twice, as a fragment that admits any top value and as
 * a container-only object. It checks that each error has an in-range code and that containers
 * parse both ways. It also checks that writing a parsed value, reading it back and writing again
 * gives the same text.
 */
#include "tests/fuzz/JsonFuzzEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ads/foundation/ADKTarnJSON.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int jsonFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  String* text = String::string(std::string(reinterpret_cast<const char*>(data), size));
  ADK_TarnJSON* codec = createAutoreleased<ADK_TarnJSON>();
  Ref<ADKError> error;
  Object* value = codec->fragmentWithString(text, &error);
  check((value == nullptr) == static_cast<bool>(error), "a result and an error, or neither");
  if (error) check(error->code() >= 1 && error->code() <= 12, "error code out of range");
  // The container-only parse agrees with the fragment parse.
  Ref<ADKError> error2;
  Object* container = codec->objectWithString(text, &error2);
  // The object parse is checked only when the fragment result is a dictionary or an array; for any
  // other value its result is not checked.
  if (value && (value->isKindOf<Dictionary>() || value->isKindOf<Array>()))
    check(container != nullptr, "a container parsed as a fragment but not as an object");
  if (!value) return 0;
  // Whatever parses writes back, and the written text reads back to itself.
  Ref<ADKError> writeError;
  String* written = codec->stringWithFragment(value, &writeError);
  check(written != nullptr, "a parsed value could not be written");
  Object* again = codec->fragmentWithString(written, &writeError);
  check(again != nullptr, "written text did not parse");
  String* rewritten = codec->stringWithFragment(again, &writeError);
  check(rewritten && rewritten->str() == written->str(), "written text is not stable");
  return 0;
}

}  // namespace cb::fuzz
