// The engine's retaining object array, in two layers: the plain record
// `ccArray` with free functions (walked by index by the scheduler, the action
// manager and the node tree without message sends), and `CCArray`, the object
// wrapper with conveniences, sorting, archiving and iteration.
//
// Elements are found by pointer identity, never by isEqual. Capacity only
// doubles; nothing but reduceMemoryFootprint / objectArrayShrink shrinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

namespace cb {

class Coder;

// The not-found index of both layers.
inline constexpr uint32_t kCCArrayNotFound = 0x7FFFFFFF;

struct ccArray {
  uint32_t count = 0;             // slots in use
  uint32_t capacity = 0;          // slots allocated, never below 1
  Object** elements = nullptr;    // each used slot holds one retain taken by the array
};

// Range-for over the slots of a record; do not add or remove meanwhile.
struct CCArrayRange {
  const ccArray* arr;
  Object* const* begin() const { return arr->elements; }
  Object* const* end() const { return arr->elements + arr->count; }
};

// Compares two slots through pointers to them; 1 means the first orders after.
using ccArraySlotComparator = int (*)(const void* slotA, const void* slotB);

ccArray* objectArrayCreate(uint32_t capacity);
void objectArrayFree(ccArray* arr);
void objectArrayDoubleCapacity(ccArray* arr);
void objectArrayEnsureExtraCapacity(ccArray* arr, uint32_t extra);
void objectArrayShrink(ccArray* arr);

uint32_t objectArrayIndexOfObject(const ccArray* arr, const Object* obj);
bool objectArrayContainsObject(const ccArray* arr, const Object* obj);

// The plain appends assume the caller made room.
void objectArrayAppendObject(ccArray* arr, Object* obj);
void objectArrayAppendObjectWithResize(ccArray* arr, Object* obj);
void objectArrayAppendArray(ccArray* arr, const ccArray* other);
void objectArrayAppendArrayWithResize(ccArray* arr, const ccArray* other);
void objectArrayInsertObjectAtIndex(ccArray* arr, Object* obj, uint32_t index);
void objectArraySwapObjectsAtIndexes(ccArray* arr, uint32_t i, uint32_t j);

// Removals release the element; callers that still need it retain it first.
void objectArrayRemoveAllObjects(ccArray* arr);
void objectArrayRemoveObjectAtIndex(ccArray* arr, uint32_t index);
void objectArrayFastRemoveObjectAtIndex(ccArray* arr, uint32_t index);
void objectArrayFastRemoveObject(ccArray* arr, const Object* obj);
void objectArrayRemoveObject(ccArray* arr, const Object* obj);
void objectArrayRemoveArray(ccArray* arr, const ccArray* other);

// The count is read again on every step, so elements may leave the array
// during their own call; each element stays alive for its call.
void objectArrayMakeObjectsPerformSelector(ccArray* arr, SelVoid sel);
void objectArrayMakeObjectsPerformSelectorWithObject(ccArray* arr, SelObject sel, Object* obj);
// `obj` receives `sel` once with every element.
void objectArrayMakeObjectPerformSelectorWithArrayObjects(ccArray* arr, SelObject sel, Object* obj);

// Only a comparator result of exactly 1 moves an element.
void objectArrayInsertionSort(ccArray* arr, ccArraySlotComparator cmp);
// Bottom-up merge on the slots; `width` is the slot size (sizeof(Object*)).
void objectArrayMergeSort(ccArray* arr, size_t width, ccArraySlotComparator cmp);

// The slot index randomObject picks for a value of random(): the
// single-precision product can round up to `count`, so it is clamped.
uint32_t objectArrayRandomIndex(uint32_t count, long randomValue);

class CCArray : public Object {
  CB_OBJECT(CCArray)
 public:
  // f(a, b, context) == 1 means a orders after b.
  using SortFunction = int (*)(Object* a, Object* b, void* context);

  static CCArray* array();
  static CCArray* arrayWithCapacity(uint32_t capacity);
  static CCArray* arrayWithArray(const CCArray* other);
  static CCArray* arrayWithFoundationArray(const Array* other);

  ~CCArray() override;

