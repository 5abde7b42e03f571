#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/CDAudioDecoders.h"
#include "tests/audio/AudioFixtures.h"

namespace cb {
namespace {

using test::TempDir;
using test::ToneLayout;

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int kWavU8 = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;

// The file name picks the decoder; the content is what the file library
// finds inside. A big-endian CAF is refused by the WAV decoder and accepted
// by the converting one, and 8-bit data stays 8-bit only in the WAV decoder.
TEST(DecoderTest, ExtensionChoosesTheDecoderAndTheDecoderItsLayouts) {
  struct Row {
    const char* name;
    ToneLayout layout;
    bool loads;
    ALenum format;
    int bytesPerFrame;
  } rows[] = {
      {"tone.wav", {kWav16, 1}, true, AL_FORMAT_MONO16, 2},
      {"TONE.WAV", {kWavU8, 1}, true, AL_FORMAT_MONO8, 1},
      {"noextension", {kWavU8, 2}, true, AL_FORMAT_STEREO8, 2},
      {"stereo.Wav", {kWav16, 2}, true, AL_FORMAT_STEREO16, 4},
      {"eight.ogg", {kWavU8, 1}, true, AL_FORMAT_MONO16, 2},  // WAV data, converting decoder
      {"big.caf", {SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2}, true, AL_FORMAT_STEREO16, 4},
      {"bigcaf.wav", {SF_FORMAT_CAF | SF_FORMAT_PCM_16, 1}, false, 0, 0},
      {"deep.caf", {SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1}, true, AL_FORMAT_MONO16, 2},
      {"deep.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1}, false, 0, 0},
      {"rifx.wav", {kWav16 | SF_ENDIAN_BIG, 1}, false, 0, 0},
      {"aiff.wav", {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1}, false, 0, 0},
      {"three.wav", {kWav16, 3}, false, 0, 0},
      {"three.caf", {SF_FORMAT_CAF | SF_FORMAT_PCM_16, 3}, false, 0, 0},
      {"float.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1}, false, 0, 0},
      {"vorbis.ogg", {SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2}, true, AL_FORMAT_STEREO16, 4},
  };
  TempDir dir;
  for (Row& row : rows) {
    row.layout.sampleRate = 22050;
    row.layout.frames = 2205;
    const std::string path = test::writeTone(dir, row.name, row.layout);
    ASSERT_FALSE(path.empty()) << row.name;
    std::optional<CDPcmBlock> pcm = loadAudioFileToPcm(path);
    ASSERT_EQ(pcm.has_value(), row.loads) << row.name;
    if (!pcm) continue;
    EXPECT_EQ(pcm->format, row.format) << row.name;
    EXPECT_EQ(pcm->frequency, 22050) << row.name;
    EXPECT_EQ(pcm->data.size(), static_cast<size_t>(2205 * row.bytesPerFrame)) << row.name;
  }
}

TEST(DecoderTest, Mp3GoesThroughTheConvertingDecoder) {
  TempDir dir;
  ToneLayout layout;
  layout.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  layout.sampleRate = 44100;
  layout.frames = 44100 / 4;
  const std::string path = test::writeTone(dir, "tone.mp3", layout);
  if (path.empty()) GTEST_SKIP() << "this file library cannot write MP3";
  std::optional<CDPcmBlock> pcm = loadAudioFileToPcm(path);
  ASSERT_TRUE(pcm.has_value());
  EXPECT_EQ(pcm->format, AL_FORMAT_MONO16);
  EXPECT_EQ(pcm->frequency, 44100);
  // The encoder pads; the length is within a frame or two of the tone.
  EXPECT_NEAR(static_cast<double>(pcm->data.size()) / 2, layout.frames, 2 * 1152);
}

TEST(DecoderTest, WavSamplesArriveAsStored) {
  TempDir dir;
  ToneLayout layout;
  layout.format = kWavU8;
  layout.frames = 100;
  const std::string path8 = test::writeTone(dir, "u8.wav", layout);
  std::optional<CDPcmBlock> pcm8 = loadWavFileToPcm(path8);
  ASSERT_TRUE(pcm8);
  EXPECT_EQ(pcm8->data[0], 128) << "8-bit silence is 128, as OpenAL expects";
  EXPECT_GT(pcm8->data[5], 128);

  layout.format = kWav16;
  const std::string path16 = test::writeTone(dir, "s16.wav", layout);
  std::optional<CDPcmBlock> pcm16 = loadWavFileToPcm(path16);
  ASSERT_TRUE(pcm16);
  const auto* samples = reinterpret_cast<const int16_t*>(pcm16->data.data());
  EXPECT_EQ(samples[0], 0);
  EXPECT_NEAR(samples[5], 0.5 * 32767 * std::sin(2 * M_PI * 440 * 5 / 22050.0), 2);
}

// Sets the granule position of an Ogg file's last page (and its checksum):
// the length the file library announces comes from it.
bool setLastOggGranule(const std::string& path, uint64_t granule) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t last = std::string::npos;
  for (size_t i = 0; i + 27 <= bytes.size(); ++i)
    if (std::memcmp(&bytes[i], "OggS", 4) == 0) last = i;
  if (last == std::string::npos) return false;
  unsigned char* page = &bytes[last];
  size_t length = 27 + page[26];
  for (int s = 0; s < page[26]; ++s) length += page[27 + s];
  if (last + length > bytes.size()) return false;
  for (int k = 0; k < 8; ++k) page[6 + k] = static_cast<unsigned char>(granule >> (8 * k));
  std::memset(page + 22, 0, 4);
  uint32_t crc = 0;
  for (size_t i = 0; i < length; ++i) {
    crc ^= uint32_t{page[i]} << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  for (int k = 0; k < 4; ++k) page[22 + k] = static_cast<unsigned char>(crc >> (8 * k));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return true;
}

// An edited file may announce any length; only the sound really in the file
// is decoded, however long the file claims to be.
TEST(DecoderTest, AnnouncedLengthIsNotTrusted) {
  TempDir dir;
  ToneLayout layout;
  layout.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  layout.channels = 2;
  layout.frames = 88200;  // several pages: the length comes from the last
  for (uint64_t granule : {uint64_t{1} << 40, (uint64_t{1} << 62) + 4}) {
    const std::string path = test::writeTone(dir, "edited.ogg", layout);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(setLastOggGranule(path, granule));
    std::optional<CDPcmBlock> pcm = loadAudioFileToPcm(path);
    ASSERT_TRUE(pcm.has_value()) << granule;
    EXPECT_EQ(pcm->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(pcm->data.size() % 4, 0u);
    // At most one codec block beyond the tone.
    EXPECT_GT(pcm->data.size(), 0u);
    EXPECT_LE(pcm->data.size(), static_cast<size_t>(layout.frames + 4096) * 4) << granule;
  }
}

TEST(DecoderTest, UnreadableFilesGiveNothing) {
  TempDir dir;
  std::ofstream(dir.file("text.wav")) << "not a sound at all";
  std::ofstream(dir.file("text.mp3")) << "not a sound at all";
  for (const char* name : {"text.wav", "text.mp3", "absent.wav", "absent.caf"}) {
    EXPECT_FALSE(loadAudioFileToPcm(dir.file(name)).has_value()) << name;
  }
  EXPECT_FALSE(loadAudioFileToPcm(dir.path()).has_value()) << "a folder";
}

}  // namespace
}  // namespace cb
