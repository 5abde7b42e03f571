/*
 * Synthesises sound effects and looping music as mono float samples and writes them through
 * libsndfile. writeEffect splits a Sound's length into bursts, shapes each by its kind and a
 * decaying envelope, then scales the result down if it peaks too high. writeMusic steps through
 * the note list one beat at a time, adding a decaying melody voice and an optional bass that
 * changes by bar. Both hand their samples to writeSamples, which converts them to 16-bit integers
 * and reports failure through the optional error string.
 */
#include "tools/resources/Audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cb::resources {

namespace {

constexpr int kEffectRate = 22050;
constexpr int kMusicRate = 22050;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kAttack = 0.004;  // seconds: no click at the start
constexpr float kEffectPeak = 0.9f;  // of full scale: headroom against clipping
// libsndfile's scale for MP3: 1.0 asks for the lowest bitrate.
constexpr double kMusicCompression = 0.9;

// A negative compression skips the bitrate commands: effects pass -1, music passes
// kMusicCompression.
bool writeSamples(const std::string& path, int format, int rate, const std::vector<float>& samples, double compression,
                  std::string* error) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) {
    if (error) *error = "cannot write " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  if (compression >= 0) {
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  }
  // Each sample is clamped to [-1, 1] and scaled by 32767, so 0.5 becomes lround(16383.5) = 16384.
  std::vector<short> pcm(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = static_cast<short>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  const sf_count_t written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
  // The file is closed before the count is checked, so it is closed on both the success and the
  // failure path.
  const int closed = sf_close(file);
  if (written != static_cast<sf_count_t>(pcm.size()) || closed != 0) {
    if (error) *error = "cannot finish " + path;
    return false;
  }
  return true;
}

// A fixed pseudo-random sequence, so that noise is the same on every run.
struct Noise {
  uint32_t state;
  float next() {
    // A linear congruential step; the arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^23 give 0 up to just under 2, so the result lies in [-1, 1).
    return static_cast<float>(state >> 8) / static_cast<float>(1 << 23) - 1.0f;
  }
};

// FNV-1a over the name, so each sound gets its own noise that repeats on every run.
uint32_t seedOf(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

}  // namespace

float noteFrequency(const std::string& note) {
  if (note == "-") return 0;
  // Indexed by the letter minus 'A'.
  static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') return -1;
  int semitone = semitones[note[0] - 'A'];
  size_t i = 1;
  if (note[i] == '#') {
    ++semitone;
    ++i;
  } else if (note[i] == 'b') {
    --semitone;
    ++i;
  }
  // Exactly one octave digit must end the name, after at most one accidental.
  if (i + 1 != note.size() || note[i] < '0' || note[i] > '8') return -1;
  const int octave = note[i] - '0';
  // For "C4": semitone 0, fromA4 = 0 - 9 + 0 = -9, giving 440 * 2^(-9/12), about 261.6 Hz.
  const int fromA4 = semitone - 9 + (octave - 4) * 12;
  return static_cast<float>(440.0 * std::pow(2.0, fromA4 / 12.0));
}

bool writeEffect(const std::string& dir, const Sound& s, std::string* error) {
  const int total = static_cast<int>(std::lround(s.length * kEffectRate));
  std::vector<float> out(static_cast<size_t>(total), 0.0f);
  const int each = total / s.repeats;
  Noise noise{seedOf(s.name)};
  for (int rep = 0; rep < s.repeats; ++rep) {
    double phase = 0, low = 0;
    // The last burst takes the remainder: total 1000 with 3 repeats gives bursts of 333, 333 and
    // 334.
    const int burst = rep + 1 == s.repeats ? total - rep * each : each;
    for (int i = 0; i < burst; ++i) {
      const double t = static_cast<double>(i) / kEffectRate;
      const double u = static_cast<double>(i) / burst;  // 0..1 through the burst
      // Ramps in linearly over kAttack, then falls as (1 - u)^1.5, reaching zero at the end of the
      // burst.
      const double envelope = std::min(1.0, t / kAttack) * std::pow(1.0 - u, 1.5);
      double v = 0;
      if (s.kind == "tone") {
        phase += kTwoPi * s.from / kEffectRate;
        v = std::sin(phase) + 0.25 * std::sin(3 * phase);
      } else if (s.kind == "sweep") {
        // An exponential glide from `from` at u = 0 to `to` at u = 1.
        const double f = s.from * std::pow(static_cast<double>(s.to) / s.from, u);
        phase += kTwoPi * f / kEffectRate;
        v = std::sin(phase) + 0.3 * std::sin(2 * phase);
      } else if (s.kind == "noise") {
        // White noise through a one-pole low-pass at about `from` Hz.
        const double a = 1.0 - std::exp(-kTwoPi * s.from / kEffectRate);
        low += a * (noise.next() - low);
        v = low * 2.5;
      } else {  // chord: a major triad on `from`
        // Uses t rather than an accumulated phase, so the chord restarts with each burst.
        for (double ratio : {1.0, 1.25, 1.5}) v += std::sin(kTwoPi * s.from * ratio * t) / 2.2;
      }
      out[static_cast<size_t>(rep * each + i)] = static_cast<float>(v * envelope * s.volume);
    }
  }
  // Bright noise can swing past full scale; bring such a sound down rather
  // than let it clip.
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  // With a peak of 1.2, every sample is multiplied by 0.75, bringing the peak to 0.9.
  if (peak > kEffectPeak)
    for (float& v : out) v *= kEffectPeak / peak;
  return writeSamples(dir + "/" + s.name, SF_FORMAT_CAF | SF_FORMAT_PCM_16, kEffectRate, out, -1, error);
}

bool writeMusic(const std::string& dir, const Music& m, std::string* error) {
  const size_t total = static_cast<size_t>(std::lround(m.length * kMusicRate));
  std::vector<float> out(total, 0.0f);
  const double beat = 60.0 / m.tempo;
  // At tempo 120 a beat lasts 0.5 s, which is 11025 samples.
  const size_t beatSamples = static_cast<size_t>(beat * kMusicRate);
  std::vector<float> melody;
  for (const std::string& n : m.notes) melody.push_back(noteFrequency(n));
  const float bass = m.bass.empty() ? 0 : noteFrequency(m.bass);
  for (size_t i = 0; i < total; ++i) {
    const size_t index = i / beatSamples;
    const double t = static_cast<double>(i % beatSamples) / kMusicRate;  // time in the note
    const double u = t / beat;
    // The melody wraps round when the piece is longer than its notes.
    const float f = melody[index % melody.size()];
    double v = 0;
    // Rests (0) and names that are no note (-1) stay silent.
    if (f > 0) {
      const double env = std::min(1.0, t / 0.01) * std::exp(-3.0 * u);
      const double ph = kTwoPi * f * t;
      v += (std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.15 * std::sin(3 * ph)) * env * 0.35;
    }
    if (bass > 0) {
      // The bass changes a fifth up on every second bar of four beats.
      const double fb = (index / 4) % 2 == 0 ? bass : bass * 1.5;
      // The time restarts every four beats, so the bass is struck once per bar and decays through
      // it.
      const double tb = static_cast<double>(i % (beatSamples * 4)) / kMusicRate;
      v += std::sin(kTwoPi * fb * tb) * 0.2 * std::min(1.0, tb / 0.02) * std::exp(-0.6 * tb);
    }
    out[i] = static_cast<float>(v);
  }
  return writeSamples(dir + "/" + m.name, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kMusicRate, out, kMusicCompression,
                      error);
}

}  // namespace cb::resources
