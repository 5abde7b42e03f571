// The JSON serializer: a tree of strings, numbers, null, arrays and
// dictionaries to JSON text, as a String or as UTF-8 Data. Each call has
// its own state and shares nothing with other calls.
//
// Objects of other classes are refused unless a formatter (a block, or a
// delegate with a selector) gives an object to write in their place.
// Nesting deeper than kJKMaxNestingDepth (a cycle, say) is refused too.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"
#include "social/JKError.h"

namespace cb {

// Serialize option flags.
enum : unsigned {
  JKSerializeOptionNone = 0,
  JKSerializeOptionPretty = 1,
  JKSerializeOptionEscapeUnicode = 2,
  JKSerializeOptionEscapeForwardSlashes = 16,
};

// Encode option: the low three bits give the result type.
enum : unsigned {
  JKEncodeOptionAsData = 1,
  JKEncodeOptionAsString = 2,
  JKEncodeOptionAsTypeMask = 7,
  JKEncodeOptionCollectionObj = 8,
  JKEncodeOptionStringObj = 16,
  JKEncodeOptionStringObjTrimQuotes = 32,
};

inline constexpr unsigned kJKMaxNestingDepth = 512;

using JKFormatterBlock = std::function<Object*(Object*)>;

// A delegate's formatter method, with the test whether a delegate has it.
struct JKFormatterSelector {
  Sel<Object*(Object*)> selector;
  bool (*respondedBy)(const Object*) = nullptr;
  explicit operator bool() const { return static_cast<bool>(selector); }
};

template <class T>
JKFormatterSelector jkFormatterSelector(Object* (T::*method)(Object*), const char* name) {
  return {makeSel(method, name), [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }};
}

class JKSerializer {
 public:
  // A String or Data (autoreleased), or nullptr with the error in `error`
  // (when given). A delegate with no selector, or one that lacks it,
  // throws std::invalid_argument.
  static Object* serializeObject(Object* object, unsigned options, unsigned encodeOption, const JKFormatterBlock& block,
                                 Object* delegate, JKFormatterSelector selector, JKError* error);
};

// The string, array and dictionary forms.
Data* JSONData(String* string);
Data* JSONDataWithOptions(String* string, unsigned options, bool includeQuotes, JKError* error);
String* JSONString(String* string);
String* JSONStringWithOptions(String* string, unsigned options, bool includeQuotes, JKError* error);

// `collection` is an Array or a Dictionary.
Data* JSONData(Object* collection);
Data* JSONDataWithOptions(Object* collection, unsigned options, JKError* error);
Data* JSONDataWithOptions(Object* collection, unsigned options, Object* delegate, JKFormatterSelector selector,
                          JKError* error);
Data* JSONDataWithOptions(Object* collection, unsigned options, const JKFormatterBlock& block, JKError* error);
String* JSONString(Object* collection);
String* JSONStringWithOptions(Object* collection, unsigned options, JKError* error);
String* JSONStringWithOptions(Object* collection, unsigned options, Object* delegate, JKFormatterSelector selector,
                              JKError* error);
String* JSONStringWithOptions(Object* collection, unsigned options, const JKFormatterBlock& block, JKError* error);

}  // namespace cb
