// Saves what the bound framebuffer shows as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cb::platform {

// `rgba` holds rows bottom first, as GL reads them; the file is top first.
bool writePNG(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, std::string* error);
bool saveFramebufferPNG(const std::string& path, int width, int height, std::string* error);

}  // namespace cb::platform
