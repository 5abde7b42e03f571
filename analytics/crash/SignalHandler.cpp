/*
 * Keeps two process-wide lists, each behind a leaked singleton: the callback chain that the
 * installed handler walks, and the sigaction each signal had before registration. A signal enters
 * ltcrash_signal_handler, which starts ltcrash_signal_callback_next at the head of the chain. Each
 * callback gets a continuation whose context is its own node, so forwarding resumes right after
 * it. Registration is serialized by one mutex and installs the handler at most once per signal.
 * User callbacks are put in front of the pass-through to the saved action, so the last one
 * registered runs first.
 */
#include "analytics/crash/SignalHandler.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace cb {

namespace {

using CallbackList = ltcrash_async_list<ltcrash_signal_user_callback>;
using ActionList = ltcrash_async_list<ltcrash_signal_action>;

// Never destroyed: a signal may arrive while the process exits.
CallbackList& callbacks() {
  static auto* list = new CallbackList();
  return *list;
}
ActionList& saved_actions() {
  static auto* list = new ActionList();
  return *list;
}

std::mutex& registration_mutex() {
  static std::mutex m;
  return m;
}

// Adapter with the continuation's signature: the context it receives is the node that was just
// run, so the walk goes on from that node's successor.
bool run_next(int signo, siginfo_t* info, ucontext_t* uap, void* context) {
  return ltcrash_signal_callback_next(signo, info, uap, context);
}

}  // namespace

bool ltcrash_signal_forward(const ltcrash_signal_continuation* next, int signo, siginfo_t* info, ucontext_t* uap) {
  if (!next) return false;
  return next->callback(signo, info, uap, next->context);
}

// previous is nullptr to start at the head, otherwise it is the node already run; an empty list or
// the end of the chain gives false, meaning not handled.
bool ltcrash_signal_callback_next(int signo, siginfo_t* info, ucontext_t* uap, void* previous) {
  CallbackList& list = callbacks();
  list.set_reading(true);
  auto* node = list.next(static_cast<CallbackList::node*>(previous));
  if (!node) {
    list.set_reading(false);
    return false;
  }
  bool handled;
  // Only a node with a successor gets a continuation; the last callback sees nullptr, and
  // ltcrash_signal_forward then returns false for it.
  if (list.next(node)) {
    ltcrash_signal_continuation next = {run_next, node};
    handled = node->value.callback(signo, info, uap, node->value.context, &next);
  } else {
    handled = node->value.callback(signo, info, uap, node->value.context, nullptr);
  }
  list.set_reading(false);
  return handled;
}

// Offers the signal to the rest of the chain first; the saved action runs only if nothing after
// this point handles it, and with no saved entry for signo the result is false.
bool ltcrash_previous_action_callback(int signo, siginfo_t* info, ucontext_t* uap, void*,
                                      const ltcrash_signal_continuation* next) {
  if (ltcrash_signal_forward(next, signo, info, uap)) return true;
  ActionList& list = saved_actions();
  list.set_reading(true);
  const struct sigaction* found = nullptr;
  // The first matching signo wins; registerHandlerWithSignal stores at most one entry per signal.
  for (auto* n = list.next(nullptr); n; n = list.next(n))
    if (n->value.signo == signo) {
      found = &n->value.action;
      break;
    }
  bool handled = false;
  if (found) {
    if (found->sa_flags & SA_SIGINFO) {
      found->sa_sigaction(signo, info, uap);
      handled = true;
    } else if (found->sa_handler == SIG_IGN) {
      handled = true;
    } else if (found->sa_handler == SIG_DFL) {
      handled = false;  // the default action runs when the signal is raised again
    } else {
      found->sa_handler(signo);
      handled = true;
    }
  }
  list.set_reading(false);
  return handled;
}

void ltcrash_signal_handler(int signo, siginfo_t* info, void* uap) {
  if (ltcrash_signal_callback_next(signo, info, static_cast<ucontext_t*>(uap), nullptr)) return;
  // Blocked while this handler runs: delivered on return to whatever action
  // is in place by then.
  raise(signo);
}

