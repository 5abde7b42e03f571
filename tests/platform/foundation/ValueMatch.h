// Strict structural comparison for value trees: unlike isEqual, a boolean is
// not the integer 1, a float is not a double, and the class must match.
#pragma once

#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

namespace cb::testing {

// Empty when equal, else the path to the first difference.
inline std::string valueDifference(const Object* a, const Object* b, const std::string& path = "$") {
  if (!a || !b) return a == b ? "" : path + ": one side is nil";
  if (std::string(a->className()) != b->className())
    return path + ": " + a->className() + " vs " + b->className();
  if (auto* na = dynamic_cast<const Number*>(a)) {
    auto* nb = static_cast<const Number*>(b);
    if (na->kind() != nb->kind() || na->isFloat() != nb->isFloat() || !na->isEqual(nb))
      return path + ": " + na->description() + " vs " + nb->description();
    return "";
  }
  if (auto* da = dynamic_cast<const Dictionary*>(a)) {
    auto* db = static_cast<const Dictionary*>(b);
    if (da->count() != db->count()) return path + ": dictionary sizes differ";
    for (const auto& e : *da) {
      std::string d = valueDifference(e.value, db->objectForKey(e.key.get()), path + "." + e.key->description());
      if (!d.empty()) return d;
    }
    return "";
  }
  if (auto* aa = dynamic_cast<const Array*>(a)) {
    auto* ab = static_cast<const Array*>(b);
    if (aa->count() != ab->count()) return path + ": array sizes differ";
    for (size_t i = 0; i < aa->count(); ++i) {
      std::string d = valueDifference(aa->objectAtIndex(i), ab->objectAtIndex(i), path + "[" + std::to_string(i) + "]");
      if (!d.empty()) return d;
    }
    return "";
  }
  return a->isEqual(b) ? "" : path + ": " + a->description() + " vs " + b->description();
}

}  // namespace cb::testing
