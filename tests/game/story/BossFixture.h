// The boss stage and the ending on the story harness: the book's last quest
// booked, the fight earned or not, and the music's clock in the test's hands.
#pragma once

#include <string>
#include <vector>

#include "game/modes/story/TrovDragon.h"
#include "game/modes/story/TrovGameEnding.h"
#include "game/modes/story/TrovGameStoryBoss.h"
#include "tests/game/story/StoryFixture.h"

namespace cb::test {

inline constexpr unsigned kBossQuest = 8;

class BossTest : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    TrovGameStoryBoss::resetPatternCounter();
    TrovSoundManager::sm()->setVolumn(1.0f);
  }

  RecordingSoundFacade* facade() { return static_cast<RecordingSoundFacade*>(&TrovSoundManager::sm()->facade()); }

  // Every main quest cleared and the skewer long enough: the fight is earned.
  void earnTheFight(bool earned) {
    for (unsigned q = 0; q < kTrovMainStoryCount; ++q) storyData()->story[q].rewardSend = earned;
    gameData()->skewer.height = earned ? 1000000 : 0;
  }

  // Books the last quest and shows its stage after one frame.
  TrovGameStoryBoss* startBoss(bool earned, unsigned bead = 0, uint64_t seed = 1) {
    earnTheFight(earned);
    return dynamic_cast<TrovGameStoryBoss*>(startQuestStage(kBossQuest, 0, bead, seed));
  }

  // The music where the stage is, playing.
  void playMusicAt(float seconds) {
    facade()->musicClock.seek(seconds);
    facade()->musicClock.start();
  }
  float musicTime() { return TrovSoundManager::sm()->currentTime(); }

  int playsOf(const std::string& file) const {
    int n = 0;
    for (const SoundCall& c : sounds_)
      if (c.what == "play" && c.file == file) ++n;
    return n;
  }
  std::vector<float> gainsOf(const std::string& file) const {
    std::vector<float> out;
    for (const SoundCall& c : sounds_)
      if (c.what == "play" && c.file == file) out.push_back(c.value);
    return out;
  }
};

}  // namespace cb::test