namespace {
std::atomic<TallyLTCrashSignalHandler::StackAllocator> g_stack_allocator{nullptr};
}  // namespace

void TallyLTCrashSignalHandler::setStackAllocator(StackAllocator allocate) { g_stack_allocator.store(allocate); }

TallyLTCrashSignalHandler::TallyLTCrashSignalHandler() {
  sigstk_.ss_size = kAltStackSize;
  StackAllocator allocate = g_stack_allocator.load();
  // The allocator is read here, once, so setStackAllocator only has an effect before the first
  // sharedHandler().
  sigstk_.ss_sp = allocate ? allocate(kAltStackSize) : std::malloc(kAltStackSize);
  sigstk_.ss_flags = 0;
}

TallyLTCrashSignalHandler* TallyLTCrashSignalHandler::sharedHandler() {
  // The function-local static runs this once; a failed allocation is not retried, and every later
  // call also returns nullptr.
  static TallyLTCrashSignalHandler* shared = [] {
    auto* h = new TallyLTCrashSignalHandler();
    if (!h->sigstk_.ss_sp) {
      delete h;
      return static_cast<TallyLTCrashSignalHandler*>(nullptr);
    }
    return h;
  }();
  return shared;
}

bool TallyLTCrashSignalHandler::registerHandlerWithSignal(int signo, CrashError* error) {
  std::lock_guard<std::mutex> lock(registration_mutex());
  // The alternate stack is registered on every call, because sigaltstack applies only to the
  // calling thread.
  if (sigaltstack(&sigstk_, nullptr) != 0) {
    ltcrash_populate_posix_error(error, errno, "Could not initialize alternative signal stack");
    return false;
  }
  // Appended at the tail, behind every user callback, so the saved action is consulted after all
  // of them.
  callbacks().append({ltcrash_previous_action_callback, nullptr});

  ActionList& actions = saved_actions();
  bool installed = false;
  actions.set_reading(true);
  for (auto* n = actions.next(nullptr); n; n = actions.next(n))
    if (n->value.signo == signo) installed = true;
  actions.set_reading(false);
  // A signal already in saved_actions keeps the action saved the first time; installing again
  // would record our own handler as the previous one.
  if (installed) return true;

  struct sigaction sa = {};
  sa.sa_sigaction = ltcrash_signal_handler;
  sigemptyset(&sa.sa_mask);
  // SA_ONSTACK runs the handler on the stack set above, so it can still run when the thread's own
  // stack is exhausted; with the empty mask only signo itself is blocked while it runs.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ltcrash_signal_action previous = {signo, {}};
  // The previous action is appended only after sigaction succeeds, so a failed install leaves no
  // entry behind.
  if (sigaction(signo, &sa, &previous.action) != 0) {
    ltcrash_populate_posix_error(error, errno, "Failed to register signal handler");
    return false;
  }
  actions.append(previous);
  return true;
}

bool TallyLTCrashSignalHandler::registerHandlerForSignal(int signo, ltcrash_signal_callback callback, void* context,
                                                         CrashError* error) {
  if (!registerHandlerWithSignal(signo, error)) return false;
  // Prepended, so the newest callback is tried first and can reach older ones through its
  // continuation.
  callbacks().prepend({callback, context});
  return true;
}

void TallyLTCrashSignalHandler::resetHandlers() {
  for (auto* list : {&callbacks()}) {
    // Removes the current head until the list reports none; the sigactions stay installed.
    for (;;) {
      list->set_reading(true);
      auto* n = list->next(nullptr);
      list->set_reading(false);
      if (!n) break;
      list->remove(n);
    }
  }
  ActionList& actions = saved_actions();
  for (;;) {
    actions.set_reading(true);
    auto* n = actions.next(nullptr);
    actions.set_reading(false);
    if (!n) break;
    actions.remove(n);
  }
}

}  // namespace cb
