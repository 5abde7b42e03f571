// Replaces the global operator new with one that counts while armed. Include
// it from exactly one file of a test program: the replacements are global.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Armed per thread: only the thread that sets it is counted, so the audio
// stream's or a saver's allocations on their own threads never land in the
// main thread's count.
thread_local bool counting = false;
std::atomic<long> allocations{0};

void* countedAlloc(std::size_t n) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return countedAlloc(n); }
void* operator new[](std::size_t n) { return countedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
