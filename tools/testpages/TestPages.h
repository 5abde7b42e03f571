// Pages that try a web view's bounds, for the web view's tests and the local
// ad service's hostile modes: many busy scripts, many large pictures (and
// the PNG writer the benchmarks' banner pictures use too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::testpages {

// A page of `count` scripts, each busy for a while.
std::string busyScriptsPage(int count);
// A page of `count` pictures from `pictureURL`, each under its own query
// string (so each is loaded and decoded on its own).
std::string picturesPage(int count, const std::string& pictureURL);
// RGBA8 rows top to bottom as PNG bytes; "" when they cannot be written.
std::string encodePNG(const std::vector<uint8_t>& rgba, int width, int height);
// A PNG of one colour; "" when it cannot be made.
std::string solidPNG(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

}  // namespace cb::testpages
