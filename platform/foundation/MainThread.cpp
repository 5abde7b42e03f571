/*
 * Records which thread is the main one and hands work to it through the main run loop. The main
 * thread's id sits in one atomic that only its first claimant sets. performOnMainThread queues the
 * task, runs it at once when a waiting caller is already on the main thread, or else blocks the
 * caller until the queued task signals a shared completion. The selector variants wrap a message
 * in such a task.
 */
#include "platform/foundation/MainThread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace cb {

namespace {
// Only ever raises a thread's nice value: a thread at 0 goes to 10, one at 15 stays at 15.
constexpr int kBackgroundNice = 10;
}  // namespace

namespace {
std::atomic<std::thread::id> gMainThread{};
}

bool MainThread::markCurrentAsMain() {
  std::thread::id none;
  std::thread::id me = std::this_thread::get_id();
  // Swaps only when the stored id is still the empty one, so the first caller wins and later
  // threads get false.
  gMainThread.compare_exchange_strong(none, me);
  return gMainThread.load() == me;
}

bool MainThread::isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

bool MainThread::hasMainThread() { return gMainThread.load() != std::thread::id(); }

void MainThread::async(Task task) { RunLoop::main().perform(std::move(task)); }

void performOnMainThread(MainThread::Task task, bool waitUntilDone) {
  if (!task) return;
  if (!waitUntilDone) {
    MainThread::async(std::move(task));
    return;
  }
  // Queuing here and waiting would block the only thread able to run the task.
  if (MainThread::isMainThread()) {
    task();
    return;
  }
  // Shared with the main thread, which still signals after the waiter may
  // have returned.
  struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto completion = std::make_shared<Completion>();
  MainThread::async([task = std::move(task), completion] {
    task();
    {
      std::lock_guard<std::mutex> lock(completion->mutex);
      completion->done = true;
    }
    completion->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(completion->mutex);
  // The predicate also covers a task that finished before the wait began.
  completion->cv.wait(lock, [&] { return completion->done; });
}

void performSelectorOnMainThread(Object* target, SelObject selector, Object* argument, bool waitUntilDone) {
  if (!target || !selector) return;
  // The retained copies live in the lambda until the task has run and is destroyed.
  Ref<Object> t(target), a(argument);
  performOnMainThread([t, a, selector] { selector(t.get(), a.get()); }, waitUntilDone);
}

void performSelectorOnMainThread(Object* target, SelVoid selector, bool waitUntilDone) {
  if (!target || !selector) return;
  Ref<Object> t(target);
  performOnMainThread([t, selector] { selector(t.get()); }, waitUntilDone);
}

void lowerCurrentThreadPriority() {
  // On Linux a thread's nice value is its own: the rest of the process keeps its priority.
  const auto self = static_cast<id_t>(syscall(SYS_gettid));
  // getpriority may return -1 as a real value, so only errno tells a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno == 0 && nice < kBackgroundNice) setpriority(PRIO_PROCESS, self, kBackgroundNice);
}

}  // namespace cb
