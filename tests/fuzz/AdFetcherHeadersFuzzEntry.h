// One fuzz input through the ad fetcher's reader of response headers: lines
// "Name: value". Shared by the libFuzzer target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int adFetcherHeadersFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
