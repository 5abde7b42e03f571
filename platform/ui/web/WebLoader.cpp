/*
 * Routes page loads to protocol handlers or to HTTP and delivers each answer on the loader's run
 * loop. load() stores the completion under a fresh id, refuses URLs it cannot load, tries handlers
 * from the last registered, refuses message URLs no handler took, and otherwise sends an HTTP
 * request. Answers from any thread go through finish(), which posts to the loop; the completion is
 * taken out of pending only there, so a cancel() or the loader's end before that point drops the
 * answer.
 */
#include "platform/ui/web/WebLoader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "platform/services/Http.h"
#include "platform/ui/web/WebURL.h"

namespace cb::ui {

// Case-insensitive lookup of the first matching header, empty when absent; lengths are compared
// first because name need not end in a NUL.
std::string WebRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k.size() == name.size() && strncasecmp(k.c_str(), name.data(), name.size()) == 0) return v;
  return {};
}

// Overwrites the first header whose name matches case-insensitively, else appends, keeping header
// order.
void WebRequest::setHeader(const std::string& name, const std::string& value) {
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) {
      v = value;
      return;
    }
  headers.emplace_back(name, value);
}

// What answers from other threads reach: the loop and the waiting completions.
struct WebLoader::Shared {
  std::mutex mutex;
  RunLoop* loop = nullptr;  // null once the loader is gone
  // Completions by load id, removed when delivered or cancelled.
  std::map<uint64_t, Completion> pending;
  uint64_t nextId = 1;
};

WebLoader::WebLoader(RunLoop* loop) : shared_(std::make_shared<Shared>()) {
  shared_->loop = loop ? loop : &RunLoop::main();
}

// With loop cleared finish() posts nothing more, and with pending cleared tasks already posted
// find no completion.
WebLoader::~WebLoader() {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->loop = nullptr;
    shared_->pending.clear();
  }
  http_.reset();
}

WebLoader& WebLoader::shared() {
  // Never destroyed: loads may still be answered while the program ends.
  static WebLoader* loader = new WebLoader();
  return *loader;
}

void WebLoader::registerProtocol(std::shared_ptr<WebProtocolHandler> handler) {
  if (handler) handlers_.push_back(std::move(handler));
}

void WebLoader::unregisterProtocol(const std::shared_ptr<WebProtocolHandler>& handler) {
  handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

bool WebLoader::isLoadableScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == kMessageScheme;
}

size_t WebLoader::pendingCount() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->pending.size();
}

void WebLoader::finish(const std::shared_ptr<Shared>& shared, uint64_t id, WebResponse response) {
  // The posted task holds only a weak reference, so a queued task does not keep Shared alive.
  std::weak_ptr<Shared> weak = shared;
  std::lock_guard<std::mutex> lock(shared->mutex);
  if (!shared->loop) return;
  shared->loop->perform([weak, id, response = std::move(response)] {
    auto shared = weak.lock();
    if (!shared) return;
    Completion completion;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      auto it = shared->pending.find(id);
      if (it == shared->pending.end()) return;
      completion = std::move(it->second);
      shared->pending.erase(it);
    }
    completion(response);
  });
}

uint64_t WebLoader::load(WebRequest request, Completion completion) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    id = shared_->nextId++;
    shared_->pending.emplace(id, std::move(completion));
  }
  auto url = WebURL::parse(request.url);
  if (!url || !isLoadableScheme(url->scheme)) {
    std::fprintf(stderr, "web view: not loading %s: only http, https and %s are loaded\n", request.url.c_str(),
                 kMessageScheme);
    WebResponse refused;
    refused.url = request.url;
    refused.error = "unsupported URL";
    finish(shared_, id, std::move(refused));
    return id;
  }
  request.url = url->str();
  // Newest handler first, so a later registration takes over requests an earlier one also accepts.
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
    if (!(*it)->canHandle(request)) continue;
    std::weak_ptr<Shared> weak = shared_;
    auto once = std::make_shared<std::once_flag>();
    (*it)->startLoading(request, [weak, id, once](WebResponse response) {
      // A handler may call back more than once; only its first answer counts.
      std::call_once(*once, [&] {
        auto shared = weak.lock();
        if (!shared) return;  // the loader is gone
        // A body over kMaxBodyBytes is dropped and reported as an error.
        if (response.body.size() > kMaxBodyBytes) {
          response.body.clear();
          response.error = "response too large";
        }
        finish(shared, id, std::move(response));
      });
    });
    return id;
  }
  if (url->scheme == kMessageScheme) {
    WebResponse refused;
    refused.url = request.url;
    refused.error = "no handler for message URL";
    finish(shared_, id, std::move(refused));
    return id;
  }
  if (!http_) http_ = std::make_unique<HttpClient>();
  HttpRequest http;
  http.method = request.method;
  http.url = request.url;
  http.headers = request.headers;
  std::weak_ptr<Shared> weak = shared_;
  {
    // The HTTP id is forgotten when the answer is delivered.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Wraps the stored completion so the HTTP id is forgotten on delivery; the wrapper runs on the
    // loop like every completion.
    auto& completion = shared_->pending[id];
    completion = [this, id, inner = std::move(completion)](const WebResponse& r) {
      httpIds_.erase(id);
      inner(r);
    };
  }
  const uint64_t httpId = http_->send(std::move(http), [weak, id](const HttpResponse& answer) {
    auto shared = weak.lock();
    if (!shared) return;
    WebResponse response;
    response.url = answer.finalUrl;
    response.statusCode = static_cast<int>(answer.statusCode);
    response.headers = answer.headers;
    // The mime type is the content type before any parameters: "text/html; charset=utf-8" gives
    // "text/html".
    if (auto type = answer.headers.find("content-type"); type != answer.headers.end())
      response.mimeType = type->second.substr(0, type->second.find(';'));
    if (answer.cancelled) {
      response.error = "cancelled";
    } else if (!answer.error.empty()) {
      response.error = answer.error;
    } else if (answer.body.size() > kMaxBodyBytes) {
      response.error = "response too large";
    } else {
      response.body.assign(answer.body.begin(), answer.body.end());
    }
    finish(shared, id, std::move(response));
  });
  httpIds_[id] = httpId;
  return id;
}

// The completion goes first, so an answer already posted finds nothing; then a running HTTP
// request is stopped.
void WebLoader::cancel(uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->pending.erase(id);
  }
  if (auto it = httpIds_.find(id); it != httpIds_.end()) {
    if (http_) http_->cancel(it->second);
    httpIds_.erase(it);
  }
}

}  // namespace cb::ui
