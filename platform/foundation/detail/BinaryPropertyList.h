// The binary property list codec behind PropertyList. Written here rather
// than taken from libplist: its 2.2 reader trusts the file's counts and
// offsets, and its writer drops unsigned values above INT64_MAX, strings
// past a NUL and date precision below a microsecond.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace cb::detail {

constexpr char kBinaryPlistMagic[] = "bplist00";
constexpr size_t kBinaryPlistMagicLength = 8;

// The root (+1 in the Ref) or null with a message in `error`.
Ref<Object> readBinaryPropertyList(const uint8_t* bytes, size_t length, std::string& error);
bool writeBinaryPropertyList(const Object* root, std::vector<uint8_t>& out, std::string& error);

}  // namespace cb::detail
