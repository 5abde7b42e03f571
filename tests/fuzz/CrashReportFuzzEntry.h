// One fuzz input through the crash report reader and the text formatter, as
// the crashreport tool reads a player's report file. Shared by the libFuzzer
// target and the corpus replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cb::fuzz {

// Aborts when a check fails; returns 0 otherwise.
int crashReportFuzzOne(const uint8_t* data, size_t size);

}  // namespace cb::fuzz
