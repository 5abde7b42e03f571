// Whole-file decoding of sound effects into PCM that OpenAL accepts.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cb {

struct CDPcmBlock {
  std::vector<uint8_t> data;  // interleaved samples, size in bytes = data.size()
  ALenum format = 0;          // AL_FORMAT_MONO8 .. AL_FORMAT_STEREO16
  ALsizei frequency = 0;      // hertz
};

// Picks the decoder by extension: "wav" in any case, or no extension, goes to
// the WAV decoder; everything else to the converting one.
std::optional<CDPcmBlock> loadAudioFileToPcm(const std::string& path);
// Little-endian linear PCM, 8 or 16 bits, one or two channels; read as stored.
std::optional<CDPcmBlock> loadWavFileToPcm(const std::string& path);
// Anything the file library decodes (CAF, MP3, OGG, ...), converted to 16 bits.
std::optional<CDPcmBlock> loadCompressedFileToPcm(const std::string& path);

// Remembers the mixer rate that contexts created afterwards ask for.
void setMixerOutputRate(double rate);
// The rate set by setMixerOutputRate, or 0 when none was set.
double mixerOutputRate();

}  // namespace cb
