// One fuzz input through the video-page extractor's reading of a watch page:
// the first byte chooses the stream quality, the rest is the page. Shared by
// the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int videoPageFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
