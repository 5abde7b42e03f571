/*
 * Implements the three retaining collections on top of vectors of Ref<Object>, so each stored
 * element holds one reference for as long as it stays in. Array keeps its order and compares by
 * pointer first, then by isEqual. Dictionary pairs an insertion-ordered entry vector with an
 * unordered_multimap from key hash to entry position, and each mutation has to keep the two in
 * step. Set is a vector searched linearly with isEqual. Removals move the outgoing Ref into a
 * local before erasing, so an element is released only after its container is consistent again.
 * Factories return autoreleased objects, while copy() returns an owned one.
 */
#include "platform/foundation/Collections.h"

#include <algorithm>

#include "platform/foundation/Contract.h"

namespace cb {

// ---- Array ----------------------------------------------------------------

Array* Array::array() { return createAutoreleased<Array>(); }

// reserve only sets capacity and count stays 0, so arrayWithCapacity(10) is an empty array that
// can take ten elements without reallocating.
Array* Array::arrayWithCapacity(size_t n) {
  return createAutoreleased<Array>([&](Array* a) {
    a->items_.reserve(n);
    return true;
  });
}

Array* Array::arrayWithObjects(std::initializer_list<Object*> objects) {
  return createAutoreleased<Array>([&](Array* a) {
    // Each element goes through addObject, so a null in the list trips the contract: a debug build
    // stops, and a release build skips that entry and keeps the rest.
    for (Object* o : objects) a->addObject(o);
    return true;
  });
}

Array* Array::arrayWithArray(const Array* other) {
  return createAutoreleased<Array>([&](Array* a) {
    // Copies the Ref vector, so each element gains one reference and is shared with other rather
    // than copied; a null other gives an empty array.
    if (other) a->items_ = other->items_;
    return true;
  });
}

size_t Array::indexOfObject(const Object* o) const {
  // The pointer comparison comes first, so a null o is never handed to isEqual; the first matching
  // index is returned.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == o || (o && items_[i]->isEqual(o))) return i;
  return kNotFound;
}

size_t Array::indexOfObjectIdenticalTo(const Object* o) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == o) return i;
  return kNotFound;
}

void Array::addObject(Object* o) {
  // CB_CONTRACT returns the condition itself, so in a release build a null o is dropped rather
  // than stored.
  if (CB_CONTRACT(o, "Array::addObject: nil")) items_.emplace_back(o);
}
void Array::addObjectsFromArray(const Array* other) {
  // Appending an array to itself copies the items first, because inserting a vector's own range
  // into it would read through iterators the insert may invalidate; [a,b] becomes [a,b,a,b].
  if (!other || other == this) {
    if (other == this) {
      auto copy = items_;
      items_.insert(items_.end(), copy.begin(), copy.end());
    }
    return;
  }
  items_.insert(items_.end(), other->items_.begin(), other->items_.end());
}
void Array::insertObject(Object* o, size_t index) {
  if (!CB_CONTRACT(o, "Array::insertObject: nil") ||
      !CB_CONTRACT(index <= items_.size(), "Array::insertObject: index past the end")) {
    return;
  }
  // An index equal to count is allowed and appends; anything larger is refused by the contract
  // above.
  items_.insert(items_.begin() + static_cast<ptrdiff_t>(index), Ref<Object>(o));
}
void Array::replaceObjectAtIndex(size_t index, Object* o) {
  if (!CB_CONTRACT(o, "Array::replaceObjectAtIndex: nil") ||
      !CB_CONTRACT(index < items_.size(), "Array::replaceObjectAtIndex: index past the end")) {
    return;
  }
  // The old element is moved into a local so that it is released only after the slot already holds
  // o, when the function returns.
  Ref<Object> replaced = std::move(items_[index]);
  items_[index] = o;
}
void Array::removeObjectAtIndex(size_t index) {
  if (!CB_CONTRACT(index < items_.size(), "Array::removeObjectAtIndex: index past the end")) return;
  // Released only once the array is consistent again.
  Ref<Object> removed = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<ptrdiff_t>(index));
}
void Array::removeObject(const Object* o) {
  // Keep the removed elements alive until the vector is consistent again.
  std::vector<Ref<Object>> removed;
  // stable_partition keeps the survivors in their original order at the front and moves every
  // equal element to the tail; removing b from [a,b,c,b] leaves [a,c], with both b's held in
  // removed until the function returns.
  auto keep = std::stable_partition(items_.begin(), items_.end(), [&](const Ref<Object>& e) {
    return !(e.get() == o || (o && e->isEqual(o)));
  });
  removed.assign(std::make_move_iterator(keep), std::make_move_iterator(items_.end()));
  items_.erase(keep, items_.end());
}
void Array::removeLastObject() {
  if (!CB_CONTRACT(!items_.empty(), "Array::removeLastObject: empty array")) return;
  // Moved out before pop_back, so the element is released only after the vector has shrunk.
  Ref<Object> last = std::move(items_.back());
  items_.pop_back();
}
void Array::removeAllObjects() {
  std::vector<Ref<Object>> old;
  // The swap empties items_ at once, and the elements are released when old is destroyed, by which
  // time the array is already empty.
  old.swap(items_);
}
void Array::exchangeObjectAtIndex(size_t i, size_t j) {
  // Out-of-range indices make this a no-op, with no contract check.
  if (i < items_.size() && j < items_.size()) items_[i].swap(items_[j]);
}
void Array::sortUsingFunction(const std::function<bool(Object*, Object*)>& less) {
  // stable_sort keeps equal elements in their current relative order; less must be a strict weak
  // ordering over the raw pointers.
  std::stable_sort(items_.begin(), items_.end(),
                   [&](const Ref<Object>& a, const Ref<Object>& b) { return less(a.get(), b.get()); });
}

