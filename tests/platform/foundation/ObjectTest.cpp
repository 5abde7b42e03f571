#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/foundation/Collections.h"
#include "platform/foundation/Object.h"

using namespace cb;

namespace {

// Counts destructions so tests can see exactly when an object goes away.
struct Tracked : Object {
  CB_OBJECT(Tracked)
 public:
  static int alive;
  Tracked() { ++alive; }
  ~Tracked() override { --alive; }
  int value = 0;
  int calls = 0;
  void poke() { ++calls; }
  void add(int n) { value += n; }
  int compareTo(Object* o) { return value > static_cast<Tracked*>(o)->value ? 1 : 0; }
};
int Tracked::alive = 0;

struct Derived : Tracked {
  void poke2() { calls += 2; }
};

}  // namespace

TEST(Object, RetainReleaseAndRefOwnership) {
  {
    Ref<Tracked> a = adopt(new Tracked());
    EXPECT_EQ(a->retainCount(), 1u);
    Ref<Tracked> b = a;
    EXPECT_EQ(a->retainCount(), 2u);
    Ref<Object> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(a->retainCount(), 2u);
    c = nullptr;
    EXPECT_EQ(a->retainCount(), 1u);
    Tracked* raw = a.detach();
    EXPECT_EQ(Tracked::alive, 1);
    raw->release();
  }
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(Object, SelfAssignmentKeepsObjectAlive) {
  Ref<Tracked> a = adopt(new Tracked());
  Ref<Tracked>& alias = a;
  a = alias;
  EXPECT_EQ(a->retainCount(), 1u);
  a = a.get();
  EXPECT_EQ(a->retainCount(), 1u);
}

TEST(Object, AutoreleasePoolsNestAndDrainInOrder) {
  Tracked* outer;
  {
    AutoreleasePool p1;
    outer = createAutoreleased<Tracked>();
    {
      AutoreleasePool p2;
      createAutoreleased<Tracked>();
      createAutoreleased<Tracked>();
      EXPECT_EQ(p2.pendingCount(), 2u);
      EXPECT_EQ(Tracked::alive, 3);
    }
    EXPECT_EQ(Tracked::alive, 1);
    EXPECT_EQ(outer->retainCount(), 1u);
  }
  EXPECT_EQ(Tracked::alive, 0);
}

namespace {

// Hands what it holds to the pool while it is being released.
struct Chain : Object {
  CB_OBJECT(Chain)
 public:
  Ref<Object> next;
  ~Chain() override {
    if (next) next.detach()->autorelease();
  }
};

}  // namespace

TEST(Object, DrainReleasesObjectsAutoreleasedWhileDraining) {
  AutoreleasePool pool;
  auto* head = createAutoreleased<Chain>();
  head->next = createAutoreleased<Tracked>();
  pool.drain();
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(pool.pendingCount(), 0u);
}

TEST(Object, FailedInitReturnsNullAndFreesTheObject) {
  Tracked* t = createAutoreleased<Tracked>([](Tracked*) { return false; });
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(Object, ThreadWithoutPoolDoesNotLeak) {
  std::thread([] { createAutoreleased<Tracked>(); }).join();
  EXPECT_EQ(Tracked::alive, 0);
}

// A long-lived thread with no pool of its own still gets its objects back at
// each of its drains, before and after it opens pools.
TEST(Object, ThreadWithoutPoolDrainsAtItsOwnDrains) {
  std::thread([] {
    for (int frame = 0; frame < 3; ++frame) {
      createAutoreleased<Tracked>();
      createAutoreleased<Tracked>();
      EXPECT_EQ(AutoreleasePool::pendingWithoutPool(), 2u);
      EXPECT_EQ(Tracked::alive, 2);
      AutoreleasePool::drainCurrent();
      EXPECT_EQ(Tracked::alive, 0);
    }
    Tracked* early = createAutoreleased<Tracked>();
    {
      AutoreleasePool pool;
      createAutoreleased<Tracked>();
      EXPECT_EQ(pool.pendingCount(), 1u);
      AutoreleasePool::drainCurrent();  // the pool's own objects only
      EXPECT_EQ(Tracked::alive, 1);
      EXPECT_EQ(early->retainCount(), 1u);
    }
    EXPECT_EQ(AutoreleasePool::pendingWithoutPool(), 1u);
    AutoreleasePool::drainCurrent();
    EXPECT_EQ(Tracked::alive, 0);
  }).join();
}

namespace {

// Looks at a weak reference to itself while it is being destroyed.
struct WeakWatcher : Object {
  CB_OBJECT(WeakWatcher)
 public:
  WeakRef<WeakWatcher> self{this};
  bool* sawNull = nullptr;
  ~WeakWatcher() override { *sawNull = self.get() == nullptr && !self.lock(); }
};

}  // namespace

// A weak reference follows the object without owning it, through copies,
// moves and conversions, and every copy reads null once the object is gone.
TEST(WeakRef, ReadsNullOnceTheObjectIsGone) {
  Ref<Derived> strong = adopt(new Derived());
  WeakRef<Derived> weak = strong.get();
  WeakRef<Tracked> base = weak;
  WeakRef<Tracked> moved = WeakRef<Tracked>(weak);
  WeakRef<Derived> assigned;
  assigned = weak;
  WeakRef<Derived> fromRef;
  fromRef = strong;
  EXPECT_EQ(fromRef.get(), strong.get());
  EXPECT_EQ(strong->retainCount(), 1u);
  EXPECT_EQ(weak.get(), strong.get());
  EXPECT_EQ(base.get(), strong.get());
  EXPECT_EQ(moved.get(), strong.get());
  {
    Ref<Tracked> locked = base.lock();
    EXPECT_EQ(locked.get(), strong.get());
    EXPECT_EQ(strong->retainCount(), 2u);
    strong = nullptr;
    EXPECT_EQ(Tracked::alive, 1);  // the locked reference keeps it
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_EQ(Tracked::alive, 0);
  for (const WeakRef<Tracked>* w : {&base, &moved}) {
    EXPECT_EQ(w->get(), nullptr);
    EXPECT_FALSE(w->lock());
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(assigned.expired());
  EXPECT_TRUE(fromRef.expired());
  EXPECT_TRUE(WeakRef<Tracked>().expired());
}

// The object's own destructor already sees its weak references read null, so
// a callback it triggers while going away cannot come back into it.
TEST(WeakRef, ReadsNullWhileTheObjectIsBeingDestroyed) {
  bool sawNull = false;
  auto* w = new WeakWatcher();
  w->sawNull = &sawNull;
  w->release();
  EXPECT_TRUE(sawNull);
}

namespace {

// A delegate protocol that is no Object, implemented by an Object and by a
// plain struct.
struct Pinged {
  virtual ~Pinged() = default;
  virtual void ping() = 0;
};
struct PingedTracked : Tracked, Pinged {
  void ping() override { ++calls; }
};
struct PingedPlain : Pinged {
  void ping() override {}
};

}  // namespace

// A weak reference to an interface follows the Object behind it, whatever
// the interface's place in the object's layout.
TEST(WeakRef, FollowsTheObjectBehindAnInterface) {
  Ref<PingedTracked> strong = adopt(new PingedTracked());
  WeakRef<Pinged> weak = strong.get();
  WeakRef<Pinged> copied = WeakRef<PingedTracked>(strong.get());
  Pinged* expected = strong.get();
  EXPECT_EQ(weak.get(), expected);
  EXPECT_EQ(copied.get(), expected);
  weak.get()->ping();
  EXPECT_EQ(strong->calls, 1);
  EXPECT_EQ(strong->retainCount(), 1u);
  strong = nullptr;
  EXPECT_EQ(Tracked::alive, 0);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_TRUE(copied.expired());
  EXPECT_TRUE(weak.refersTo(expected));
}

// An implementer that is no Object cannot tell when it goes: refused.
TEST(WeakRefDeathTest, RefusesAnInterfaceWhoseImplementerIsNoObject) {
  PingedPlain plain;
  EXPECT_DEATH(WeakRef<Pinged>{&plain}, "implementer is not an Object");
}

// Threads locking while another releases the last strong reference either get
// a live object or null, never a freed one (the sanitizer checks the memory).
TEST(WeakRef, LockRacesTheLastReleaseSafely) {
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    auto* obj = new Tracked();
    WeakRef<Tracked> weak = obj;
    std::atomic<int> started{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < 3; ++t) {
      lockers.emplace_back([weak, &started] {
        started.fetch_add(1);
        while (Ref<Tracked> r = weak.lock()) EXPECT_GE(r->retainCount(), 1u);
      });
    }
    while (started.load() < 3) std::this_thread::yield();
    obj->release();
    for (auto& t : lockers) t.join();
    EXPECT_FALSE(weak.lock());
    ASSERT_EQ(Tracked::alive, 0);
  }
}

TEST(Selector, CallsThroughBaseAndComparesByMember) {
  Ref<Derived> d = adopt(new Derived());
  auto s1 = CB_SEL(Tracked, poke);
  auto s2 = CB_SEL(Derived, poke2);
  auto s3 = CB_SEL(Tracked, poke);
  s1(d.get());
  s2(d.get());
  EXPECT_EQ(d->calls, 3);
  EXPECT_TRUE(s1 == s3);
  EXPECT_FALSE(s1 == SelVoid(s2));
  EXPECT_STREQ(s1.name(), "poke");
  auto withArg = CB_SEL(Tracked, add);
  withArg(d.get(), 5);
  EXPECT_EQ(d->value, 5);
  SelVoid empty;
  EXPECT_FALSE(empty);
}

TEST(ClassRegistry, OnlyRegisteredNamesMakeObjects) {
  ClassRegistry::add<Tracked>();
  auto f = ClassRegistry::find("Tracked");
  ASSERT_NE(f, nullptr);
  Ref<Object> o = adopt(f());
  EXPECT_STREQ(o->className(), "Tracked");
  EXPECT_TRUE(o->isKindOf<Tracked>());
  EXPECT_EQ(ClassRegistry::find("system"), nullptr);
  EXPECT_EQ(ClassRegistry::find(""), nullptr);
  EXPECT_NE(ClassRegistry::find("Dictionary"), nullptr);
}

TEST(Object, DescriptionNamesTheClass) {
  Ref<Tracked> t = adopt(new Tracked());
  EXPECT_EQ(t->description().rfind("<Tracked: 0x", 0), 0u);
}

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
struct Listener : Object {
  std::vector<std::string> seen;
  void onNote(Object* n) { seen.push_back(static_cast<Notification*>(n)->name()); }
};
}  // namespace

TEST(NotificationCenter, FiltersByNameAndSenderAndToleratesRemovalDuringPost) {
  NotificationCenter center;
  Ref<Listener> l = adopt(new Listener());
  Ref<Object> senderA = adopt(new Object()), senderB = adopt(new Object());
  center.addObserver(l.get(), CB_SEL(Listener, onNote), "A", nullptr);
  center.addObserver(l.get(), CB_SEL(Listener, onNote), "", senderB.get());
  int blockCalls = 0;
  uint64_t token = 0;
  token = center.addObserver("A", nullptr, [&](Notification*) {
    ++blockCalls;
    center.removeObserverToken(token);  // removes itself while being called
  });
  center.postNotificationName("A", senderA.get());
  center.postNotificationName("B", senderA.get());
  center.postNotificationName("B", senderB.get());
  center.postNotificationName("A", senderB.get());
  EXPECT_EQ(l->seen, (std::vector<std::string>{"A", "B", "A", "A"}));
  EXPECT_EQ(blockCalls, 1);
  center.removeObserver(l.get());
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(DispatchQueue, RunsTasksInOrderAndSyncWaits) {
  DispatchQueue q("test");
  std::vector<int> order;
  for (int i = 0; i < 100; ++i) q.async([&order, i] { order.push_back(i); });
  q.drain();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  bool nested = false;
  q.sync([&] { q.sync([&] { nested = true; }); });
  EXPECT_TRUE(nested);
  DispatchOnce once;
  int n = 0;
  for (int i = 0; i < 3; ++i) dispatchOnce(once, [&] { ++n; });
  EXPECT_EQ(n, 1);
}
