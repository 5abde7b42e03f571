// Retaining collections: Array, Dictionary (insertion-ordered) and Set.
// Elements are compared with isEqual/hash; none of them may be null (use Null).
#pragma once

#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Values.h"

namespace cb {

class Array : public Object {
  CB_OBJECT(Array)
 public:
  // Returned by indexOfObject and indexOfObjectIdenticalTo when nothing matches.
  static constexpr size_t kNotFound = 0x7FFFFFFF;

  static Array* array();
  static Array* arrayWithCapacity(size_t n);
  static Array* arrayWithObjects(std::initializer_list<Object*> objects);
  static Array* arrayWithArray(const Array* other);

  size_t count() const { return items_.size(); }
  // Unlike at<T>, i is not checked here, so callers must keep i below count().
  Object* objectAtIndex(size_t i) const { return items_[i].get(); }
  Object* firstObject() const { return items_.empty() ? nullptr : items_.front().get(); }
  Object* lastObject() const { return items_.empty() ? nullptr : items_.back().get(); }
  size_t indexOfObject(const Object* o) const;            // by isEqual
  size_t indexOfObjectIdenticalTo(const Object* o) const;  // by pointer
  // Uses isEqual, so an equal but distinct object counts as contained.
  bool containsObject(const Object* o) const { return indexOfObject(o) != kNotFound; }

  void addObject(Object* o);
  void addObjectsFromArray(const Array* other);
  void insertObject(Object* o, size_t index);
  void replaceObjectAtIndex(size_t index, Object* o);
  void removeObjectAtIndex(size_t index);
  void removeObject(const Object* o);  // every equal element
  void removeLastObject();
  void removeAllObjects();
  void exchangeObjectAtIndex(size_t i, size_t j);
  void sortUsingFunction(const std::function<bool(Object*, Object*)>& less);

  // Typed access: nullptr when out of range or of another class.
  template <class T>
  T* at(size_t i) const {
    return i < items_.size() ? dynamic_cast<T*>(items_[i].get()) : nullptr;
  }

  const std::vector<Ref<Object>>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  // The hash is just the count, so arrays that isEqual accepts (same length) always hash alike;
  // different arrays of the same length collide.
  size_t hash() const override { return items_.size(); }
  [[nodiscard]] Object* copy() const override;  // shallow: the elements are shared

 private:
  // Each slot holds one reference to its element.
  std::vector<Ref<Object>> items_;
};

class Dictionary : public Object {
  CB_OBJECT(Dictionary)
 public:
  static Dictionary* dictionary();
  static Dictionary* dictionaryWithDictionary(const Dictionary* other);

  size_t count() const { return entries_.size(); }
  Object* objectForKey(const Object* key) const;
  Object* objectForKey(std::string_view key) const;
  template <class T>
  T* get(std::string_view key) const {
    return dynamic_cast<T*>(objectForKey(key));
  }
  void setObject(Object* value, Object* key);  // keys are copied, as the platform does
  void setObject(Object* value, std::string_view key);
  void removeObjectForKey(const Object* key);
  void removeObjectForKey(std::string_view key);
  void removeAllObjects();

  Array* allKeys() const;    // insertion order, autoreleased
  Array* allValues() const;  // insertion order, autoreleased

  // One key/value pair; key is the owned copy made by setObject, or the original key when copy()
  // gave null.
  struct Entry {
    Ref<Object> key;
    Ref<Object> value;
  };
  // The entries in insertion order, which is also the order used by allKeys, description and
  // iteration.
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override { return entries_.size(); }
  [[nodiscard]] Object* copy() const override;

 private:
  size_t find(const Object* key, size_t h) const;
  size_t findString(std::string_view key) const;
  void rebuildIndex();

  std::vector<Entry> entries_;
  // A multimap because distinct keys can share a hash; each value is a position in entries_ and
  // goes stale when an entry is erased, which is why the removals call rebuildIndex.
  std::unordered_multimap<size_t, size_t> index_;  // key hash -> entry position
};

class Set : public Object {
  CB_OBJECT(Set)
 public:
  static Set* set();

  size_t count() const { return entries_.size(); }
  bool containsObject(const Object* o) const { return member(o) != nullptr; }
  // The stored element equal to o, or nullptr when there is none or o is null.
  Object* member(const Object* o) const;
  // The earliest element still in the set, since entries keep insertion order.
  Object* anyObject() const { return entries_.empty() ? nullptr : entries_.front().get(); }
  void addObject(Object* o);
  void removeObject(const Object* o);
  void removeAllObjects();
  Array* allObjects() const;  // insertion order, autoreleased

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  std::string description() const override;
  bool isEqual(const Object* other) const override;
  size_t hash() const override { return entries_.size(); }
  [[nodiscard]] Object* copy() const override;

 private:
  // Kept in insertion order, and free of isEqual duplicates by addObject.
  std::vector<Ref<Object>> entries_;
};

}  // namespace cb
