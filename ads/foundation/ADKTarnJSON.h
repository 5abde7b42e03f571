// The SDK's JSON codec: a strict parser (nesting limit, exact error codes and
// messages) into Dictionary, Array, String, Number and Null, and a writer of
// such trees. Errors are in the domain "org.tarnwick.JSON.ErrorDomain".
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "ads/foundation/ADKError.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb {

inline constexpr const char* kTarnJSONErrorDomain = "org.tarnwick.JSON.ErrorDomain";

class ADK_TarnJSON : public Object {
  CB_OBJECT(ADK_TarnJSON)
 public:
  static constexpr uint32_t kDefaultMaxDepth = 512;

  bool init() override;

  // Parsing. Numbers become Number: whole numbers that fit 64 bits as
  // integers, the rest as doubles.
  Object* objectWithString(const String* text, bool allowScalar, ADKErrorSlot error);
  Object* objectWithString(const String* text, ADKErrorSlot error) { return objectWithString(text, false, error); }
  Object* fragmentWithString(const String* text, ADKErrorSlot error) { return objectWithString(text, true, error); }

  // Writing: nullptr (and the error) on failure.
  String* stringWithObject(const Object* value, bool allowScalar, ADKErrorSlot error);
  String* stringWithObject(const Object* value, ADKErrorSlot error) { return stringWithObject(value, false, error); }
  String* stringWithFragment(const Object* value, ADKErrorSlot error) { return stringWithObject(value, true, error); }

  bool humanReadable() const { return humanReadable_.load(); }
  void setHumanReadable(bool v) { humanReadable_.store(v); }
  bool sortKeys() const { return sortKeys_.load(); }
  void setSortKeys(bool v) { sortKeys_.store(v); }
  uint32_t maxDepth() const { return maxDepth_.load(); }
  void setMaxDepth(uint32_t v) { maxDepth_.store(v); }

 private:
  Object* scanValue(ADKErrorSlot error);
  Object* scanRestOfArray(ADKErrorSlot error);
  Object* scanRestOfDictionary(ADKErrorSlot error);
  String* scanRestOfString(ADKErrorSlot error);
  Object* scanRestOfTrue(ADKErrorSlot error);
  Object* scanRestOfFalse(ADKErrorSlot error);
  Object* scanRestOfNull(ADKErrorSlot error);
  Object* scanNumber(ADKErrorSlot error);
  bool scanUnicodeChar(std::string& out, ADKErrorSlot error);
  bool scanHexQuad(uint32_t* out, ADKErrorSlot error);
  bool scanIsAtEnd();
  void skipWhitespace();

  bool appendValue(const Object* value, std::string& out, ADKErrorSlot error);
  bool appendArray(const Array* array, std::string& out, ADKErrorSlot error);
  bool appendDictionary(const Dictionary* dict, std::string& out, ADKErrorSlot error);
  void appendString(const std::string& s, std::string& out);
  void indent(std::string& out);

  std::atomic<bool> humanReadable_{false};
  std::atomic<bool> sortKeys_{false};
  std::atomic<uint32_t> maxDepth_{kDefaultMaxDepth};
  uint32_t depth_ = 0;
  const char* c_ = nullptr;
};

// The writer's text of a number: booleans as true/false, integers in
// decimal, reals in their shortest exact form.
std::string ADKJSONNumberText(const Number* n);

}  // namespace cb
