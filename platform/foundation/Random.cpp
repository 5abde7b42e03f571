/*
 * Implements the PCG32 stream declared in the header, plus one process-wide default stream guarded
 * by a mutex. Every global draw function goes through withDefault, which locks the mutex and
 * applies a lambda to that one shared stream.
 */
#include "platform/foundation/Random.h"

#include <mutex>
#include <random>

namespace cb {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
}

// The state is zeroed and the generator stepped, then the seed is added and it is stepped again,
// so the seed is mixed in before the first value is handed out.
void RandomStream::seed(uint64_t seed, uint64_t sequence) {
  state_ = 0;
  // The shift drops bit 63 of sequence, so two sequences that differ only in that bit give the
  // same stream.
  inc_ = (sequence << 1) | 1;  // the increment must be odd
  nextUInt32();
  state_ += seed;
  nextUInt32();
}

uint32_t RandomStream::nextUInt32() {
  uint64_t old = state_;
  // The state advances, but the output is taken from the old state.
  state_ = old * kMultiplier + inc_;
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  uint32_t rot = static_cast<uint32_t>(old >> 59);
  // The top five bits choose a rotation from 0 to 31; the & 31 keeps the left shift below 32 when
  // rot is 0.
  return (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
}

uint32_t RandomStream::uniform(uint32_t bound) {
  // Bounds 0 and 1 return without drawing, so the stream does not advance.
  if (bound < 2) return 0;
  // Reject the low values that would make some results one draw more likely
  // than others; fewer than half of all draws are ever rejected.
  uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    uint32_t r = nextUInt32();
    if (r >= threshold) return r % bound;
  }
}

namespace {

struct DefaultStream {
  std::mutex mutex;
  RandomStream stream;
  DefaultStream() {
    std::random_device device;
    uint64_t seed = (static_cast<uint64_t>(device()) << 32) | device();
    stream.seed(seed);
  }
};

DefaultStream& defaultStream() {
  // A function-local static is constructed once, on first use, even when several threads arrive
  // together.
  static DefaultStream s;
  return s;
}

template <class F>
auto withDefault(F&& f) {
  DefaultStream& d = defaultStream();
  std::lock_guard<std::mutex> lock(d.mutex);
  return f(d.stream);
}

}  // namespace

void seedRandom(uint64_t seed) {
  withDefault([&](RandomStream& s) {
    s.seed(seed);
    return 0;
  });
}

RandomStream defaultRandomStream() {
  // The copy is taken under the lock; drawing from the copy never advances the default stream.
  return withDefault([](RandomStream& s) { return s; });
}

long randomLong() {
  return withDefault([](RandomStream& s) { return s.nextLong(); });
}
uint32_t randomUInt32() {
  return withDefault([](RandomStream& s) { return s.nextUInt32(); });
}
uint32_t randomUniform(uint32_t n) {
  return withDefault([&](RandomStream& s) { return s.uniform(n); });
}
float CCRANDOM_0_1() {
  return withDefault([](RandomStream& s) { return s.nextFloat01(); });
}
float CCRANDOM_MINUS1_1() {
  return withDefault([](RandomStream& s) { return s.nextFloatMinus1To1(); });
}

}  // namespace cb
