// Small shared services: JSON helpers and the publisher log (ADKMacros),
// number texts and MD5 digests, the side table of companion objects, and
// the C helpers of the request signals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

// Receives every publisher log line before it goes to the system log.
class ADKLogChecker {
 public:
  virtual ~ADKLogChecker() = default;
  virtual void message(const std::string& text) = 0;
};

class ADKMacros {
 public:
  // Whether the bytes are UTF-8 text (what the SDK reads as text must be).
  static bool isUTF8(std::string_view bytes);
  // nullptr for nullptr; "" when the codec reports an error.
  static String* jsonifyDictionary(const Dictionary* dict);
  static String* jsonifyArray(const Array* array);
  // nullptr for nullptr, on a parse error, or for another top-level kind.
  static Dictionary* readJsonIntoDictionary(const String* text);
  static Array* readJsonIntoArray(const String* text);

  // Writes "<AdKit> text" to the system log (stderr), after the checker.
  static void pubLog(const std::string& text);
  static void setLogChecker(ADKLogChecker* checker);  // not owned
};

class ADKNumberUtilities {
 public:
  // "%f", then trailing zeros and a bare decimal point removed.
  static std::string stringWithFloat(float value);
  // 32 lower-case hex digits of the MD5 of the UTF-8 bytes.
  static std::string md5OfString(const std::string& text);
};

// Companion objects attached to SDK objects: keys by identity, not
// retained; values retained.
class ADKPrivateUtilities {
 public:
  static void setPrivateObject(Object* object, const Object* key);
  static Object* privateObjectForKey(const Object* key);
  // The removed object stays alive until the current autorelease pool drains.
  static void removePrivateObjectForKey(const Object* key);
  static size_t count();
};

// C helpers of the request signals. The copy is the caller's to free with
// ADKWipeAndFreeString when *needsFree is set.
char* ADKCFStringCopyUTF8(const String* string, int* needsFree);
String* ADKWebsafeBase64NoPad(const uint8_t* bytes, size_t length);
void ADKWipeAndFreeString(char* string);

}  // namespace cb
