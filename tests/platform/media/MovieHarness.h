// Plays a movie on the manual clock: time moves in display frames of 1/60 s
// through the main run loop (as the game's loop moves it), and before each
// step the test waits for the decoder, so that the movie's pace and not
// the speed of decoding decides which picture is up.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Values.h"
#include "platform/media/MoviePlayer.h"
#include "tests/support/FakeClocks.h"

namespace cb::test {

struct Rgb {
  int r, g, b;
};

// The generated clip: frame i is kClipPalette[i % 8], 8 frames a second,
// 16 frames, 64 x 48 (see tools/movieclip).
inline constexpr Rgb kClipPalette[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                                       {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 0}};
inline constexpr int kClipFrames = 16;
inline constexpr double kClipFramePeriod = 1.0 / 8;
inline constexpr double kClipDuration = kClipFrames * kClipFramePeriod;
inline constexpr int kClipWidth = 64;
inline constexpr int kClipHeight = 48;
// MPEG-4 at a fine quantiser through YUV 4:2:0 and back moves a solid
// colour by a few units per channel.
inline constexpr int kColourTolerance = 10;

inline constexpr double kDisplayFrame = 1.0 / 60;
// A guard against a hung decoder, not a pace: waits end as soon as data is there.
inline constexpr double kDecodeWaitSeconds = 20.0;

// The palette entry a picture shows (checked at the centre and the
// corners), or -1 when it is none of them.
inline int paletteIndexOf(const MovieFrame& frame) {
  auto near = [](const uint8_t* p, const Rgb& c) {
    return std::abs(p[0] - c.r) <= kColourTolerance && std::abs(p[1] - c.g) <= kColourTolerance &&
           std::abs(p[2] - c.b) <= kColourTolerance && p[3] == 255;
  };
  const int points[][2] = {{frame.width / 2, frame.height / 2},
                           {1, 1},
                           {frame.width - 2, 1},
                           {1, frame.height - 2},
                           {frame.width - 2, frame.height - 2}};
  for (int i = 0; i < 8; ++i) {
    bool all = true;
    for (const auto& pt : points) {
      all = all && near(&frame.rgba[(static_cast<size_t>(pt[1]) * frame.width + pt[0]) * 4], kClipPalette[i]);
    }
    if (all) return i;
  }
  return -1;
}

// Counts what a player posts.
class MovieEvents {
 public:
  explicit MovieEvents(MoviePlayer* player) {
    auto& center = NotificationCenter::defaultCenter();
    tokens_.push_back(center.addObserver(kMoviePlayerPlaybackDidFinishNotification, player, [this](Notification* n) {
      auto* reason = n->userInfo()->get<Number>(kMoviePlayerPlaybackDidFinishReasonKey);
      finishReasons.push_back(reason ? static_cast<int>(reason->intValue()) : -1);
      auto* error = n->userInfo()->get<String>(kMoviePlayerErrorKey);
      finishErrors.push_back(error ? error->str() : "");
    }));
    tokens_.push_back(center.addObserver(kMoviePlayerLoadStateDidChangeNotification, player,
                                         [this, player](Notification*) { loadStates.push_back(player->loadState()); }));
    tokens_.push_back(
        center.addObserver(kMoviePlayerPlaybackStateDidChangeNotification, player,
                           [this, player](Notification*) { playbackStates.push_back(player->playbackState()); }));
  }
  ~MovieEvents() {
    for (uint64_t t : tokens_) NotificationCenter::defaultCenter().removeObserverToken(t);
  }
  MovieEvents(const MovieEvents&) = delete;
  MovieEvents& operator=(const MovieEvents&) = delete;

  std::vector<int> finishReasons;
  std::vector<std::string> finishErrors;
  std::vector<unsigned> loadStates;
  std::vector<MoviePlaybackState> playbackStates;

 private:
  std::vector<uint64_t> tokens_;
};

class MovieStepper {
 public:
  explicit MovieStepper(ManualWallClock& clock) : clock_(clock) {}

  // One display frame, after the decoder has what it needs for it.
  void step(MoviePlayer* player) {
    EXPECT_TRUE(player->waitUntilBuffered(player->currentPlaybackTime() + kDisplayFrame, kDecodeWaitSeconds))
        << "the decoder fell silent";
    // To the player's next tick, as the frame clock moves the time to each
    // frame's exact timestamp.
    RunLoop& loop = RunLoop::main();
    double next = loop.nextTimerTime();
    if (next == kDistantFuture || next > clock_.now() + kDisplayFrame * 1.5) next = clock_.now() + kDisplayFrame;
    loop.runUntil(next);
  }
  void steps(MoviePlayer* player, int count) {
    for (int i = 0; i < count; ++i) step(player);
  }
  // Display frames until the picture for `movieTime` should be up.
  void playTo(MoviePlayer* player, double movieTime) {
    while (player->currentPlaybackTime() < movieTime && player->playbackState() == MoviePlaybackState::Playing) {
      step(player);
    }
  }

 private:
  ManualWallClock& clock_;
};

}  // namespace cb::test
