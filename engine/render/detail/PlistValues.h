// Reading values out of resource property lists the way the platform's
// floatValue/intValue/boolValue do: numbers and numeric strings alike (sheet
// tools write either), anything else as zero.
#pragma once

#include <string>
#include <string_view>

#include "engine/files/CCFileUtils.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

namespace cb::detail {

inline float floatOf(Object* o) {
  if (auto* n = dynamic_cast<Number*>(o)) return n->floatValue();
  if (auto* s = dynamic_cast<String*>(o)) return s->floatValue();
  return 0;
}

inline int intOf(Object* o) {
  if (auto* n = dynamic_cast<Number*>(o)) return n->intValue();
  if (auto* s = dynamic_cast<String*>(o)) return s->intValue();
  return 0;
}

inline bool boolOf(Object* o) {
  if (auto* n = dynamic_cast<Number*>(o)) return n->boolValue();
  if (auto* s = dynamic_cast<String*>(o)) return s->boolValue();
  return false;
}

inline std::string_view textOf(Object* o) {
  auto* s = dynamic_cast<String*>(o);
  return s ? std::string_view(s->str()) : std::string_view();
}

// The property list of a resource (looked up with the device suffixes) when
// its root is a dictionary; nullptr with the reason in *error otherwise.
inline Dictionary* dictionaryWithContentsOfResource(const std::string& relPath, std::string* error) {
  const std::string fullPath = CCFileUtils::sharedFileUtils()->fullPathFromRelativePath(relPath);
  Object* root = PropertyList::readFile(fullPath, error);
  auto* dict = dynamic_cast<Dictionary*>(root);
  if (root && !dict && error) *error = "not a dictionary";
  return dict;
}

}  // namespace cb::detail
