/*
 * Implements a retaining object list in two layers: free functions over a ccArray record (count,
 * capacity and a realloc'd block of Object pointers), and CCArray, which owns one record in data_
 * and forwards to it after CB_CONTRACT argument checks. Each slot below count holds one retain,
 * taken by an append or insert and returned by a removal. Growth doubles the capacity; shrinking
 * trims it to count but never below one slot. Both merge sorts share one bottom-up routine that
 * only permutes slots.
 */
#include "engine/base/CCArray.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/base/EngineRandom.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/Contract.h"

namespace cb {

namespace {

// Allocation failure is not recoverable for the engine's lists: stop at once
// rather than write through a null block.
Object** reallocSlots(Object** slots, uint32_t capacity) {
  void* p = std::realloc(slots, sizeof(Object*) * capacity);
  if (!p) std::abort();
  return static_cast<Object**>(p);
}

// Bottom-up merge shared by both merge sorts. Runs are aligned to the end of
// the array; `leftFirst(l, r)` decides whether the left run's element goes
// before the right run's.
template <class LeftFirst>
void bottomUpMerge(Object** slots, uint32_t n, LeftFirst leftFirst) {
  // Runs of width h are merged pairwise from the end: right run [m + 1, m + h], left run [l, m]
  // clipped at 0. With n = 5, width 1 merges 3 with 4 and 1 with 2, width 2 merges [1, 2] with [3,
  // 4], and width 4 merges [0] with [1, 4].
  if (n < 2) return;
  // Only the left run is copied out, and it never exceeds n / 2 elements.
  std::vector<Object*> scratch(n / 2 + 1);
  for (int64_t h = 1; h < n; h *= 2) {
    for (int64_t m = n - 1 - h; m >= 0; m -= 2 * h) {
      int64_t l = std::max<int64_t>(m - h + 1, 0);
      int64_t leftLen = m - l + 1;
      std::copy(slots + l, slots + m + 1, scratch.begin());
      int64_t i = 0, j = m + 1, k = l;
      // The merge writes into the slots freed by the copied left run. It stops when the left copy
      // is used up (k reaches j, and the right elements left over are already in place) or the
      // right run ends.
      while (k < j && j <= m + h) {
        Object* a = slots[j];
        if (leftFirst(scratch[i], a)) {
          slots[k] = scratch[i++];
        } else {
          slots[k] = a;
          ++j;
        }
        ++k;
      }
      while (i < leftLen && k < j) slots[k++] = scratch[i++];
    }
  }
}

}  // namespace

// ---- C layer ---------------------------------------------------------------

ccArray* objectArrayCreate(uint32_t capacity) {
  // At least one slot, so doubling always grows the block.
  capacity = std::max<uint32_t>(capacity, 1);
  auto* arr = static_cast<ccArray*>(std::calloc(1, sizeof(ccArray)));
  if (!arr) std::abort();
  arr->capacity = capacity;
  arr->elements = static_cast<Object**>(std::calloc(capacity, sizeof(Object*)));
  if (!arr->elements) std::abort();
  return arr;
}

void objectArrayFree(ccArray* arr) {
  if (!arr) return;
  objectArrayRemoveAllObjects(arr);
  std::free(arr->elements);
  std::free(arr);
}

void objectArrayDoubleCapacity(ccArray* arr) {
  arr->capacity *= 2;
  arr->elements = reallocSlots(arr->elements, arr->capacity);
}

// Doubles until count plus extra fits: count 3, capacity 4 and extra 3 double once, to 8.
void objectArrayEnsureExtraCapacity(ccArray* arr, uint32_t extra) {
  while (arr->capacity < arr->count + extra) objectArrayDoubleCapacity(arr);
}

void objectArrayShrink(ccArray* arr) {
  // The second test skips the realloc for an empty array already at the one-slot floor.
  if (arr->capacity > arr->count && !(arr->count == 0 && arr->capacity == 1)) {
    arr->capacity = std::max<uint32_t>(arr->count, 1);
    arr->elements = reallocSlots(arr->elements, arr->capacity);
  }
}

uint32_t objectArrayIndexOfObject(const ccArray* arr, const Object* obj) {
  for (uint32_t i = 0; i < arr->count; ++i) {
    if (arr->elements[i] == obj) return i;
  }
  // Finds the first occurrence by pointer identity, not isEqual.
  return kCCArrayNotFound;
}

bool objectArrayContainsObject(const ccArray* arr, const Object* obj) {
  return objectArrayIndexOfObject(arr, obj) != kCCArrayNotFound;
}

void objectArrayAppendObject(ccArray* arr, Object* obj) {
  // No capacity check: callers make room first, as the WithResize variants do.
  obj->retain();
  arr->elements[arr->count++] = obj;
}

void objectArrayAppendObjectWithResize(ccArray* arr, Object* obj) {
  objectArrayEnsureExtraCapacity(arr, 1);
  objectArrayAppendObject(arr, obj);
}

void objectArrayAppendArray(ccArray* arr, const ccArray* other) {
  // Read the count once: `other` may be `arr` itself.
  const uint32_t n = other->count;
  for (uint32_t i = 0; i < n; ++i) objectArrayAppendObject(arr, other->elements[i]);
}

void objectArrayAppendArrayWithResize(ccArray* arr, const ccArray* other) {
  // Growing before the loop matters when other is arr: the block cannot move while it is being
  // read.
  objectArrayEnsureExtraCapacity(arr, other->count);
  objectArrayAppendArray(arr, other);
}

void objectArrayInsertObjectAtIndex(ccArray* arr, Object* obj, uint32_t index) {
  objectArrayEnsureExtraCapacity(arr, 1);
  if (index != arr->count) {
    std::memmove(arr->elements + index + 1, arr->elements + index, sizeof(Object*) * (arr->count - index));
  }
  obj->retain();
  arr->elements[index] = obj;
  arr->count++;
}

void objectArraySwapObjectsAtIndexes(ccArray* arr, uint32_t i, uint32_t j) {
  std::swap(arr->elements[i], arr->elements[j]);
}

void objectArrayRemoveAllObjects(ccArray* arr) {
  while (arr->count > 0) {
    // The count drops before each release, so a destructor run by it finds the element already
    // gone.
    arr->count--;
    arr->elements[arr->count]->release();
  }
}

// The removals below close the hole before releasing, so that a destructor
// run by the release sees a consistent array.
void objectArrayRemoveObjectAtIndex(ccArray* arr, uint32_t index) {
  Object* gone = arr->elements[index];
  arr->count--;
  if (index != arr->count) {
    std::memmove(arr->elements + index, arr->elements + index + 1, sizeof(Object*) * (arr->count - index));
  }
  gone->release();
}

void objectArrayFastRemoveObjectAtIndex(ccArray* arr, uint32_t index) {
  Object* gone = arr->elements[index];
  arr->count--;
  // The last element fills the hole, so order is not kept.
  arr->elements[index] = arr->elements[arr->count];
  gone->release();
}

void objectArrayFastRemoveObject(ccArray* arr, const Object* obj) {
  uint32_t index = objectArrayIndexOfObject(arr, obj);
  if (index != kCCArrayNotFound) objectArrayFastRemoveObjectAtIndex(arr, index);
}

void objectArrayRemoveObject(ccArray* arr, const Object* obj) {
  uint32_t index = objectArrayIndexOfObject(arr, obj);
  if (index != kCCArrayNotFound) objectArrayRemoveObjectAtIndex(arr, index);
}

void objectArrayRemoveArray(ccArray* arr, const ccArray* other) {
  const uint32_t n = other->count;
  // Each element of other removes one occurrence, so duplicates in other remove that many.
  for (uint32_t i = 0; i < n; ++i) objectArrayRemoveObject(arr, other->elements[i]);
}

void objectArrayMakeObjectsPerformSelector(ccArray* arr, SelVoid sel) {
  for (uint32_t i = 0; i < arr->count; ++i) {
    // The Ref holds the element for the call, and count is re-read on each pass, so a call that
    // removes elements shortens the walk.
    Ref<Object> hold(arr->elements[i]);
    sel(hold.get());
  }
}

void objectArrayMakeObjectsPerformSelectorWithObject(ccArray* arr, SelObject sel, Object* obj) {
  for (uint32_t i = 0; i < arr->count; ++i) {
    Ref<Object> hold(arr->elements[i]);
    sel(hold.get(), obj);
  }
}

void objectArrayMakeObjectPerformSelectorWithArrayObjects(ccArray* arr, SelObject sel, Object* obj) {
  Ref<Object> holdReceiver(obj);
  for (uint32_t i = 0; i < arr->count; ++i) {
    Ref<Object> hold(arr->elements[i]);
    sel(obj, hold.get());
  }
}

void objectArrayInsertionSort(ccArray* arr, ccArraySlotComparator cmp) {
  Object** s = arr->elements;
  for (uint32_t i = 1; i < arr->count; ++i) {
    // Only a result of exactly 1 moves an element. The comparator gets slot addresses,
    // qsort-style.
    for (uint32_t j = i; j > 0 && cmp(&s[j - 1], &s[j]) == 1; --j) std::swap(s[j - 1], s[j]);
  }
}

void objectArrayMergeSort(ccArray* arr, size_t width, ccArraySlotComparator cmp) {
  assert(width == sizeof(Object*));
  (void)width;
  // A left element goes first unless it ranks after the right one, so equal elements keep their
  // order.
  bottomUpMerge(arr->elements, arr->count, [cmp](Object* left, Object* right) { return cmp(&left, &right) <= 0; });
}

uint32_t objectArrayRandomIndex(uint32_t count, long randomValue) {
  // The value is scaled by 2^-31 and then by count, and the clamp catches rounding up: 2^31 - 1
  // becomes 1.0f, so count 10 gives 10, which is cut to 9. count must be nonzero.
  const float r = static_cast<float>(randomValue) * 0x1p-31f;
  const auto index = static_cast<uint32_t>(static_cast<float>(count) * r);
  return std::min(index, count - 1);
}

int objectArraySelectorCompare(Object* a, Object* b, void* selector) {
  return (*static_cast<const SelCompare*>(selector))(a, b);
}

// ---- CCArray ---------------------------------------------------------------

void registerEngineCoreClasses() {
  static std::once_flag once;
  // call_once registers CCArray only once, however many threads or calls arrive.
  std::call_once(once, [] { ClassRegistry::add<CCArray>(); });
}

CCArray* CCArray::array() { return createAutoreleased<CCArray>(); }

CCArray* CCArray::arrayWithCapacity(uint32_t capacity) {
  return createAutoreleased<CCArray>([&](CCArray* a) { return a->initWithCapacity(capacity); });
}

CCArray* CCArray::arrayWithArray(const CCArray* other) {
  return createAutoreleased<CCArray>([&](CCArray* a) { return a->initWithArray(other); });
}

CCArray* CCArray::arrayWithFoundationArray(const Array* other) {
  return createAutoreleased<CCArray>([&](CCArray* a) { return a->initWithFoundationArray(other); });
}

CCArray::~CCArray() { objectArrayFree(data_); }

bool CCArray::init() { return initWithCapacity(2); }

bool CCArray::initWithCapacity(uint32_t capacity) {
  if (!Object::init()) return false;
  // Sent again to a live array, init starts from an empty record.
  objectArrayFree(data_);
  // objectArrayFree ignores a null record and releases a live one's elements first.
  data_ = objectArrayCreate(capacity);
  return true;
}

bool CCArray::initWithArray(const CCArray* other) {
  // A null source gives an empty one-slot array, and addObjectsFromArray ignores null.
  if (!initWithCapacity(other ? other->count() : 0)) return false;
  addObjectsFromArray(other);
  return true;
}

bool CCArray::initWithFoundationArray(const Array* other) {
  if (!initWithCapacity(other ? static_cast<uint32_t>(other->count()) : 0)) return false;
  addObjectsFromFoundationArray(other);
  return true;
}

void CCArray::encodeWithCoder(Coder& coder) const { coder.encodeObject(foundationArray(), "nsarray"); }

bool CCArray::initWithCoder(Coder& coder) {
  // A missing or damaged entry reads as an empty array, as a nil array would.
  return initWithFoundationArray(coder.decodeObjectOfClass<Array>("nsarray"));
}

Object* CCArray::lastObject() const { return data_->count ? data_->elements[data_->count - 1] : nullptr; }

Object* CCArray::randomObject() const {
  if (data_->count == 0) return nullptr;
  return data_->elements[objectArrayRandomIndex(data_->count, engineRandom())];
}

Array* CCArray::foundationArray() const {
  Array* out = Array::arrayWithCapacity(data_->count);
  for (Object* o : *this) out->addObject(o);
  return out;
}

bool CCArray::isEqualToArray(const CCArray* other) const {
  // The receiver's elements are compared; an other array too short to hold
  // them all (or none at all) is not equal.
  if (!other || other->count() < data_->count) return false;
  for (uint32_t i = 0; i < data_->count; ++i) {
    if (!data_->elements[i]->isEqual(other->objectAtIndex(i))) return false;
  }
  return true;
}

void CCArray::addObjectsFromArray(const CCArray* other) {
  if (other) objectArrayAppendArrayWithResize(data_, other->data_);
}

void CCArray::addObjectsFromFoundationArray(const Array* other) {
  if (!other) return;
  // Room is made once, so the appends after it need no check.
  objectArrayEnsureExtraCapacity(data_, static_cast<uint32_t>(other->count()));
  for (const Ref<Object>& o : *other) objectArrayAppendObject(data_, o.get());
}

void CCArray::removeObjectsInArray(const CCArray* other) {
  if (other) objectArrayRemoveArray(data_, other->data_);
}

void CCArray::addObject(Object* obj) {
  if (CB_CONTRACT(obj, "CCArray::addObject: nil")) objectArrayAppendObjectWithResize(data_, obj);
}

void CCArray::insertObject(Object* obj, uint32_t index) {
  // An index equal to count appends at the end.
  if (!CB_CONTRACT(obj, "CCArray::insertObject: nil") ||
      !CB_CONTRACT(index <= data_->count, "CCArray::insertObject: index past the end")) {
    return;
  }
  objectArrayInsertObjectAtIndex(data_, obj, index);
}

void CCArray::removeObjectAtIndex(uint32_t index) {
  if (CB_CONTRACT(index < data_->count, "CCArray::removeObjectAtIndex: index past the end")) {
    objectArrayRemoveObjectAtIndex(data_, index);
  }
}

void CCArray::fastRemoveObjectAtIndex(uint32_t index) {
  if (CB_CONTRACT(index < data_->count, "CCArray::fastRemoveObjectAtIndex: index past the end")) {
    objectArrayFastRemoveObjectAtIndex(data_, index);
  }
}

void CCArray::removeLastObject() {
  if (CB_CONTRACT(data_->count > 0, "CCArray::removeLastObject: empty array")) {
    objectArrayRemoveObjectAtIndex(data_, data_->count - 1);
  }
}

void CCArray::exchangeObject(Object* a, Object* b) {
  // Each object is found by its first occurrence. If either is absent nothing changes.
  uint32_t i = indexOfObject(a);
  if (i == kCCArrayNotFound) return;
  uint32_t j = indexOfObject(b);
  if (j == kCCArrayNotFound) return;
  objectArraySwapObjectsAtIndexes(data_, i, j);
}

void CCArray::replaceObjectAtIndex(uint32_t index, Object* obj) {
  if (!CB_CONTRACT(obj, "CCArray::replaceObjectAtIndex: nil") ||
      !CB_CONTRACT(index < data_->count, "CCArray::replaceObjectAtIndex: index past the end")) {
    return;
  }
  // Insert first so that replacing an element by itself never frees it.
  objectArrayInsertObjectAtIndex(data_, obj, index);
  // Replacing slot 1 of [A, B, C] with B inserts to [A, B, B, C], with B retained twice, then
  // removes slot 2, leaving B's earlier retain.
  objectArrayRemoveObjectAtIndex(data_, index + 1);
}

void CCArray::reverseObjects() {
  if (data_->count < 2) return;
  // Half the count, rounded down: 5 elements give swaps (0, 4) and (1, 3), and the middle one
  // stays put.
  const auto half = static_cast<uint32_t>(static_cast<float>(data_->count) * 0.5f);
  for (uint32_t i = 0; i < half; ++i) objectArraySwapObjectsAtIndexes(data_, i, data_->count - 1 - i);
}

void CCArray::qsortUsingCFuncComparator(ccArraySlotComparator cmp) {
  // qsort passes the comparator pointers to the slots, not the objects.
  std::qsort(data_->elements, data_->count, sizeof(Object*), cmp);
}

void CCArray::insertionSort(SelCompare sel) {
  Object** s = data_->elements;
  for (uint32_t i = 1; i < data_->count; ++i) {
    Object* moving = s[i];
    for (int64_t j = int64_t(i) - 1; j >= 0 && sel(s[j], moving) == 1; --j) std::swap(s[j], s[j + 1]);
  }
}

void CCArray::sortUsingSelector(SelCompare sel) { sortUsingFunction(objectArraySelectorCompare, &sel); }

// A left element goes first only when f returns exactly 1 for (right, left); otherwise, ties
// included, the right element is taken.
void CCArray::sortUsingFunction(SortFunction f, void* context) {
  // The merge only permutes the slots, so every element keeps the array's
  // retain throughout and none can be freed by a comparison.
  bottomUpMerge(data_->elements, data_->count,
                [&](Object* left, Object* right) { return f(right, left, context) == 1; });
}

Object* CCArray::copy() const {
  // Returned owned (+1) by detaching the Ref, or nullptr if initialisation fails.
  Ref<CCArray> c = adopt(new CCArray());
  if (!c->initWithArray(this)) return nullptr;
  return c.detach();
}

std::string CCArray::description() const {
  char head[96];
  // snprintf truncates a long class name to fit the 96-byte head.
  std::snprintf(head, sizeof head, "<%s = %p> = ( ", className(), static_cast<const void*>(this));
  std::string out = head;
  for (Object* o : *this) {
    out += o->description();
    out += ", ";
  }
  out += ")";
  return out;
}

}  // namespace cb
