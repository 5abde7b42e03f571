// One fuzz input through the payment queue file's reader and writer. Shared by the libFuzzer target and the
// corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int paymentsFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
