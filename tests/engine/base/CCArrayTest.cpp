/*
 * Unit tests that pin down the observable behaviour of CCArray: capacity growth, removal order,
 * retain balance, pointer-identity lookup, out-of-contract calls, random index range, sort tie
 * order, copying, description, archiving, and self-removal during a per-element call. The fixture
 * creates eight Items named a to h and keeps one reference to each, so every test measures retain
 * counts against a baseline of one. TearDown drops those references, drains the current
 * autorelease pool, and then expects no Item to remain alive, so an element retained too often
 * fails the test. FakeCoder keeps only encoded objects by key, which is enough to inspect and
 * replay an archive.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/CCArray.h"
#include "platform/foundation/Coder.h"
#include "platform/foundation/Collections.h"

using namespace cb;

namespace {

// An element that counts live instances and carries a sort key.
struct Item : Object {
  CB_OBJECT(Item)
 public:
  // Incremented by each constructor and decremented by each destructor; TearDown requires it to be
  // back at zero.
  static int alive;
  explicit Item(int k = 0, std::string n = "") : key(k), name(std::move(n)) { ++alive; }
  ~Item() override { --alive; }
  int key;
  std::string name;
  CCArray* owner = nullptr;  // for removal during a call

  // Three-way compare on key, so key 5 against key 1 answers 1, and equal keys answer 0.
  int compareKey(Object* other) {
    int o = static_cast<Item*>(other)->key;
    return key > o ? 1 : (key < o ? -1 : 0);
  }
  // Answers 2 for "after", which only exactly-1 sorts must ignore.
  int compareKeyLoosely(Object* other) { return key > static_cast<Item*>(other)->key ? 2 : 0; }
  // Assigning name after the removal touches this, so the test reveals whether the element was
  // freed while its own call was still running.
  void leaveOwner() {
    if (owner) owner->removeObject(this);
    // Still alive here: the caller holds a reference for the call.
    name = "left";
  }
  std::string description() const override { return name; }
};
int Item::alive = 0;

// A fixture of named items a, b, c, ... that outlives each test's arrays.
class CCArrayTest : public testing::Test {
 protected:
  void SetUp() override {
    // Item i gets key i and the name 'a'+i, so items[0] is "a" with key 0 and items[7] is "h" with
    // key 7.
    for (int i = 0; i < 8; ++i) items.push_back(adopt(new Item(i, std::string(1, char('a' + i)))));
  }
  void TearDown() override {
    // The fixture references are dropped before the drain, so the pool's release of the arrays is
    // what frees the last Items.
    items.clear();
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Item::alive, 0);
  }

 public:
  // Valid only for 'a' to 'h', the eight items created in SetUp.
  Item* at(char name) { return items[name - 'a'].get(); }
  // Each add retains, so a letter that appears twice in names gives that item two retains from
  // this array.
  CCArray* make(const std::string& names) {
    CCArray* arr = CCArray::array();
    for (char n : names) arr->addObject(at(n));
    return arr;
  }
  // Concatenates element names in order, so both reordering and duplicates show up in the result.
  static std::string names(const CCArray* arr) {
    std::string out;
    for (Object* o : *arr) out += static_cast<Item*>(o)->name;
    return out;
  }
  std::vector<Ref<Item>> items;
};

// A coder that keeps encoded objects by key, enough to see what an archive holds.
class FakeCoder : public Coder {
 public:
  // The Ref keeps the encoded object alive for the coder's lifetime, so a later decode can return
  // it.
  void encodeObject(const Object* obj, std::string_view key) override {
    objects[std::string(key)] = const_cast<Object*>(obj);
  }
  // Scalars are dropped and scalar decodes answer zero values; only objects round-trip through
  // this coder.
  void encodeBool(bool, std::string_view) override {}
  void encodeInt32(int32_t, std::string_view) override {}
  void encodeInt64(int64_t, std::string_view) override {}
  void encodeFloat(float, std::string_view) override {}
  void encodeDouble(double, std::string_view) override {}
  void encodeBytes(const void*, size_t, std::string_view) override {}
  bool containsValueForKey(std::string_view key) const override { return objects.count(std::string(key)) > 0; }
  // An absent key decodes to nullptr, which the empty-coder case at the end of the archive test
  // relies on.
  Object* decodeObjectForKey(std::string_view key) override {
    auto it = objects.find(std::string(key));
    return it == objects.end() ? nullptr : it->second.get();
  }
  bool decodeBoolForKey(std::string_view) override { return false; }
  int32_t decodeInt32ForKey(std::string_view) override { return 0; }
  int64_t decodeInt64ForKey(std::string_view) override { return 0; }
  float decodeFloatForKey(std::string_view) override { return 0; }
  double decodeDoubleForKey(std::string_view) override { return 0; }
  std::string decodeBytesForKey(std::string_view) override { return {}; }

  std::map<std::string, Ref<Object>> objects;
};

}  // namespace

TEST_F(CCArrayTest, CapacityDoublesAndShrinksOnlyOnRequest) {
  CCArray* a = CCArray::array();
  // A new array starts with capacity 2, and the third add doubles it to 4.
  EXPECT_EQ(a->capacity(), 2u);
  a->addObject(at('a'));
  a->addObject(at('b'));
  a->addObject(at('c'));
  EXPECT_EQ(a->capacity(), 4u);
  a->removeAllObjects();
  EXPECT_EQ(a->capacity(), 4u) << "removals never shrink";

  // A requested capacity of 0 still gives 1; adding seven elements doubles it 1, 2, 4, 8.
  CCArray* b = CCArray::arrayWithCapacity(0);
  EXPECT_EQ(b->capacity(), 1u);
  b->addObjectsFromArray(make("abcdefg"));
  EXPECT_EQ(b->capacity(), 8u);
  EXPECT_EQ(names(b), "abcdefg");
  b->removeAllObjects();
  // Shrinking an empty array leaves capacity 1, not 0, and a second call changes nothing.
  b->reduceMemoryFootprint();
  EXPECT_EQ(b->capacity(), 1u);
  b->reduceMemoryFootprint();
  EXPECT_EQ(b->capacity(), 1u);

  // Appending an array to itself doubles its content once.
  CCArray* c = make("ab");
  c->addObjectsFromArray(c);
  EXPECT_EQ(names(c), "abab");
}

TEST_F(CCArrayTest, RemovalsKeepOrCloseHolesAndBalanceRetains) {
  struct Case {
    const char* start;
    void (*op)(CCArrayTest&, CCArray*);
    const char* expected;
  };
  // Fast removal moves the last element into the hole ("abc" becomes "cb"), while plain removal
  // shifts ("bc"). removeObject drops only the first match ("abab" becomes "bab"),
  // removeObjectsInArray drops every match, and an absent partner leaves exchangeObject a no-op.
  const Case cases[] = {
      {"abc", [](CCArrayTest&, CCArray* a) { a->fastRemoveObjectAtIndex(0); }, "cb"},
      {"abc", [](CCArrayTest&, CCArray* a) { a->removeObjectAtIndex(0); }, "bc"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->fastRemoveObject(t.at('a')); }, "cb"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->removeObject(t.at('d')); }, "abc"},
      {"abab", [](CCArrayTest& t, CCArray* a) { a->removeObject(t.at('a')); }, "bab"},
      {"abac",
       [](CCArrayTest& t, CCArray* a) {
         // The inner pool releases the temporary "aa" array and its two retains on a before the
         // retain counts are checked.
         AutoreleasePool inner;
         a->removeObjectsInArray(t.make("aa"));
       },
       "bc"},
      {"abc", [](CCArrayTest&, CCArray* a) { a->removeLastObject(); }, "ab"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->exchangeObject(t.at('a'), t.at('c')); }, "cba"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->exchangeObject(t.at('a'), t.at('h')); }, "abc"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->insertObject(t.at('d'), 1); }, "adbc"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->insertObject(t.at('d'), 3); }, "abcd"},
      {"abc", [](CCArrayTest& t, CCArray* a) { a->replaceObjectAtIndex(1, t.at('d')); }, "adc"},
      {"abcde", [](CCArrayTest&, CCArray* a) { a->reverseObjects(); }, "edcba"},
      {"abcd", [](CCArrayTest&, CCArray* a) { a->reverseObjects(); }, "dcba"},
      {"a", [](CCArrayTest&, CCArray* a) { a->reverseObjects(); }, "a"},
  };
  for (const Case& c : cases) {
    // A pool per case releases each case's arrays before the next case counts retains.
    AutoreleasePool pool;
    CCArray* arr = make(c.start);
    c.op(*this, arr);
    EXPECT_EQ(names(arr), c.expected) << "from " << c.start;
    // Every element still held carries exactly one retain from this array.
    for (auto& item : items) {
      uint32_t held = 0;
      for (Object* o : *arr) held += (o == item.get());
      // For example, after "abab" loses one a, a is held once, so its expected count is 1 + 1 = 2.
      EXPECT_EQ(item->retainCount(), 1u + held) << c.start << " -> " << item->name;
    }
  }
}

TEST_F(CCArrayTest, ReplacingAnElementWithItselfKeepsItAlive) {
  CCArray* arr = make("ab");
  // detach hands the single reference to this raw pointer; after the add and release, the array's
  // retain is the only one left.
  Item* lone = adopt(new Item(99, "z")).detach();
  arr->addObject(lone);
  lone->release();  // the array now holds the only reference
  // Replacing a slot with its own occupant must not drop the last reference first; the test
  // expects the element to survive with count 1.
  arr->replaceObjectAtIndex(2, lone);
  EXPECT_EQ(arr->objectAtIndex(2), lone);
  EXPECT_EQ(lone->retainCount(), 1u);
  EXPECT_EQ(names(arr), "abz");
}

TEST_F(CCArrayTest, LookupsUsePointerIdentity) {
  CCArray* arr = CCArray::array();
  EXPECT_EQ(arr->lastObject(), nullptr);
  EXPECT_EQ(arr->randomObject(), nullptr);
  // An empty array answers nullptr for both lookups and kCCArrayNotFound for the index.
  EXPECT_EQ(arr->indexOfObject(at('a')), kCCArrayNotFound);

  String* hello = String::string("hello");
  arr->addObject(hello);
  // Each String::string call makes a distinct object, so equal text does not count as containment.
  EXPECT_FALSE(arr->containsObject(String::string("hello"))) << "equal but not the same object";
  EXPECT_EQ(arr->indexOfObject(hello), 0u);

  // Only the receiver's count is compared.
  CCArray* one = make("a");
  // Only "a" is compared against the first slot of "ab", so they match; an empty receiver compares
  // nothing and is equal to anything.
  EXPECT_TRUE(one->isEqualToArray(make("ab")));
  EXPECT_FALSE(make("ab")->isEqualToArray(make("ac")));
  EXPECT_TRUE(CCArray::array()->isEqualToArray(make("a")));
  // An other array too short to compare against, or none, is not equal.
  EXPECT_FALSE(make("ab")->isEqualToArray(make("a")));
  EXPECT_FALSE(make("a")->isEqualToArray(CCArray::array()));
  EXPECT_FALSE(make("a")->isEqualToArray(nullptr));
  // Two empty arrays are equal.
  EXPECT_TRUE(CCArray::array()->isEqualToArray(CCArray::array()));
}

// The engine's array and the foundation's keep one contract for calls outside
// it: a debug build stops at the call, a release build leaves the array as it
// was. Neither writes or reads outside its elements.
TEST_F(CCArrayTest, BothArraysStopOrIgnoreCallsOutsideTheirContract) {
  // gtest's threadsafe style re-executes the test binary for each death test instead of forking
  // the current process.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  const struct {
    const char* what;
    std::function<void(CCArray*)> engine;
    std::function<void(Array*)> foundation;
  } rows[] = {
      {"adding nil", [](CCArray* a) { a->addObject(nullptr); }, [](Array* a) { a->addObject(nullptr); }},
      {"inserting nil", [](CCArray* a) { a->insertObject(nullptr, 0); }, [](Array* a) { a->insertObject(nullptr, 0); }},
      {"inserting past the end", [this](CCArray* a) { a->insertObject(at('c'), 3); },
       [this](Array* a) { a->insertObject(at('c'), 3); }},
      {"replacing past the end", [this](CCArray* a) { a->replaceObjectAtIndex(2, at('c')); },
       [this](Array* a) { a->replaceObjectAtIndex(2, at('c')); }},
      {"replacing by nil", [](CCArray* a) { a->replaceObjectAtIndex(0, nullptr); },
       [](Array* a) { a->replaceObjectAtIndex(0, nullptr); }},
      {"removing past the end", [](CCArray* a) { a->removeObjectAtIndex(2); }, [](Array* a) { a->removeObjectAtIndex(2); }},
      {"removing the last of none", [](CCArray* a) { a->removeAllObjects(), a->removeLastObject(); },
       [](Array* a) { a->removeAllObjects(), a->removeLastObject(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    CCArray* engine = make("ab");
    Array* foundation = Array::arrayWithObjects({at('a'), at('b')});
    // In debug builds the call must die with a message containing the given text; in release
    // builds it must simply return.
    EXPECT_DEBUG_DEATH(r.engine(engine), "CCArray::");
    EXPECT_DEBUG_DEATH(r.foundation(foundation), "Array::");
    EXPECT_EQ(names(engine), "ab");
    EXPECT_EQ(foundation->count(), 2u);
  }
}

TEST(CCArrayRandom, IndexStaysInsideTheArrayForTheLargestRandomValue) {
  // The largest value a 31-bit random source yields, used to show that the index never reaches
  // count.
  const long kLargest = 0x7FFFFFFF;
  struct Case {
    uint32_t count;
    long value;
    uint32_t expected;
  } cases[] = {
      {1, kLargest, 0}, {3, kLargest, 2}, {1000, kLargest, 999}, {1u << 24, kLargest, (1u << 24) - 1},
      {4, 0, 0},        {4, 1L << 30, 2},
  };
  // For example, count 4 with value 1<<30 (half the range) maps to index 2, and count 1<<24 with
  // kLargest maps to (1<<24)-1.
  for (const Case& c : cases) {
    EXPECT_EQ(objectArrayRandomIndex(c.count, c.value), c.expected) << c.count << " " << c.value;
  }
}

TEST_F(CCArrayTest, RandomObjectComesFromTheArray) {
  CCArray* arr = make("abc");
  // Each of 50 draws must return an element of the array.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(arr->containsObject(arr->randomObject()));
}

TEST_F(CCArrayTest, SortsOrderByTheirOwnTieRules) {
  // Keys: two items share key 5 so the tie rules show.
  at('a')->key = 5;
  at('b')->key = 1;
  at('c')->key = 5;
  at('d')->key = 3;
  at('e')->key = 0;
  // Slot comparators receive pointers to array slots, not the Items, so each argument is
  // dereferenced once before reading key.
  auto bySlotKey = [](const void* x, const void* y) {
    int a = (*static_cast<Item* const*>(x))->key, b = (*static_cast<Item* const*>(y))->key;
    return a > b ? 1 : (a < b ? -1 : 0);
  };
  struct Case {
    const char* what;
    void (*sort)(CCArray*);
    const char* expected;
  };
  // Unary + turns the captureless lambda into a plain function pointer; making it static lets the
  // captureless case lambdas use it.
  static int (*cmp)(const void*, const void*) = +bySlotKey;
  // The expected strings differ only in the order of the tied a and c: "ca" for the selector merge
  // sort and "ac" for the others.
  const Case cases[] = {
      // Equal elements: the later one is placed first by the object merge sort.
      {"sortUsingSelector", [](CCArray* a) { a->sortUsingSelector(CB_SEL(Item, compareKey)); }, "ebdca"},
      {"mergesortL", [](CCArray* a) { a->mergesortLUsingCFuncComparator(cmp); }, "ebdac"},
      {"insertionSortUsingCFunc", [](CCArray* a) { a->insertionSortUsingCFuncComparator(cmp); }, "ebdac"},
      {"insertionSort", [](CCArray* a) { a->insertionSort(CB_SEL(Item, compareKey)); }, "ebdac"},
      // A comparator answering 2 for "after" never moves anything.
      {"insertionSort loose", [](CCArray* a) { a->insertionSort(CB_SEL(Item, compareKeyLoosely)); }, "abcde"},
  };
  for (const Case& c : cases) {
    CCArray* arr = make("abcde");
    c.sort(arr);
    EXPECT_EQ(names(arr), c.expected) << c.what;
  }
  // qsort promises no tie order: only the keys are checked.
  CCArray* q = make("abcde");
  q->qsortUsingCFuncComparator(cmp);
  std::string keys;
  for (Object* o : *q) keys += std::to_string(static_cast<Item*>(o)->key);
  // Only the ascending key sequence is checked: 0, 1, 3, 5, 5.
  EXPECT_EQ(keys, "01355");
}

TEST_F(CCArrayTest, MergeSortsHandleEveryLength) {
  auto byKey = [](const void* x, const void* y) {
    int a = (*static_cast<Item* const*>(x))->key, b = (*static_cast<Item* const*>(y))->key;
    return a > b ? 1 : (a < b ? -1 : 0);
  };
  // Lengths 0 to 8 cover empty, single, odd and even inputs; keys (i*5+3)%7 run 3, 1, 6, 4, 2, 0,
  // 5, 3, so n = 8 includes a tie.
  for (uint32_t n = 0; n <= 8; ++n) {
    AutoreleasePool pool;
    CCArray* viaSlots = CCArray::array();
    CCArray* viaObjects = CCArray::array();
    for (uint32_t i = 0; i < n; ++i) {
      items[i]->key = int((i * 5 + 3) % 7);
      viaSlots->addObject(items[i]);
      viaObjects->addObject(items[i]);
    }
    viaSlots->mergesortLUsingCFuncComparator(+byKey);
    viaObjects->sortUsingSelector(CB_SEL(Item, compareKey));
    for (uint32_t i = 1; i < n; ++i) {
      EXPECT_LE(static_cast<Item*>(viaSlots->objectAtIndex(i - 1))->key,
                static_cast<Item*>(viaSlots->objectAtIndex(i))->key) << n;
      EXPECT_LE(static_cast<Item*>(viaObjects->objectAtIndex(i - 1))->key,
                static_cast<Item*>(viaObjects->objectAtIndex(i))->key) << n;
    }
    // The expected count of 3 is the fixture's reference plus one from each array, so neither sort
    // may leak or drop retains.
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(items[i]->retainCount(), 3u);
  }
}

TEST_F(CCArrayTest, IterationCopyAndDescription) {
  CCArray* arr = make("cab");
  std::string seen;
  for (Object* o : *arr) seen += static_cast<Item*>(o)->name;
  EXPECT_EQ(seen, "cab");

  // copy hands back a reference the Ref adopts; the elements are shared, not duplicated.
  Ref<CCArray> copy = adopt(static_cast<CCArray*>(arr->copy()));
  EXPECT_NE(copy.get(), arr);
  EXPECT_EQ(names(copy), "cab");
  EXPECT_EQ(at('c')->retainCount(), 3u) << "the copy shares the elements";

  char head[64];
  // The expected form is this header followed by each element's description and ", ", then ")".
  std::snprintf(head, sizeof head, "<CCArray = %p> = ( ", static_cast<void*>(arr));
  EXPECT_EQ(arr->description(), std::string(head) + "c, a, b, )");
}

TEST_F(CCArrayTest, ArchivesAsAFoundationArray) {
  CCArray* arr = make("abc");
  FakeCoder coder;
  arr->encodeWithCoder(coder);
  // The archive stores a foundation Array under "nsarray", holding the same elements in the same
  // order.
  Array* stored = dynamic_cast<Array*>(coder.objects["nsarray"].get());
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->count(), 3u);
  EXPECT_EQ(stored->objectAtIndex(2), at('c'));

  Ref<CCArray> back = adopt(new CCArray());
  ASSERT_TRUE(back->initWithCoder(coder));
  EXPECT_EQ(names(back), "abc");

  // Archives name the class: it can be made again by that name.
  registerEngineCoreClasses();
  ClassRegistry::Factory make = ClassRegistry::find("CCArray");
  ASSERT_NE(make, nullptr);
  Ref<Object> byName = adopt(make());
  ASSERT_TRUE(byName->initWithCoder(coder));
  EXPECT_EQ(names(static_cast<CCArray*>(byName.get())), "abc");

  // With the key absent, initWithCoder still succeeds and produces an empty array.
  FakeCoder empty;
  Ref<CCArray> none = adopt(new CCArray());
  ASSERT_TRUE(none->initWithCoder(empty));
  EXPECT_EQ(none->count(), 0u);
}

TEST_F(CCArrayTest, ElementsLeavingDuringTheirCallStayAliveAndNoneIsSkipped) {
  CCArray* arr = CCArray::array();
  for (int i = 0; i < 3; ++i) {
    // After the add and release, the array holds each element's only reference, so a removal would
    // free it unless it is held elsewhere during the call.
    Item* it = adopt(new Item(i, "t")).detach();
    // Only the first element has an owner, so only it removes itself.
    it->owner = (i == 0) ? arr : nullptr;
    arr->addObject(it);
    it->release();
  }
  // The first element removes itself; ASan would catch a use after free.
  arr->makeObjectsPerformSelector(CB_SEL(Item, leaveOwner));
  EXPECT_EQ(arr->count(), 2u);
  // The index moves on after the removal, so the element that slid into slot 0 is passed over.
  EXPECT_EQ(static_cast<Item*>(arr->objectAtIndex(0))->name, "t");
  // Slot 1 now holds the third element, which was called, found no owner, and renamed itself.
  EXPECT_EQ(static_cast<Item*>(arr->objectAtIndex(1))->name, "left");
}
