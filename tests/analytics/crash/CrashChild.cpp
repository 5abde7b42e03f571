// A program that enables the crash reporter and then crashes in the way its
// first argument names. Built without sanitizers and with frame pointers.
//   crash_child MODE CACHES_DIR [HANDLER_TYPE]
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "analytics/crash/CrashReporter.h"
#include "analytics/crash/SignalHandler.h"
#include "analytics/crash/ThreadState.h"

using cb::CrashError;
using cb::TallyLTCrashReporter;
using cb::TallyLTCrashReporterConfig;

extern "C" {

// Both are volatile, so each access happens at run time and the compiler cannot fold away the null
// store or the division by zero.
volatile int* volatile g_null_pointer = nullptr;
volatile int g_zero = 0;

// Each crash function is noinline, so it keeps its own frame whose name the parent looks for; the
// empty asm with a memory clobber is a compiler barrier.
__attribute__((noinline)) void crash_child_segv() {
  *g_null_pointer = 42;
  __asm__ volatile("" ::: "memory");
}

__attribute__((noinline)) void crash_child_abort() {
  abort();
  __asm__ volatile("" ::: "memory");
}

__attribute__((noinline)) int crash_child_divide(int a) {
  int r = a / g_zero;
  __asm__ volatile("" ::: "memory");
  return r;
}

__attribute__((noinline)) void crash_child_throw() {
  throw std::runtime_error("the cave collapsed");
  __asm__ volatile("" ::: "memory");
}

// Once set, any heap use ends the process with exit code 86: the crash path
// must not allocate.
std::atomic<bool> g_forbid_heap{false};

// glibc's own allocator entry points; the overrides below forward to them rather than calling into
// themselves.
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);

// Reports through write and _exit, neither of which allocates, so the breach is told without
// re-entering malloc; sizeof - 1 leaves out the terminator.
static void heap_used() {
  static const char kMessage[] = "crash_child: heap used on the crash path\n";
  write(2, kMessage, sizeof kMessage - 1);
  _exit(86);
}

// These replace the allocator for the whole process, the reporter included, so any allocation made
// after g_forbid_heap is set ends in heap_used.
void* malloc(size_t n) {
  if (g_forbid_heap.load(std::memory_order_relaxed)) heap_used();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  if (g_forbid_heap.load(std::memory_order_relaxed)) heap_used();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  if (g_forbid_heap.load(std::memory_order_relaxed)) heap_used();
  return __libc_realloc(p, n);
}
// free(nullptr) does no heap work, so it passes even under the guard.
void free(void* p) {
  if (g_forbid_heap.load(std::memory_order_relaxed) && p) heap_used();
  __libc_free(p);
}

}  // extern "C"

namespace {

// Counts the idle threads that have started.
std::atomic<int> g_ready{0};

void* idle_thread(void*) {
  g_ready.fetch_add(1);
  for (;;) pause();
  return nullptr;
}

// Polls every millisecond until all three idle threads are running, so each of them exists when
// the fault is reported.
extern "C" __attribute__((noinline)) void* crash_child_worker(void*) {
  while (g_ready.load() < 3) usleep(1000);
  crash_child_segv();
  return nullptr;
}

// The busy worker bumps g_spins until told to stop; main reads the counter to learn that the
// worker started and, later, that it kept going after being parked.
std::atomic<bool> g_stop_spinning{false};
std::atomic<uint64_t> g_spins{0};

void* busy_thread(void*) {
  while (!g_stop_spinning.load(std::memory_order_relaxed)) g_spins.fetch_add(1, std::memory_order_relaxed);
  return nullptr;
}

std::atomic<int> g_foreign_park_signals{0};
// Counts deliveries to the handler installed before the reporter; park-chain prints this count.
void foreign_park_handler(int, siginfo_t*, void*) { g_foreign_park_signals.fetch_add(1); }

// A stack allocator that always fails, so enabling cannot make the signal stack.
void* no_stack(size_t) { return nullptr; }

// Writes a live report into the report folder under the given file name; returns false if no
// report is made or the file does not open.
bool write_live(TallyLTCrashReporter* reporter, const char* file) {
  CrashError error;
  auto data = reporter->generateLiveReport(&error);
  if (!data) return false;
  std::string path = reporter->crashReportDirectory() + "/" + file;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fwrite(data->data(), 1, data->size(), f);
  std::fclose(f);
  return true;
}

}  // namespace

