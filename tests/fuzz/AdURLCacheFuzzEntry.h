// One fuzz input through the URL cache's readers: a stored entry's keyed
// archive, and the response headers that decide how long an answer is kept.
// Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int adURLCacheFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
