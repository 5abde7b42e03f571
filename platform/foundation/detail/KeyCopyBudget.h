// Dictionary::setObject copies its key, so one large key shared by many
// dictionaries in a file (a binary plist reference, an archive UID) would be
// copied once per dictionary: a small file could ask for gigabytes. Readers
// spend from this budget, sized by the input, for every key they insert.
#pragma once

#include <cstddef>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"

namespace cb::detail {

class KeyCopyBudget {
 public:
  static constexpr size_t kBytesPerInputByte = 64;
  static constexpr size_t kBaseBytes = size_t(1) << 20;

  explicit KeyCopyBudget(size_t inputLength) : left_(kBaseBytes + kBytesPerInputByte * inputLength) {}

  // False once the copies would exceed the budget.
  bool spend(const Object* key) {
    size_t cost = 16;  // the object itself
    if (auto* s = dynamic_cast<const String*>(key)) cost += s->str().size();
    else if (auto* d = dynamic_cast<const Data*>(key)) cost += d->length();
    else if (auto* a = dynamic_cast<const Array*>(key)) cost += 8 * a->count();
    else if (auto* dict = dynamic_cast<const Dictionary*>(key)) cost += 16 * dict->count();
    else if (auto* set = dynamic_cast<const Set*>(key)) cost += 8 * set->count();
    if (cost > left_) return false;
    left_ -= cost;
    return true;
  }

 private:
  size_t left_;
};

}  // namespace cb::detail
