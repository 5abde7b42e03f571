// The game's display font and the colours its screens share, one definition
// for every file (files that are compiled together name them alike).
#pragma once

#include "engine/base/ccTypes.h"

namespace cb::look {

inline constexpr const char* kFont = "Nougat";
inline constexpr ccColor3B kWhite = {255, 255, 255};
inline constexpr ccColor3B kYellow = {255, 240, 0};
inline constexpr ccColor3B kTitleColor = {0, 190, 222};

}  // namespace cb::look
