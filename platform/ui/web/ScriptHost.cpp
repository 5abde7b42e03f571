/*
 * Wraps one Duktape heap so that every script call is bounded in CPU time, wall time and memory.
 * The heap's allocator goes through allocate, reallocate and deallocate. These keep a running byte
 * count using a size header on each block, and refuse growth past limits_.heapBytes. The
 * interpreter's timeout hook calls outOfTime(), which compares the clocks against the limits set
 * by the outermost run(). run() executes a body inside duk_safe_call, reports failure as
 * OutOfMemory, TimedOut or Failed from flags those callbacks set, and leaves the value stack as it
 * found it.
 */
#include "platform/ui/web/ScriptHost.h"

#include <duktape.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Clock.h"

// The interpreter's timeout hook is given the heap's user data, which is the ScriptHost passed to
// duk_create_heap. A nonzero return interrupts the running script.
duk_bool_t cb_web_script_out_of_time(void* udata) {
  return udata && static_cast<cb::ui::ScriptHost*>(udata)->outOfTime() ? 1 : 0;
}

namespace cb::ui {

namespace {

// Each block carries its size in front, so the cap counts what is really held.
constexpr size_t kHeader = 16;

// Forward the heap's memory callbacks to the host stored as their user data.
void* allocFn(void* udata, duk_size_t size) { return static_cast<ScriptHost*>(udata)->allocate(size); }
void* reallocFn(void* udata, void* ptr, duk_size_t size) {
  return static_cast<ScriptHost*>(udata)->reallocate(ptr, size);
}
void freeFn(void* udata, void* ptr) { static_cast<ScriptHost*>(udata)->deallocate(ptr); }

[[noreturn]] void fatalFn(void*, const char* message) {
  // Only reachable through a call outside a protected call, which this host never makes.
  std::fprintf(stderr, "web view: script engine fatal error: %s\n", message ? message : "");
  std::abort();
}

constexpr double kDistantDeadline = 1e300;

// One value shared by every host, readable from any thread.
std::atomic<double> gCPUTimeScale{1.0};

struct RunArgs {
  const std::function<void(duk_hthread*)>* body;
};

// Guarantees exactly one return value: when the body pushes nothing, undefined is pushed, so run()
// always has one value to read and pop.
duk_ret_t runTrampoline(duk_context* ctx, void* udata) {
  duk_idx_t top = duk_get_top(ctx);
  (*static_cast<RunArgs*>(udata)->body)(ctx);
  if (duk_get_top(ctx) == top) duk_push_undefined(ctx);
  return 1;
}

// Text of a result: primitives only, so that no page code runs for it.
std::string primitiveText(duk_context* ctx, duk_idx_t idx) {
  // Every other type, null and undefined included, yields an empty string. The value is duplicated
  // so the original stays on the stack.
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_STRING:
    case DUK_TYPE_NUMBER:
    case DUK_TYPE_BOOLEAN: {
      duk_dup(ctx, idx);
      size_t len = 0;
      const char* s = duk_to_lstring(ctx, -1, &len);
      std::string out(s, len);
      duk_pop(ctx);
      return out;
    }
    default: return {};
  }
}

// Runs under duk_safe_call with the thrown value as its one argument, and replaces that value with
// its string form.
duk_ret_t errorText(duk_context* ctx, void*) {
  duk_safe_to_string(ctx, -1);
  return 1;
}

}  // namespace

double ScriptHost::steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A non-positive scale resets to 1.
void ScriptHost::setCPUTimeScale(double scale) { gCPUTimeScale.store(scale > 0 ? scale : 1.0); }

double ScriptHost::cpuTimeScale() { return gCPUTimeScale.load(); }

ScriptHost::ScriptHost(Limits limits, Clock cpuClock, Clock wallClock)
    : limits_(limits), clock_(std::move(cpuClock)), wallClock_(std::move(wallClock)) {
  // The default clocks are the thread's CPU time and the steady clock.
  if (!clock_) clock_ = cb::threadCPUSeconds;
  if (!wallClock_) wallClock_ = steadySeconds;
  // `this` becomes the user data of the allocator and the hook, so the host must outlive the heap;
  // copying is deleted.
  ctx_ = duk_create_heap(allocFn, reallocFn, freeFn, this, fatalFn);
}

ScriptHost::~ScriptHost() {
  if (ctx_) {
    // Anything a page left to run at teardown stops at once.
    closing_ = true;
    duk_destroy_heap(ctx_);
  }
}

// Recovers the host from the user data registered with the heap's memory functions.
ScriptHost* ScriptHost::of(duk_hthread* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return static_cast<ScriptHost*>(functions.udata);
}

void* ScriptHost::allocate(size_t size) {
  // Testing size alone first keeps a huge request from wrapping the sum. Example: a 32 MiB cap
  // with 100 bytes left refuses a 100-byte request, which needs 116.
  if (size > limits_.heapBytes || used_ + size + kHeader > limits_.heapBytes) {
    // The flag lets run() report OutOfMemory rather than a plain failure.
    allocationRefused_ = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) {
    allocationRefused_ = true;
    return nullptr;
  }
  // The requested size is stored in front of the block, and the pointer handed out starts 16 bytes
  // in.
  std::memcpy(block, &size, sizeof size);
  used_ += size + kHeader;
  return block + kHeader;
}

