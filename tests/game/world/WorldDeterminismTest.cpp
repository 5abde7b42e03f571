// A stage repeats from its seed: a whole world run twice from one seed puts
// every object in the same place frame after frame, smashed pillars' pieces
// included; another seed does not.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Random.h"
#include "tests/game/foundation/GameFixture.h"
#include "tests/game/world/FullWorld.h"

namespace cb {
namespace {

class WorldDeterminismTest : public test::GameTest, public testing::WithParamInterface<unsigned> {
 protected:
  void TearDown() override {
    TrovImageManager::purge();
    test::GameTest::TearDown();
  }

  // The places of everything after each of `frames` frames, from `seed`.
  std::vector<std::vector<float>> run(uint64_t seed, int frames) {
    AutoreleasePool pool;
    seedRandom(seed);
    CCNode* layer = CCNode::node();
    scene_->addChild(layer);
    std::vector<std::vector<float>> out;
    {
      test::FullWorld full(GetParam(), layer);
      for (int i = 0; i < frames; ++i) {
        full.tick();
        if (i % 60 == 59) full.crushFirstVisiblePillar();  // pieces draw their physics
        stepFrames(1);
        out.push_back(full.positions());
      }
    }
    scene_->removeChild(layer, true);
    return out;
  }
};

TEST_P(WorldDeterminismTest, SameSeedSameStage) {
  test::loadWorldSheets(GetParam());
  constexpr int kFrames = 180;
  const auto first = run(7, kFrames);
  const auto again = run(7, kFrames);
  ASSERT_EQ(first.size(), again.size());
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(first[i], again[i]) << "frame " << i;
  EXPECT_NE(run(8, kFrames), first);
}

INSTANTIATE_TEST_SUITE_P(Worlds, WorldDeterminismTest, testing::Values(0u, 1u, 2u, 3u, 4u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::string(test::kWorldNames[info.param]);
                         });

}  // namespace
}  // namespace cb