  bool init() override;  // capacity 2
  bool initWithCapacity(uint32_t capacity);
  bool initWithArray(const CCArray* other);
  bool initWithFoundationArray(const Array* other);

  // Archived as the foundation array under the key "nsarray".
  bool supportsCoding() const override { return true; }
  void encodeWithCoder(Coder& coder) const override;
  bool initWithCoder(Coder& coder) override;

  uint32_t count() const { return data_->count; }
  uint32_t capacity() const { return data_->capacity; }
  uint32_t indexOfObject(const Object* obj) const { return objectArrayIndexOfObject(data_, obj); }
  bool containsObject(const Object* obj) const { return objectArrayContainsObject(data_, obj); }
  // The index must be below count.
  Object* objectAtIndex(uint32_t index) const { return data_->elements[index]; }
  Object* lastObject() const;
  Object* randomObject() const;
  // An autoreleased foundation array of the same elements.
  Array* foundationArray() const;
  // Compares the receiver's elements (isEqual) with the other's at the same
  // indices; the other array's count is not compared.
  bool isEqualToArray(const CCArray* other) const;

  // Outside the contract (debug builds stop there, release builds ignore the
  // call): a nil object, an index past the end, removing from an empty array.
  void addObject(Object* obj);
  void addObjectsFromArray(const CCArray* other);
  void addObjectsFromFoundationArray(const Array* other);
  void insertObject(Object* obj, uint32_t index);

  void removeObject(const Object* obj) { objectArrayRemoveObject(data_, obj); }
  void removeObjectAtIndex(uint32_t index);
  void fastRemoveObject(const Object* obj) { objectArrayFastRemoveObject(data_, obj); }
  void fastRemoveObjectAtIndex(uint32_t index);
  void removeObjectsInArray(const CCArray* other);
  void removeAllObjects() { objectArrayRemoveAllObjects(data_); }
  // The array must not be empty.
  void removeLastObject();

  void exchangeObject(Object* a, Object* b);
  void exchangeObjectAtIndex(uint32_t i, uint32_t j) { objectArraySwapObjectsAtIndexes(data_, i, j); }
  void replaceObjectAtIndex(uint32_t index, Object* obj);
  void reverseObjects();
  void reduceMemoryFootprint() { objectArrayShrink(data_); }

  void makeObjectsPerformSelector(SelVoid sel) { objectArrayMakeObjectsPerformSelector(data_, sel); }
  void makeObjectsPerformSelector(SelObject sel, Object* obj) {
    objectArrayMakeObjectsPerformSelectorWithObject(data_, sel, obj);
  }
  void makeObjectPerformSelectorWithArrayObjects(Object* target, SelObject sel) {
    objectArrayMakeObjectPerformSelectorWithArrayObjects(data_, sel, target);
  }

  void insertionSortUsingCFuncComparator(ccArraySlotComparator cmp) { objectArrayInsertionSort(data_, cmp); }
  void qsortUsingCFuncComparator(ccArraySlotComparator cmp);
  void mergesortLUsingCFuncComparator(ccArraySlotComparator cmp) {
    objectArrayMergeSort(data_, sizeof(Object*), cmp);
  }
  // Insertion sort: a slot moves up while it, sent `sel` with the moving element, answers 1.
  void insertionSort(SelCompare sel);
  void sortUsingSelector(SelCompare sel);
  void sortUsingFunction(SortFunction f, void* context);

  // Iteration hands out the slot block as it is: do not add or remove while iterating.
  Object* const* begin() const { return data_->elements; }
  Object* const* end() const { return data_->elements + data_->count; }

  ccArray* data() const { return data_; }

  [[nodiscard]] Object* copy() const override;  // shallow: the elements are shared
  std::string description() const override;

 private:
  ccArray* data_ = nullptr;
};

// Registers the engine core's archivable classes by name (idempotent), so
// keyed archives can bring them back.
void registerEngineCoreClasses();

// The ordering result of a receiving `sel` with b (1 = a after b); `selector`
// points to a SelCompare.
int objectArraySelectorCompare(Object* a, Object* b, void* selector);

}  // namespace cb
