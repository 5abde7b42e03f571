// The movie's sound output: one OpenAL source in a context of its own on
// the device the game's sound engine uses (or, when the game has none
// open, on the default device). With no device it is unavailable, and the
// player drops the sound as the movie's time passes. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/media/detail/MovieDecoder.h"

namespace cb::media_detail {

class MovieSound {
 public:
  MovieSound(int rate, int channels);
  ~MovieSound();
  MovieSound(const MovieSound&) = delete;
  MovieSound& operator=(const MovieSound&) = delete;

  bool available() const { return source_ != 0; }
  // Keeps the samples for the source (nothing when unavailable).
  void add(const SoundChunk& chunk);
  // Tops up the source's queue; plays or pauses it. At the end of the
  // sound the last, shorter block goes out too.
  void service(bool playing, bool endOfSound);
  // Silences and forgets everything queued.
  void flush();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  uint32_t source_ = 0;
  std::vector<uint32_t> freeBuffers_;
  std::vector<uint32_t> allBuffers_;
  std::deque<int16_t> pending_;
  int rate_ = 0;
  int channels_ = 0;
};

}  // namespace cb::media_detail
