// A program that enables the crash reporter and then crashes in the way its
// first argument names. Built without sanitizers and with frame pointers.
//   crash_child MODE CACHES_DIR [HANDLER_TYPE]
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "analytics/crash/CrashReporter.h"

using cb::CrashError;
using cb::TallyLTCrashReporter;
using cb::TallyLTCrashReporterConfig;

extern "C" {

volatile int* volatile g_null_pointer = nullptr;
volatile int g_zero = 0;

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

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);

static void heap_used() {
  static const char kMessage[] = "crash_child: heap used on the crash path\n";
  write(2, kMessage, sizeof kMessage - 1);
  _exit(86);
}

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
void free(void* p) {
  if (g_forbid_heap.load(std::memory_order_relaxed) && p) heap_used();
  __libc_free(p);
}

}  // extern "C"

namespace {

std::atomic<int> g_ready{0};

void* idle_thread(void*) {
  g_ready.fetch_add(1);
  for (;;) pause();
  return nullptr;
}

extern "C" __attribute__((noinline)) void* crash_child_worker(void*) {
  while (g_ready.load() < 3) usleep(1000);
  crash_child_segv();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_child MODE CACHES_DIR [HANDLER_TYPE]\n");
    return 2;
  }
  std::string mode = argv[1];
  uint32_t handlerType = argc > 3 ? static_cast<uint32_t>(std::atoi(argv[3])) : 0;
  auto* reporter = new TallyLTCrashReporter("crash-child", "1.0", TallyLTCrashReporterConfig(handlerType, 3), argv[2]);
  CrashError error;
  if (!reporter->enableCrashReporter(&error)) {
    std::fprintf(stderr, "enable failed: %s\n", error.description.c_str());
    return 3;
  }

  if (mode == "segv") crash_child_segv();
  if (mode == "heap-probe") {
    // Shows the guard works: this allocation must end the process.
    g_forbid_heap.store(true);
    return static_cast<int>((new std::string(100, 'x'))->size());
  }
  if (mode == "segv-no-heap") {
    g_forbid_heap.store(true);
    crash_child_segv();
  }
  if (mode == "abort") crash_child_abort();
  if (mode == "fpe") return crash_child_divide(7);
  if (mode == "exception") crash_child_throw();
  if (mode == "thread") {
    pthread_t threads[4];
    for (int i = 0; i < 3; i++) pthread_create(&threads[i], nullptr, idle_thread, nullptr);
    pthread_create(&threads[3], nullptr, crash_child_worker, nullptr);
    pthread_join(threads[3], nullptr);
  }
  if (mode == "enable-twice") {
    TallyLTCrashReporter second("crash-child", "1.0", TallyLTCrashReporterConfig(0, 3), argv[2]);
    CrashError again;
    bool ok = second.enableCrashReporter(&again);
    std::printf("%d %d %s\n", ok ? 1 : 0, again.code, again.description.c_str());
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
  return 1;
}
