// The main thread and the work other threads hand to it.
//
// The main thread is the one that first calls markCurrentAsMain(), or else
// the first one that runs the main run loop. Work for it is queued on the
// main run loop and runs on its next pass, in order, each task inside its
// own autorelease pool.
#pragma once

#include <functional>

#include "platform/foundation/Object.h"

namespace cb {

class MainThread {
 public:
  using Task = std::function<void()>;

  // Makes the calling thread the main thread unless one was chosen already;
  // returns whether the caller is the main thread afterwards.
  static bool markCurrentAsMain();
  static bool isMainThread();
  static bool hasMainThread();

  // The main queue: runs the task on the main run loop's next pass, even
  // when called on the main thread. Any thread.
  static void async(Task task);
};

// With wait, on the main thread the task runs at once; elsewhere the caller
// blocks until the main run loop has run it. Without wait it is queued
// (also on the main thread: the caller's own work finishes first).
void performOnMainThread(MainThread::Task task, bool waitUntilDone);

// The same for a message; target and argument stay alive until the call is done.
void performSelectorOnMainThread(Object* target, SelObject selector, Object* argument, bool waitUntilDone);
void performSelectorOnMainThread(Object* target, SelVoid selector, bool waitUntilDone);

// For a thread whose work can wait: it runs behind the main thread and other
// urgent threads when the cores are few (it cannot be raised again).
void lowerCurrentThreadPriority();

}  // namespace cb