std::string Array::description() const {
  std::string s = "(";
  for (size_t i = 0; i < items_.size(); ++i) {
    // Each element goes on its own line indented by four spaces, with commas between them and the
    // closing parenthesis on a line of its own; an empty array prints as "()".
    s += i ? ",\n    " : "\n    ";
    s += items_[i]->description();
  }
  return s + (items_.empty() ? ")" : "\n)");
}

bool Array::isEqual(const Object* other) const {
  auto* a = dynamic_cast<const Array*>(other);
  // Equal only to another Array of the same length whose elements are pairwise isEqual, in the
  // same order.
  if (!a || a->items_.size() != items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->isEqual(a->items_[i].get())) return false;
  return true;
}

Object* Array::copy() const {
  // adopt takes the new object's initial reference and detach hands it to the caller, who owns the
  // result; the elements themselves are shared.
  Ref<Array> a = adopt(new Array());
  a->items_ = items_;
  return a.detach();
}

// ---- Dictionary -----------------------------------------------------------

Dictionary* Dictionary::dictionary() { return createAutoreleased<Dictionary>(); }

Dictionary* Dictionary::dictionaryWithDictionary(const Dictionary* other) {
  return createAutoreleased<Dictionary>([&](Dictionary* d) {
    if (other) {
      // The entries and the hash index are copied together, so the positions stored in index_ stay
      // valid for the new entries_.
      d->entries_ = other->entries_;
      d->index_ = other->index_;
    }
    return true;
  });
}

// Walks only the entries whose stored hash equals h and confirms each by pointer or isEqual,
// returning SIZE_MAX when none match; callers pass key->hash() so the lookup agrees with how
// setObject indexed the key.
size_t Dictionary::find(const Object* key, size_t h) const {
  auto range = index_.equal_range(h);
  for (auto it = range.first; it != range.second; ++it) {
    const Object* k = entries_[it->second].key.get();
    if (k == key || k->isEqual(key)) return it->second;
  }
  return SIZE_MAX;
}

size_t Dictionary::findString(std::string_view key) const {
  // The view is hashed with std::hash<std::string_view>, so a String key is found only if its
  // stored hash equals that value; the dynamic_cast skips non-String keys that share the hash.
  auto range = index_.equal_range(std::hash<std::string_view>()(key));
  for (auto it = range.first; it != range.second; ++it) {
    auto* s = dynamic_cast<const String*>(entries_[it->second].key.get());
    if (s && s->str() == key) return it->second;
  }
  return SIZE_MAX;
}

Object* Dictionary::objectForKey(const Object* key) const {
  if (!key) return nullptr;
  size_t i = find(key, key->hash());
  return i == SIZE_MAX ? nullptr : entries_[i].value.get();
}

Object* Dictionary::objectForKey(std::string_view key) const {
  size_t i = findString(key);
  return i == SIZE_MAX ? nullptr : entries_[i].value.get();
}

void Dictionary::setObject(Object* value, Object* key) {
  // A null value or key is ignored, with no contract check.
  if (!value || !key) return;
  size_t h = key->hash();
  size_t i = find(key, h);
  if (i != SIZE_MAX) {
    // An existing equal key keeps its stored key object and its position; only the value Ref is
    // replaced, which releases the old value.
    entries_[i].value = value;
    return;
  }
  // The stored key is an owned copy, so later changes to a mutable key cannot leave it under a
  // stale hash; when copy() returns null, the original key is retained instead.
  Ref<Object> k = adopt(key->copy());
  if (!k) k = key;
  // The index records the position the new entry is about to take, which is entries_.size() before
  // the push_back.
  index_.emplace(h, entries_.size());
  entries_.push_back({k, Ref<Object>(value)});
}

