// One fuzz input through the mediation configuration reader: JSON text as a
// mediation response. Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int adMediationConfigFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