// Exit codes tell the parent what happened: 2 bad usage, 3 enabling failed, 4 no live report, 5
// live file not opened, 6 library or symbol missing, 1 a mode that did not end the process, and 86
// from the heap guard.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_child MODE CACHES_DIR [HANDLER_TYPE]\n");
    return 2;
  }
  std::string mode = argv[1];
  // The allocator and the foreign handler are both set before the reporter is made and enabled.
  if (mode == "no-signal-stack") cb::TallyLTCrashSignalHandler::setStackAllocator(no_stack);
  if (mode == "park-chain") {
    // Someone else's handler for the signal the reporter parks threads with.
    struct sigaction sa = {};
    sa.sa_sigaction = foreign_park_handler;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(cb::ltcrash_thread_park_signal(), &sa, nullptr);
  }
  // The handler type comes from the third argument and is 0 when it is absent; the parent passes 1
  // in its exception-server test.
  uint32_t handlerType = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 0;
  // Never deleted, so the reporter lives until the process ends.
  auto* reporter = new TallyLTCrashReporter("crash-child", "1.0", TallyLTCrashReporterConfig(handlerType, 3), argv[2]);
  CrashError error;
  if (mode == "no-signal-stack") {
    // Prints the success flag, the error code and the description, then exits 0 so the parent can
    // compare the line.
    bool ok = reporter->enableCrashReporter(&error);
    std::printf("%d %d %s\n", ok ? 1 : 0, error.code, error.description.c_str());
    return 0;
  }
  if (!reporter->enableCrashReporter(&error)) {
    std::fprintf(stderr, "enable failed: %s\n", error.description.c_str());
    return 3;
  }

  if (mode == "segv") crash_child_segv();
  if (mode == "heap-probe") {
    // Shows the guard works: this allocation must end the process.
    g_forbid_heap.store(true);
    // The new expression itself calls the allocator, so the guard exits before this returns.
    return static_cast<int>((new std::string(100, 'x'))->size());
  }
  if (mode == "segv-no-heap") {
    g_forbid_heap.store(true);
    crash_child_segv();
  }
  if (mode == "abort") crash_child_abort();
  // 7 divided by the volatile zero faults; returning the result keeps the division in use.
  if (mode == "fpe") return crash_child_divide(7);
  if (mode == "exception") crash_child_throw();
  if (mode == "thread") {
    pthread_t threads[4];
    for (int i = 0; i < 3; i++) pthread_create(&threads[i], nullptr, idle_thread, nullptr);
    pthread_create(&threads[3], nullptr, crash_child_worker, nullptr);
    // The worker faults, so this join never finishes; the report then holds main, the three idle
    // threads and the worker.
    pthread_join(threads[3], nullptr);
  }
  if (mode == "enable-twice") {
    // A second instance in the same process while the first is enabled.
    TallyLTCrashReporter second("crash-child", "1.0", TallyLTCrashReporterConfig(0, 3), argv[2]);
    CrashError again;
    bool ok = second.enableCrashReporter(&again);
    std::printf("%d %d %s\n", ok ? 1 : 0, again.code, again.description.c_str());
    return 0;
  }
  if (mode == "library") {
    // A library opened after enabling, and a fault inside it.
    const char* path = std::getenv("CB_CRASH_LIBRARY");
    void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    auto* fault = library ? reinterpret_cast<void (*)()>(dlsym(library, "cb_crash_library_fault")) : nullptr;
    if (!fault) return 6;
    fault();
  }
  if (mode == "park-chain") {
    // A signal sent by someone else reaches that handler; a live report still parks threads.
    union sigval value = {};
    // Sent to the calling thread before the worker exists and before any report, so the foreign
    // handler runs exactly once.
    pthread_sigqueue(pthread_self(), cb::ltcrash_thread_park_signal(), value);
    pthread_t worker;
    pthread_create(&worker, nullptr, busy_thread, nullptr);
    while (g_spins.load() == 0) usleep(100);
    if (!write_live(reporter, "live.bin")) return 4;
    g_stop_spinning.store(true);
    pthread_join(worker, nullptr);
    // The parent expects 1, meaning the reporter's own park signals did not reach the foreign
    // handler.
    std::printf("%d\n", g_foreign_park_signals.load());
    return 0;
  }
  if (mode == "live-busy") {
    // Live reports while a worker spins: it is parked for each and runs on after.
    pthread_t worker;
    pthread_create(&worker, nullptr, busy_thread, nullptr);
    while (g_spins.load() == 0) usleep(100);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; i++)
      if (!write_live(reporter, "live.bin")) return 4;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Running again: the count moves on within a short while.
    uint64_t after = g_spins.load();
    auto wait = std::chrono::steady_clock::now();
    while (g_spins.load() == after && std::chrono::steady_clock::now() - wait < std::chrono::seconds(5)) usleep(100);
    bool moved = g_spins.load() != after;
    g_stop_spinning.store(true);
    pthread_join(worker, nullptr);
    std::printf("%d %.3f\n", moved ? 1 : 0, seconds);
    return 0;
  }
  if (mode == "live") {
    auto data = reporter->generateLiveReport(&error);
    if (!data) return 4;
    // Hand the bytes to the parent through the report folder.
    std::string path = reporter->crashReportDirectory() + "/live.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 5;
    std::fwrite(data->data(), 1, data->size(), f);
    std::fclose(f);
    return 0;
  }
  // An unknown mode, or a crash mode that returned, ends here.
  return 1;
}