void* ScriptHost::reallocate(void* ptr, size_t size) {
  if (!ptr) return allocate(size);
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t old;
  std::memcpy(&old, block, sizeof old);
  // A size of 0 frees the block and returns nullptr.
  if (size == 0) {
    deallocate(ptr);
    return nullptr;
  }
  // Only growth is checked against the cap; shrinking always goes through.
  if (size > old && (size > limits_.heapBytes || used_ - old + size > limits_.heapBytes)) {
    allocationRefused_ = true;
    return nullptr;
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  // When realloc fails, the old block stays allocated and counted.
  if (!grown) {
    allocationRefused_ = true;
    return nullptr;
  }
  std::memcpy(grown, &size, sizeof size);
  used_ = used_ - old + size;
  return grown + kHeader;
}

void ScriptHost::deallocate(void* ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  used_ -= size + kHeader;
  std::free(block);
}

// During teardown everything stops, and outside a call nothing does. Once set, timedOut_ stays set
// until the next outermost run(), so the hook keeps answering true for the rest of the call. With
// the CPU scale at 4 and a 0.05-second limit, 0.0125 seconds of real CPU time trips it.
bool ScriptHost::outOfTime() {
  if (closing_) return true;
  if (depth_ == 0) return false;
  if (!timedOut_ && ((clock_() - limitStart_) * cpuTimeScale() > limitSeconds_ || wallClock_() > wallDeadline_))
    timedOut_ = true;
  return timedOut_;
}

void ScriptHost::compiled() {
  // Only an outermost, bounded body restarts the clocks; Bound::None keeps its distant deadlines.
  if (depth_ != 1 || limitSeconds_ >= kDistantDeadline) return;
  limitStart_ = clock_();
  wallDeadline_ = wallClock_() + limits_.wallSecondsPerCall;
}

ScriptHost::Outcome ScriptHost::run(const std::function<void(duk_hthread*)>& body, std::string* result,
                                    std::string* error, Bound bound) {
  if (!ctx_) {
    if (error) *error = "no script heap";
    return Outcome::Failed;
  }
  // Nested runs share the outermost call's limits and flags.
  const bool outermost = depth_ == 0;
  if (outermost) {
    callStart_ = clock_();
    limitStart_ = callStart_;
    limitSeconds_ = bound == Bound::Call             ? limits_.secondsPerCall
                    : bound == Bound::DocumentScript ? limits_.secondsPerDocumentScript
                                                     : kDistantDeadline;
    wallDeadline_ = bound == Bound::None ? kDistantDeadline : wallClock_() + limits_.wallSecondsPerCall;
    timedOut_ = false;
    allocationRefused_ = false;
  }
  ++depth_;
  RunArgs args{&body};
  // No arguments in and one value out: the body's result on success, or the thrown value on
  // failure.
  duk_int_t rc = duk_safe_call(ctx_, runTrampoline, &args, 0, 1);
  Outcome outcome = Outcome::Ok;
  if (rc == DUK_EXEC_SUCCESS) {
    if (result) *result = primitiveText(ctx_, -1);
  } else {
    // A script that filled its heap often runs out of time collecting it: memory is the cause then.
    if (allocationRefused_) outcome = Outcome::OutOfMemory;
    else if (timedOut_) outcome = Outcome::TimedOut;
    else outcome = Outcome::Failed;
    // The error text comes from a second protected call, so a throwing toString cannot escape; any
    // failure there yields "error".
    if (error) {
      // Still inside the time limit: the thrown value's toString may be page code.
      if (duk_safe_call(ctx_, errorText, nullptr, 1, 1) == DUK_EXEC_SUCCESS && duk_is_string(ctx_, -1))
        *error = duk_get_string(ctx_, -1);
      else *error = "error";
    }
  }
  // Pops the result or the error text. The text was copied into `error` first, because
  // duk_get_string points into the heap.
  duk_pop(ctx_);
  --depth_;
  // Measured from the outermost start, so compilation counts even after compiled() has moved
  // limitStart_.
  if (outermost) lastCallSeconds_ = (clock_() - callStart_) * cpuTimeScale();
  // A call that ends normally after the hook fired is still reported as timed out.
  if (outermost && timedOut_ && outcome == Outcome::Ok) outcome = Outcome::TimedOut;
  return outcome;
}

ScriptHost::Outcome ScriptHost::evaluate(std::string_view code, std::string_view fileName, std::string* result,
                                         std::string* error) {
  // Runs under the Bound::Call limits.
  return run(
      [&](duk_hthread* ctx) {
        duk_push_lstring(ctx, fileName.data(), fileName.size());
        duk_push_lstring(ctx, code.data(), code.size());
        // duk_compile expects the source below the file name, so the two pushes are swapped.
        duk_swap_top(ctx, -2);
        // Eval-style compilation makes the completion value of the code the call's result.
        duk_compile(ctx, DUK_COMPILE_EVAL);
        compiled();
        duk_call(ctx, 0);
      },
      result, error);
}

}  // namespace cb::ui
