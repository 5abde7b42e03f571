// One script heap (Duktape, ES5) with the bounds an untrusted page gets: each
// call from the outside runs under a time limit (the interpreter asks the
// hook below between instructions and stops the script once it is over), and
// the heap's allocations are capped. A call that overruns either fails; the
// caller decides what becomes of the page.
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
    double secondsPerCall = 0.05;
    size_t heapBytes = 32u << 20;
  };
  enum class Outcome { Ok, Failed, TimedOut, OutOfMemory };
  // Monotonic seconds; the process's steady clock unless given.
  using Clock = std::function<double()>;

  explicit ScriptHost(Limits limits, Clock clock = {});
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
  duk_hthread* ctx_ = nullptr;
  size_t used_ = 0;
  int depth_ = 0;
  double deadline_ = 0;
  bool timedOut_ = false;
  bool allocationRefused_ = false;
  bool closing_ = false;
  void* owner_ = nullptr;
};

}  // namespace cb::ui
