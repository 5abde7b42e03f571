#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

using namespace cb;

namespace {

// Announces its own end before it stops observing: it must not be called
// (nor revived) by that last notification.
struct Leaver : Object {
  CB_OBJECT(Leaver)
 public:
  std::vector<std::string>* log = nullptr;
  void heard(Object* n) { log->push_back(static_cast<Notification*>(n)->name()); }
  ~Leaver() override {
    NotificationCenter::defaultCenter().postNotificationName("bye", nullptr);
    NotificationCenter::defaultCenter().removeObserver(this);
  }
};

// Leaves the center it observes as it is destroyed, on whatever thread.
struct NotificationListener : Object {
  CB_OBJECT(NotificationListener)
 public:
  NotificationCenter* center = nullptr;
  std::atomic<int>* heardCount = nullptr;
  void heard(Object*) { heardCount->fetch_add(1, std::memory_order_relaxed); }
  ~NotificationListener() override { center->removeObserver(this); }
};

}  // namespace

// One thread posts while another makes observers and lets them go: a post
// must never touch an observer that has already been destroyed.
TEST(NotificationCenter, ObserversDestroyedWhileAnotherThreadPosts) {
  NotificationCenter center;
  std::atomic<int> heard{0};
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    AutoreleasePool pool;
    while (!stop.load()) {
      center.postNotificationName("tick", nullptr);
      pool.drain();
    }
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    Ref<NotificationListener> listener = adopt(new NotificationListener());
    listener->center = &center;
    listener->heardCount = &heard;
    center.addObserver(listener, CB_SEL(NotificationListener, heard), "tick", nullptr);
  }
  stop.store(true);
  poster.join();
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, ObserverBeingDestroyedIsNotCalled) {
  std::vector<std::string> log;
  auto& center = NotificationCenter::defaultCenter();
  size_t before = center.observerCount();
  {
    Ref<Leaver> leaver = adopt(new Leaver());
    leaver->log = &log;
    center.addObserver(leaver, CB_SEL(Leaver, heard), "", nullptr);
    center.postNotificationName("hello", nullptr);
  }
  EXPECT_EQ(log, std::vector<std::string>{"hello"});
  EXPECT_EQ(center.observerCount(), before);
}

TEST(DispatchQueue, SyncWaitsAndRunsInOrderWithAsync) {
  DispatchQueue q("test");
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) q.async([&, i] { order.push_back(i); });
  q.sync([&] {
    order.push_back(5);
    q.sync([&] { order.push_back(6); });  // from its own thread: inline, no deadlock
  });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}
