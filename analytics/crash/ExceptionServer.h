// Handler type 1: faults travel as messages over our own channel to a server
// thread, which calls one callback per exception and answers the faulting
// thread; the faulting thread waits in its signal handler for the answer.
// "Ports" are the sending ends of socket pairs; the process keeps one table
// of exception ports by exception type, as a kernel would for a task.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <ucontext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "analytics/crash/AsyncSupport.h"

namespace cb {

// Exception types and their mask bits.
enum : int32_t {
  LTCRASH_EXC_BAD_ACCESS = 1,
  LTCRASH_EXC_BAD_INSTRUCTION = 2,
  LTCRASH_EXC_ARITHMETIC = 3,
  LTCRASH_EXC_EMULATION = 4,
  LTCRASH_EXC_SOFTWARE = 5,
  LTCRASH_EXC_BREAKPOINT = 6,
};
inline constexpr uint32_t LTCRASH_EXC_TYPES_COUNT = 13;
inline constexpr uint32_t LTCRASH_EXC_MASK_DEFAULT = 0x6E;
inline constexpr int64_t LTCRASH_KERN_INVALID_ADDRESS = 1;
inline constexpr int64_t LTCRASH_KERN_PROTECTION_FAILURE = 2;
inline constexpr int LTCRASH_KERN_SUCCESS = 0;
inline constexpr int LTCRASH_KERN_FAILURE = 5;
inline constexpr int32_t LTCRASH_EXCEPTION_DEFAULT = 1;
inline constexpr int32_t LTCRASH_EXCEPTION_STATE = 2;
inline constexpr int32_t LTCRASH_EXCEPTION_STATE_IDENTITY = 3;
inline constexpr uint32_t LTCRASH_MACH_EXCEPTION_CODES = 0x80000000u;

using ltcrash_port_t = int;  // a descriptor; -1 is the null port
inline constexpr ltcrash_port_t LTCRASH_PORT_NULL = -1;

struct ltcrash_mach_exception_port_set {
  uint32_t count = 0;
  uint32_t masks[LTCRASH_EXC_TYPES_COUNT] = {};
  ltcrash_port_t ports[LTCRASH_EXC_TYPES_COUNT] = {};
  int32_t behaviors[LTCRASH_EXC_TYPES_COUNT] = {};
  int32_t flavors[LTCRASH_EXC_TYPES_COUNT] = {};
};

// Server callback: (task, thread, exception type, codes, code count, the
// faulting thread's context, callback context) -> return code.
using ltcrash_exception_callback = int (*)(ltcrash_task_t task, pid_t thread, int32_t type, const int64_t* codes,
                                           size_t code_count, const ucontext_t* uap, void* context);

class TallyLTCrashExceptionServer {
 public:
  // nullptr with the error when the channel or the thread cannot be made.
  static TallyLTCrashExceptionServer* create(ltcrash_exception_callback callback, void* context, CrashError* error);
  ~TallyLTCrashExceptionServer();

  // A new sending end for the server (the caller owns it); LTCRASH_PORT_NULL on failure.
  ltcrash_port_t copySendRight(CrashError* error);
  pid_t serverThread() const;

  struct Context;

 private:
  TallyLTCrashExceptionServer() = default;
  Context* context_ = nullptr;
};

class TallyLTCrashExceptionPort {
 public:
  // Takes its own reference (a duplicate) of port.
  TallyLTCrashExceptionPort(ltcrash_port_t port, uint32_t mask, int32_t behavior, int32_t flavor);
  ~TallyLTCrashExceptionPort();
  TallyLTCrashExceptionPort(const TallyLTCrashExceptionPort&) = delete;
  TallyLTCrashExceptionPort& operator=(const TallyLTCrashExceptionPort&) = delete;

  uint32_t mask() const { return mask_; }
  ltcrash_port_t server_port() const { return port_; }
  int32_t behavior() const { return behavior_; }
  int32_t flavor() const { return flavor_; }

  // Puts this port in the process's table for its mask; the ports that were
  // there come back in previous.
  bool registerForTask(ltcrash_mach_exception_port_set* previous, CrashError* error);

 private:
  uint32_t mask_;
  ltcrash_port_t port_;
  int32_t behavior_;
  int32_t flavor_;
};

// The current table entries for a mask (each port a new reference the caller closes).
ltcrash_mach_exception_port_set ltcrash_exception_ports_for_task(uint32_t mask);
void ltcrash_exception_port_set_release(ltcrash_mach_exception_port_set* set);

// Async-safe.
bool ltcrash_mach_exception_to_signal(int32_t type, const int64_t* codes, size_t code_count, uint32_t cpu_type,
                                      siginfo_t* out);
int ltcrash_mach_exception_forward(ltcrash_task_t task, pid_t thread, int32_t type, const int64_t* codes,
                                   size_t code_count, const ucontext_t* uap,
                                   const ltcrash_mach_exception_port_set* port_set);
// Raising: a fault signal turned into a message to the port registered for it.
// Installed for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGTRAP by registerForTask.
bool ltcrash_exception_raise_signal(int signo, siginfo_t* info, ucontext_t* uap);

}  // namespace cb
