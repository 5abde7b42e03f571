// Synthesised stand-in sounds: short effects as 16-bit PCM CAF, music as
// low-bitrate MP3, both through libsndfile.
#pragma once

#include <string>

#include "tools/resources/Manifest.h"

namespace cb::resources {

bool writeEffect(const std::string& dir, const Sound& sound, std::string* error);
bool writeMusic(const std::string& dir, const Music& music, std::string* error);

// The frequency of a note name such as "C4", "F#3" or "Bb5"; 0 for a rest
// ("-") and -1 for a name that is no note.
float noteFrequency(const std::string& note);

}  // namespace cb::resources
