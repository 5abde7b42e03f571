// A banner page's picture for the benchmarks: RGBA pixels written as PNG and
// served to a web view's loader for every address ending in one file name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestPages.h"
#include "platform/ui/web/WebLoader.h"

namespace cb::bench {

using testpages::encodePNG;

class BannerPicture : public ui::WebProtocolHandler {
 public:
  BannerPicture(std::string fileName, std::string png) : name_(std::move(fileName)), png_(std::move(png)) {}
  // Any address whose last path piece is the file's name.
  bool canHandle(const ui::WebRequest& request) override {
    const std::string& url = request.url;
    if (url.size() <= name_.size()) return false;
    const size_t at = url.size() - name_.size();
    return url[at - 1] == '/' && url.compare(at, name_.size(), name_) == 0;
  }
  void startLoading(const ui::WebRequest& request, Respond respond) override {
    ui::WebResponse response;
    response.url = request.url;
    response.mimeType = "image/png";
    response.body = png_;
    respond(std::move(response));
  }

 private:
  std::string name_;
  std::string png_;
};

}  // namespace cb::bench
