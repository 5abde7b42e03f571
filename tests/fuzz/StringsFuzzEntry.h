// One fuzz input through the string table's reader and the formats filled
// from its texts (translations are outside input). Shared by the libFuzzer
// target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int stringsFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
