// Pictures a page shows and the picture a page is drawn into: RGBA, 8 bits
// per channel, straight alpha, rows top to bottom.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cb {
class RunLoop;
}

namespace cb::ui {

struct WebBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4

  WebBitmap() = default;
  WebBitmap(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
  const uint8_t* pixel(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  uint8_t* pixel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Larger pictures are not decoded: a banner's pictures are small.
inline constexpr int kMaxImageSide = 4096;

// A PNG picture, or nullptr when the bytes are not one (or too large).
std::shared_ptr<const WebBitmap> decodeImage(std::string_view bytes);
// The size a PNG says it has, read from its header only; false when the
// bytes are not a PNG within the side limit.
bool imageSize(std::string_view bytes, int* width, int* height);
// Pictures waiting for the decoder at most, in number and in bytes; more are refused.
inline constexpr size_t kMaxQueuedDecodes = 64;
inline constexpr size_t kMaxQueuedDecodeBytes = 64u << 20;
// Decodes on the decoder's thread, in turn; `done` runs on `loop` with the
// picture (nullptr when it is none). False when the queue is full: then
// nothing is queued and `done` never runs.
bool decodeImageInBackground(std::string bytes, RunLoop& loop,
                             std::function<void(std::shared_ptr<const WebBitmap>)> done, const void* owner = nullptr);
// Drops the owner's waiting decodes. Once it returns, no decode of the owner
// reaches its loop any more, so the loop may go.
void cancelImageDecodes(const void* owner);

}  // namespace cb::ui
