// One fuzz input through the cached-file reader: the first line is the
// server's Last-Modified value, the rest the file's content. Shared by the
// libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int adCachedFileFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
