// One fuzz input through the web view's page load: the bytes are a page
// (markup and its scripts) loaded, run, tapped and drawn. Shared by the
// libFuzzer target and the corpus replay test, so both run the same checks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int webPageFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
