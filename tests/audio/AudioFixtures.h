// Sound fixtures written by the tests themselves: tones in any layout the
// file library can write, in a temporary folder removed afterwards.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace cb::test {

struct ToneLayout {
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  int channels = 1;
  int sampleRate = 22050;
  int frames = 2205;  // 0.1 s at 22050 Hz
  double frequency = 440.0;
  double amplitude = 0.5;
};

// Writes a sine tone; false when the library cannot write that layout.
inline bool writeTone(const std::string& path, const ToneLayout& layout) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.samplerate = layout.sampleRate;
  info.channels = layout.channels;
  info.format = layout.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<double> samples(static_cast<size_t>(layout.frames) * layout.channels);
  for (int f = 0; f < layout.frames; ++f) {
    const double v = layout.amplitude * std::sin(2.0 * M_PI * layout.frequency * f / layout.sampleRate);
    for (int c = 0; c < layout.channels; ++c) samples[static_cast<size_t>(f) * layout.channels + c] = v;
  }
  const sf_count_t written = sf_writef_double(file, samples.data(), layout.frames);
  sf_close(file);
  return written == layout.frames;
}

inline std::string writeTone(const TempDir& dir, const std::string& name, const ToneLayout& layout = {}) {
  const std::string path = dir.file(name);
  return writeTone(path, layout) ? path : std::string();
}

// Polls until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()>& condition, double seconds = 5.0,
                      const std::function<void()>& eachPoll = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (eachPoll) eachPoll();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (eachPoll) eachPoll();
  return condition();
}

}  // namespace cb::test
