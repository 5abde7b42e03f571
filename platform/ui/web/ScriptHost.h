// One script heap (Duktape, ES5) with the bounds an untrusted page gets: each
// call from the outside runs under a time limit (the interpreter asks the
// hook below between instructions and stops the script once it is over), and
// the heap's allocations are capped. A call that overruns either fails; the
// caller decides what becomes of the page. The limit counts the thread's own
// CPU time, so a loaded machine that keeps the thread waiting does not stop
// a well-behaved script; a far larger wall-clock bound stands behind it.
// Compiling a script is not held to the limit (the interpreter cannot stop
// it, and its cost is set by the source's size), but counts in its time.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct duk_hthread;

namespace cb::ui {

class ScriptHost {
 public:
  struct Limits {
    // CPU time of one call: an evaluation, a timer, an event.
    double secondsPerCall = 0.05;
    // CPU time of one of the document's own scripts (its compilation aside).
    double secondsPerDocumentScript = 0.05;
    size_t heapBytes = 32u << 20;
    double wallSecondsPerCall = 2.0;  // real time of one call, however busy the machine
    // CPU time of everything the page runs (its scripts, timers and events,
    // not what its host evaluates); past it the page runs no more scripts.
    double pageSecondsInAll = 1.0;
  };
  enum class Outcome { Ok, Failed, TimedOut, OutOfMemory };
  // How a call is bounded: as a call, as a document's script, or not at all
  // (the host's own set-up code).
  enum class Bound { Call, DocumentScript, None };
  // Monotonic seconds.
  using Clock = std::function<double()>;
  static double steadySeconds();
  // For tests: every CPU time measured on a call clock is multiplied by
  // this, as on a machine that many times slower. 1 by default.
  static void setCPUTimeScale(double scale);
  static double cpuTimeScale();

  // `cpuClock` measures a call against its CPU limit (the thread's CPU time
  // unless given), `wallClock` against wallSecondsPerCall (the steady clock
  // unless given).
  explicit ScriptHost(Limits limits, Clock cpuClock = {}, Clock wallClock = {});
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // False when the heap could not be made.
  bool valid() const { return ctx_ != nullptr; }
  duk_hthread* context() const { return ctx_; }

  // Runs `body` protected; at the outermost level the time limits of
  // `bound` start. The body leaves at most one value on the stack, which
  // `result` receives as text when it is a string, number or boolean (""
  // otherwise). `error` receives the thrown value's text.
  Outcome run(const std::function<void(duk_hthread*)>& body, std::string* result = nullptr,
              std::string* error = nullptr, Bound bound = Bound::Call);
  // Said by an outermost body once it has compiled its source: the time
  // limits start again, so compiling (its cost set by the source's size, and
  // beyond the interpreter's reach) is never taken for a runaway. The call's
  // time still counts all of it.
  void compiled();
  Outcome evaluate(std::string_view code, std::string_view fileName, std::string* result = nullptr,
                   std::string* error = nullptr);

  bool inCall() const { return depth_ > 0; }
  // CPU seconds (on the call clock, scaled) the last outermost call took.
  double lastCallSeconds() const { return lastCallSeconds_; }
  // Whoever the natives of this heap belong to.
  void setOwner(void* owner) { owner_ = owner; }
  void* owner() const { return owner_; }
  static ScriptHost* of(duk_hthread* ctx);
  size_t heapUsed() const { return used_; }
  const Limits& limits() const { return limits_; }

  // For the allocator and the interpreter's hook.
  void* allocate(size_t size);
  void* reallocate(void* ptr, size_t size);
  void deallocate(void* ptr);
  bool outOfTime();

 private:
  Limits limits_;
  Clock clock_;
  Clock wallClock_;
  duk_hthread* ctx_ = nullptr;
  size_t used_ = 0;
  int depth_ = 0;
  double limitSeconds_ = 0;
  double limitStart_ = 0;
  double wallDeadline_ = 0;
  double callStart_ = 0;
  double lastCallSeconds_ = 0;
  bool timedOut_ = false;
  bool allocationRefused_ = false;
  bool closing_ = false;
  void* owner_ = nullptr;
};

}  // namespace cb::ui
