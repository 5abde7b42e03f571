// One fuzz input through the readers of the story stages' files: its first
// byte chooses the level file reader, the gold-pattern archive reader or the
// staff roll's reader (the rest of the input enciphered as the file is);
// the rest is the file. Shared by the libFuzzer target and the corpus replay
// test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int storyLevelFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
