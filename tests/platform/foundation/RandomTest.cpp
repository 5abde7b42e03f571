/*
 * Checks the seeded random streams and the shared default stream. It covers reference output for a
 * fixed seed, repeatability for equal seeds, copies that continue in lockstep, and reseeding. It
 * also checks that bounded draws stay below their bound with no modulo bias, and that bit-to-float
 * conversions stay inside half-open ranges.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/foundation/Random.h"

using namespace cb;

TEST(RandomStream, MatchesTheReferenceGenerator) {
  // The published output of the reference PCG32 seeded with (42, 54).
  RandomStream s(42, 54);
  const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(s.nextUInt32(), e);
}

TEST(RandomStream, SeedsReproduceAndCopiesFork) {
  RandomStream a(7), b(7), c(8);
  std::vector<uint32_t> va, vb, vc;
  for (int i = 0; i < 16; ++i) {
    va.push_back(a.nextUInt32());
    vb.push_back(b.nextUInt32());
    vc.push_back(c.nextUInt32());
  }
  EXPECT_EQ(va, vb);
  EXPECT_NE(va, vc);

  // Copying a stream copies its whole state, so the copy compares equal and both produce the same
  // values from here on.
  RandomStream fork = a;
  EXPECT_TRUE(fork == a);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fork.nextLong(), a.nextLong());

  // Reseeding restarts the sequence, so the first value after seed(7) is again va[0].
  a.seed(7);
  EXPECT_EQ(a.nextUInt32(), va[0]);
}

TEST(RandomStream, DefaultStreamRepeatsAfterSeeding) {
  seedRandom(1234);
  std::vector<long> first;
  for (int i = 0; i < 8; ++i) first.push_back(randomLong());
  seedRandom(1234);
  for (long v : first) EXPECT_EQ(randomLong(), v);
  seedRandom(1234);
  // After seedRandom(n), the default stream's state is the same as a freshly built
  // RandomStream(n).
  EXPECT_TRUE(defaultRandomStream() == RandomStream(1234));

  // Over 2000 draws, randomLong stays in 0..0x7FFFFFFF, CCRANDOM_0_1 in [0, 1) and
  // CCRANDOM_MINUS1_1 in [-1, 1).
  for (int i = 0; i < 2000; ++i) {
    long r = randomLong();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 0x7FFFFFFFL);
    float f = CCRANDOM_0_1();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    float g = CCRANDOM_MINUS1_1();
    ASSERT_GE(g, -1.0f);
    ASSERT_LT(g, 1.0f);
  }
}

TEST(RandomStream, UniformStaysBelowItsBound) {
  seedRandom(99);
  struct Row {
    uint32_t bound;
    bool everyValueSeen;  // small bounds: all values show up in the draws
  } rows[] = {{0, true}, {1, true}, {2, true}, {3, true}, {10, true}, {1000, false},
              {0x80000000u, false}, {0x80000001u, false}, {0xFFFFFFFFu, false}};
  for (auto& r : rows) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
      uint32_t v = randomUniform(r.bound);
      // Bounds 0 and 1 both allow only the value 0, so the limit checked is 1 for them; for
      // example, every draw with bound 0 must be 0.
      ASSERT_LT(v, r.bound < 2 ? 1u : r.bound) << r.bound;
      seen.insert(v);
    }
    if (r.everyValueSeen) {
      EXPECT_EQ(seen.size(), r.bound < 2 ? 1u : r.bound) << r.bound;
    }
  }
}

TEST(RandomStream, UniformHasNoModuloBias) {
  // With plain modulo, values below 2^30 would come up half the time for
  // this bound instead of a third.
  RandomStream s(2024);
  const uint32_t bound = 0xC0000000u;
  const int draws = 30000;
  int low = 0;
  for (int i = 0; i < draws; ++i) low += s.uniform(bound) < 0x40000000u;
  // 0xC0000000 is three times 2^30, so an unbiased draw falls below 2^30 one time in three; the
  // 0.02 tolerance keeps the modulo rate of one half far outside.
  EXPECT_NEAR(static_cast<double>(low) / draws, 1.0 / 3.0, 0.02);
}

TEST(RandomStream, FloatConversionsNeverReachTheUpperEnd) {
  struct Row {
    uint32_t bits;
    float unit;
    float signedUnit;
  } rows[] = {{0, 0.0f, -1.0f},
              {0x80000000u, 0.5f, 0.0f},
              {0xFFFFFFFFu, 1.0f - 0x1.0p-24f, 1.0f - 0x1.0p-23f}};
  // The all-ones row stops one float step short of 1: 1 - 2^-24 for the unit range and 1 - 2^-23
  // for the signed range, whose step is twice as wide.
  for (auto& r : rows) {
    EXPECT_EQ(RandomStream::unitFloat(r.bits), r.unit) << r.bits;
    EXPECT_EQ(RandomStream::signedUnitFloat(r.bits), r.signedUnit) << r.bits;
  }
}
