// On a machine without any sound output the movie plays all the same,
// silently, and ends as it would with sound.
#include "tests/platform/media/MovieHarness.h"

namespace cb {
namespace {

TEST(MovieWithoutSoundDeviceTest, PlaysSilentlyToItsEnd) {
  test::ScopedManualClock time;
  test::MovieStepper stepper(time.clock);
  Ref<MoviePlayer> player(MoviePlayer::playerWithContentURL(CB_MOVIE_CLIP));
  test::MovieEvents events(player);
  player->play();
  stepper.playTo(player, test::kClipDuration + test::kDisplayFrame);
  EXPECT_FALSE(player->hasSoundOutput());
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)}));
  ASSERT_TRUE(player->currentFrame());
  EXPECT_EQ(test::paletteIndexOf(*player->currentFrame()), (test::kClipFrames - 1) % 8);
}

}  // namespace
}  // namespace cb
