// Helpers of the web view tests: a recording delegate, a protocol handler
// answering from a table, PNG fixtures and running the main loop.
#pragma once

#include <png.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebContent.h"
#include "platform/ui/web/WebLoader.h"

namespace cb::test {

struct RecordingDelegate : ui::WebViewDelegate {
  struct Offer {
    ui::WebRequest request;
    ui::WebNavigationType type;
  };
  std::vector<Offer> offers;
  std::vector<std::string> events;  // "start", "finish", "fail:<code>"
  std::vector<ui::WebError> errors;
  // Answers by URL prefix; everything else is allowed.
  std::vector<std::pair<std::string, bool>> answers;

  bool shouldStartLoadWithRequest(ui::WebView*, const ui::WebRequest& request, ui::WebNavigationType type) override {
    offers.push_back({request, type});
    for (const auto& [prefix, allow] : answers)
      if (request.url.rfind(prefix, 0) == 0) return allow;
    return true;
  }
  void webViewDidStartLoad(ui::WebView*) override { events.push_back("start"); }
  void webViewDidFinishLoad(ui::WebView*) override { events.push_back("finish"); }
  void didFailLoadWithError(ui::WebView*, const ui::WebError& error) override {
    events.push_back("fail:" + std::to_string(error.code));
    errors.push_back(error);
  }
  bool offered(const std::string& url, ui::WebNavigationType* type = nullptr, ui::WebRequest* request = nullptr) const {
    for (const auto& o : offers)
      if (o.request.url == url) {
        if (type) *type = o.type;
        if (request) *request = o.request;
        return true;
      }
    return false;
  }
  bool ended() const {
    for (const auto& e : events)
      if (e == "finish" || e.rfind("fail", 0) == 0) return true;
    return false;
  }
};

// Answers requests whose URL is in its table; records the requests it took.
struct TableHandler : ui::WebProtocolHandler {
  std::map<std::string, std::string> bodies;
  std::mutex mutex;
  std::vector<ui::WebRequest> taken;

  bool canHandle(const ui::WebRequest& request) override { return bodies.count(request.url) != 0; }
  void startLoading(const ui::WebRequest& request, Respond respond) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      taken.push_back(request);
    }
    ui::WebResponse response;
    response.url = request.url;
    response.body = bodies[request.url];
    respond(std::move(response));
  }
};

// A PNG of one colour.
inline std::string solidPNG(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = a;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

// Runs the main loop until `done` or a few seconds pass (real time: loads come from other threads).
inline bool runUntil(const std::function<bool()>& done, double seconds = 5.0) {
  return RunLoop::main().runUntil(done, seconds);
}

}  // namespace cb::test
