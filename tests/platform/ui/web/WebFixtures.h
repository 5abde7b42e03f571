// Helpers of the web view tests: a recording delegate, a protocol handler
// answering from a table, PNG fixtures and running the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebContent.h"
#include "platform/ui/web/WebLoader.h"
#include "TestPages.h"

namespace cb::test {

// An Object, as the content holds its delegate weakly.
class RecordingDelegate : public Object, public ui::WebViewDelegate {
  CB_OBJECT(RecordingDelegate)

 public:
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
  void clear() {
    offers.clear();
    events.clear();
    errors.clear();
    answers.clear();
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

using testpages::solidPNG;

// Runs the main loop until `done` (real time: loads come from other threads).
// The bound is only for a fault: it returns as soon as `done` holds, and a
// loaded machine may take many times longer than an idle one.
inline bool runUntil(const std::function<bool()>& done, double seconds = 60.0) {
  return RunLoop::main().runUntil(done, seconds);
}

}  // namespace cb::test
