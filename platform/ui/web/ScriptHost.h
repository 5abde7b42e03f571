// One script heap (Duktape, ES5) with the bounds an untrusted page gets: each
// call from the outside runs under a time limit (the interpreter asks the
// hook below between instructions and stops the script once it is over), and
// the heap's allocations are capped. A call that overruns either fails; the
// caller decides what becomes of the page. The limit counts the thread's own
// CPU time, so a loaded machine that keeps the thread waiting does not stop
// a well-behaved script; a far larger wall-clock bound stands behind it.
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
    double secondsPerCall = 0.05;  // CPU time of one call
    size_t heapBytes = 32u << 20;
    double wallSecondsPerCall = 2.0;  // real time of one call, however busy the machine
    // A page's scripts together: CPU time per pass of the run loop (the rest
    // wait for the next pass, so a frame keeps its time) and in all for the
    // document's own scripts (past it the page runs no more scripts).
    double pageSecondsPerPass = 0.008;
    double pageSecondsInAll = 1.0;
  };
  enum class Outcome { Ok, Failed, TimedOut, OutOfMemory };
  // Monotonic seconds.
  using Clock = std::function<double()>;
  // The calling thread's CPU time and the steady clock.
  static double threadCPUSeconds();
  static double steadySeconds();

  // `cpuClock` measures a call against secondsPerCall (the thread's CPU time
  // unless given), `wallClock` against wallSecondsPerCall (the steady clock
  // unless given).
  explicit ScriptHost(Limits limits, Clock cpuClock = {}, Clock wallClock = {});
  ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // False when the heap could not be made.
  bool valid() const { return ctx_ != nullptr; }
  duk_hthread* context() const { return ctx_; }

  // Runs `body` protected; at the outermost level the time limit starts
  // (unless `trusted`: the host's own set-up code has no limit). The
  // body leaves at most one value on the stack, which `result` receives as
  // text when it is a string, number or boolean ("" otherwise). `error`
  // receives the thrown value's text.
  Outcome run(const std::function<void(duk_hthread*)>& body, std::string* result = nullptr,
              std::string* error = nullptr, bool trusted = false);
  Outcome evaluate(std::string_view code, std::string_view fileName, std::string* result = nullptr,
                   std::string* error = nullptr);

  bool inCall() const { return depth_ > 0; }
  // CPU seconds (on the call clock) the last outermost call took.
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
  double deadline_ = 0;
  double wallDeadline_ = 0;
  double callStart_ = 0;
  double lastCallSeconds_ = 0;
  bool timedOut_ = false;
  bool allocationRefused_ = false;
  bool closing_ = false;
  void* owner_ = nullptr;
};

}  // namespace cb::ui
