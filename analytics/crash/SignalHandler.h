// Fatal-signal handling: one sigaction handler per signal, on an alternate
// stack, running a chain of callbacks; what none of them handles goes to the
// action that was installed before, and in the end the signal is raised again.
#pragma once

#include <signal.h>

#include "analytics/crash/AsyncSupport.h"

namespace cb {

struct ltcrash_signal_continuation;

using ltcrash_signal_callback = bool (*)(int signo, siginfo_t* info, ucontext_t* uap, void* context,
                                         const ltcrash_signal_continuation* next);

struct ltcrash_signal_continuation {
  bool (*callback)(int signo, siginfo_t* info, ucontext_t* uap, void* context);
  void* context;
};

struct ltcrash_signal_user_callback {
  ltcrash_signal_callback callback;
  void* context;
};

struct ltcrash_signal_action {
  int signo;
  struct sigaction action;
};

bool ltcrash_signal_forward(const ltcrash_signal_continuation* next, int signo, siginfo_t* info, ucontext_t* uap);

class TallyLTCrashSignalHandler {
 public:
  static constexpr size_t kAltStackSize = 65536;

  // nullptr when its signal stack could not be allocated.
  static TallyLTCrashSignalHandler* sharedHandler();
  // How the signal stack is allocated (malloc unless set); read once, at the
  // first sharedHandler(). Lets a test see the set-up fail.
  using StackAllocator = void* (*)(size_t);
  static void setStackAllocator(StackAllocator allocate);

  // Makes sure our handler is installed for signo.
  bool registerHandlerWithSignal(int signo, CrashError* error);
  // The same, then puts (callback, context) in front of the callback chain.
  bool registerHandlerForSignal(int signo, ltcrash_signal_callback callback, void* context, CrashError* error);
  // Forgets the callbacks and saved actions; installed handlers stay.
  static void resetHandlers();

 private:
  TallyLTCrashSignalHandler();
  stack_t sigstk_{};
};

// The installed handler and the pass-through that runs the saved action.
void ltcrash_signal_handler(int signo, siginfo_t* info, void* uap);
bool ltcrash_signal_callback_next(int signo, siginfo_t* info, ucontext_t* uap, void* previous);
bool ltcrash_previous_action_callback(int signo, siginfo_t* info, ucontext_t* uap, void* context,
                                      const ltcrash_signal_continuation* next);

}  // namespace cb
