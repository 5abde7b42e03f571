// One fuzz input through the analytics agent's saved-session reader: the
// keyed archive of a former session (or of the saved-session list) that the
// next launch unarchives and turns into a session record. Shared by the
// libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int sessionFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
