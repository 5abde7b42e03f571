// One fuzz input through the TMX parser. Shared by the libFuzzer target and
// the corpus replay test, so both run exactly the same checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int tmxFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
