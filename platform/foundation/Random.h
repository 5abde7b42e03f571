// Seeded random streams.
//
// Algorithm: PCG32 (XSH-RR output over a 64-bit linear congruential state,
// multiplier 6364136223846793005), seeded as the reference generator seeds
// it, so a (seed, sequence) pair gives the published reference output. The
// whole state is two 64-bit words: copying a stream forks an identical
// sequence.
//
// The process-wide functions draw from one default stream. It starts from an
// unpredictable seed (as the platform's uniform source does); seedRandom()
// makes it repeat a sequence, as the C library's srandom() does. The game
// and engine draw from it on the main thread; it is locked, so other threads
// may draw too, but the sequence is only reproducible when one thread draws.
#pragma once

#include <cstdint>

namespace cb {

class RandomStream {
 public:
  static constexpr uint64_t kDefaultSequence = 54;

  explicit RandomStream(uint64_t seed = 0, uint64_t sequence = kDefaultSequence) { this->seed(seed, sequence); }

  void seed(uint64_t seed, uint64_t sequence = kDefaultSequence);

  // 32 uniform bits.
  uint32_t nextUInt32();
  // 0 ... 2^31 - 1, the range of the C library's random().
  long nextLong() { return static_cast<long>(nextUInt32() >> 1); }
  // Uniform in 0 ... bound - 1 without modulo bias; 0 when bound < 2.
  uint32_t uniform(uint32_t bound);
  // Uniform in [0, 1) and [-1, 1), single precision.
  float nextFloat01() { return unitFloat(nextUInt32()); }
  float nextFloatMinus1To1() { return signedUnitFloat(nextUInt32()); }

  // The float conversions, exposed so their end points can be checked: they
  // keep 24 bits so every result is exact and 1.0 is never reached.
  static float unitFloat(uint32_t bits) { return static_cast<float>(bits >> 8) * 0x1.0p-24f; }
  static float signedUnitFloat(uint32_t bits) { return static_cast<float>(bits >> 8) * 0x1.0p-23f - 1.0f; }

  bool operator==(const RandomStream& o) const { return state_ == o.state_ && inc_ == o.inc_; }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 1;
};

// Reseeds the default stream (tests, and the C library's srandom()).
void seedRandom(uint64_t seed);
// A copy of the default stream's state, for code that wants its own stream.
RandomStream defaultRandomStream();

long randomLong();                     // random(): 0 ... 2^31 - 1
uint32_t randomUInt32();               // arc4random()
uint32_t randomUniform(uint32_t n);    // arc4random_uniform(n): 0 ... n - 1, 0 for n < 2
float CCRANDOM_0_1();                  // [0, 1)
float CCRANDOM_MINUS1_1();             // [-1, 1)

}  // namespace cb
