// One fuzz input through the saved-game loader, as it sees a user.dat after
// decryption. Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int saveDataFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
