/*
 * Checks how the program decides whether other programs are playing sound. It covers the pure
 * counting of sound-server streams, the answer when no sound server can be reached, and how
 * AudioSession either asks a replaceable source on every call or returns an answer it was given.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "audio/AudioSession.h"
#include "audio/pulse/OtherAudio.h"

namespace cb {
namespace {

TEST(OtherAudio, OnlyPlayingStreamsOfOtherProgramsCount) {
  constexpr uint32_t kOwnClient = 7;
  const std::string kOwnProcess = "4242";
  // Each stream is a client number, a process id and a paused flag. Ours is excluded by client
  // number and, on any other client, by a matching process id. An empty process id never matches
  // ours, so it counts.
  const struct {
    const char* what;
    std::vector<pulse::ServerStream> streams;
    int expected;
  } rows[] = {
      {"nothing plays", {}, 0},
      {"another program", {{3, "100", false}}, 1},
      {"another program, paused", {{3, "100", true}}, 0},
      {"our own connection", {{kOwnClient, "", false}}, 0},
      {"our own OpenAL output (another client of ours)", {{9, kOwnProcess, false}}, 0},
      {"a stream without a process id", {{4, "", false}}, 1},
      {"two others and ours", {{3, "100", false}, {5, "101", false}, {9, kOwnProcess, false}}, 2},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(pulse::countOtherPlayingStreams(r.streams, kOwnClient, kOwnProcess), r.expected) << r.what;
  }
}

// The tests run with PULSE_SERVER naming a socket that does not exist.
TEST(OtherAudio, NoSoundServerMeansNoOtherAudio) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pulse::otherAudioIsPlaying());
  // The time bound shows the absent server is noticed at once rather than after a connection wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "answered at once";
  AudioSession session;
  EXPECT_EQ(session.otherAudioIsPlaying(), 0u);
}

TEST(OtherAudio, TheSessionAsksItsSourceUnlessGivenAnAnswer) {
  AudioSession session;
  bool playing = true;
  int asked = 0;
  session.setOtherAudioSource([&] {
    ++asked;
    return playing;
  });
  EXPECT_EQ(session.otherAudioIsPlaying(), 1u);
  playing = false;
  EXPECT_EQ(session.otherAudioIsPlaying(), 0u);
  EXPECT_EQ(asked, 2) << "asked each time, not remembered";
  // A set answer takes precedence over the source, which is why the count stays at 2.
  session.setOtherAudioIsPlaying(true);
  EXPECT_EQ(session.otherAudioIsPlaying(), 1u);
  EXPECT_EQ(asked, 2);
  session.setOtherAudioSource(nullptr);  // the sound server again: none here
  EXPECT_EQ(session.otherAudioIsPlaying(), 0u);
}

}  // namespace
}  // namespace cb
