// What the engines' play calls hand back, read through the device.
#pragma once

#include <AL/al.h>

#include "audio/CDAudioTypes.h"

namespace cb::test {

// A play call's result names a source unless it is one of the two failures.
inline bool isSourceName(ALuint result) { return result != kSoundNotPlayed && result != kSoundNoSource; }

inline ALint sourceState(ALuint source) {
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

}  // namespace cb::test