void Dictionary::setObject(Object* value, std::string_view key) {
  if (!value) return;
  size_t i = findString(key);
  if (i != SIZE_MAX) {
    entries_[i].value = value;
    return;
  }
  // String::string makes an autoreleased String, which the Object overload then copies as its
  // stored key.
  setObject(value, String::string(key));
}

void Dictionary::rebuildIndex() {
  index_.clear();
  // Every position after an erased entry shifts down by one, so the whole hash index is rebuilt
  // from the entries, which makes a removal linear in count.
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key->hash(), i);
}

void Dictionary::removeObjectForKey(const Object* key) {
  if (!key) return;
  size_t i = find(key, key->hash());
  if (i == SIZE_MAX) return;
  // Moved out first, so the key and value are released only after the vector and the index have
  // been rebuilt.
  Entry gone = std::move(entries_[i]);
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
  rebuildIndex();
}

void Dictionary::removeObjectForKey(std::string_view key) {
  size_t i = findString(key);
  if (i == SIZE_MAX) return;
  Entry gone = std::move(entries_[i]);
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(i));
  rebuildIndex();
}

void Dictionary::removeAllObjects() {
  std::vector<Entry> old;
  old.swap(entries_);
  index_.clear();
}

Array* Dictionary::allKeys() const {
  Array* a = Array::arrayWithCapacity(entries_.size());
  for (auto& e : entries_) a->addObject(e.key.get());
  return a;
}

Array* Dictionary::allValues() const {
  Array* a = Array::arrayWithCapacity(entries_.size());
  for (auto& e : entries_) a->addObject(e.value.get());
  return a;
}

std::string Dictionary::description() const {
  std::string s = "{";
  // Entries print in insertion order, one "key = value;" per indented line.
  for (auto& e : entries_) s += "\n    " + e.key->description() + " = " + e.value->description() + ";";
  return s + (entries_.empty() ? "}" : "\n}");
}

bool Dictionary::isEqual(const Object* other) const {
  auto* d = dynamic_cast<const Dictionary*>(other);
  // Order does not matter: each key is looked up in d, and with equal counts every entry must find
  // an equal value there.
  if (!d || d->count() != count()) return false;
  for (auto& e : entries_) {
    Object* v = d->objectForKey(e.key.get());
    if (!v || !v->isEqual(e.value.get())) return false;
  }
  return true;
}

Object* Dictionary::copy() const {
  Ref<Dictionary> d = adopt(new Dictionary());
  d->entries_ = entries_;
  d->index_ = index_;
  return d.detach();
}

// ---- Set ------------------------------------------------------------------

Set* Set::set() { return createAutoreleased<Set>(); }

Object* Set::member(const Object* o) const {
  if (!o) return nullptr;
  for (auto& e : entries_)
    if (e.get() == o || e->isEqual(o)) return e.get();
  return nullptr;
}

void Set::addObject(Object* o) {
  // An object equal to one already present is dropped and the first one added is kept, so entries_
  // holds no equal pair.
  if (o && !member(o)) entries_.emplace_back(o);
}

void Set::removeObject(const Object* o) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // Only the first equal element is removed; addObject keeps at most one.
    if (it->get() == o || (o && (*it)->isEqual(o))) {
      Ref<Object> gone = std::move(*it);
      entries_.erase(it);
      return;
    }
  }
}

void Set::removeAllObjects() {
  std::vector<Ref<Object>> old;
  old.swap(entries_);
}

Array* Set::allObjects() const {
  Array* a = Array::arrayWithCapacity(entries_.size());
  for (auto& e : entries_) a->addObject(e.get());
  return a;
}

std::string Set::description() const {
  std::string s = "{(";
  for (size_t i = 0; i < entries_.size(); ++i) s += (i ? ",\n    " : "\n    ") + entries_[i]->description();
  return s + (entries_.empty() ? ")}" : "\n)}");
}

bool Set::isEqual(const Object* other) const {
  auto* s = dynamic_cast<const Set*>(other);
  // Membership is checked through s->member, so the order of the elements is ignored.
  if (!s || s->count() != count()) return false;
  for (auto& e : entries_)
    if (!s->member(e.get())) return false;
  return true;
}

Object* Set::copy() const {
  Ref<Set> s = adopt(new Set());
  s->entries_ = entries_;
  return s.detach();
}

}  // namespace cb
