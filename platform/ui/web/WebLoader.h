// The one way a web view loads anything: the main document, scripts named by
// `src`, images and frames. Registered protocol handlers are asked first (the
// ad layer answers some script names itself); what no handler takes goes out
// over HTTP. Only http, https and the ad layer's message scheme are loaded;
// the message scheme only through a handler.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cb {
class HttpClient;
class RunLoop;
}  // namespace cb

namespace cb::ui {

struct WebRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of a header (names compare without case), "" when absent.
  std::string header(std::string_view name) const;
  void setHeader(const std::string& name, const std::string& value);
};

struct WebResponse {
  std::string url;
  int statusCode = 0;  // 0 when the answer did not come over HTTP
  std::string mimeType;
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
  std::string error;  // empty when an answer came
  bool ok() const { return error.empty(); }
};

class WebProtocolHandler {
 public:
  using Respond = std::function<void(WebResponse)>;
  virtual ~WebProtocolHandler() = default;
  // Asked on the main thread for every request, the last registered first.
  virtual bool canHandle(const WebRequest& request) = 0;
  // Answers once through `respond`, at once or later, from any thread.
  virtual void startLoading(const WebRequest& request, Respond respond) = 0;
};

class WebLoader {
 public:
  using Completion = std::function<void(const WebResponse&)>;
  // Bodies beyond this are refused: a banner page and its pieces are far smaller.
  static constexpr size_t kMaxBodyBytes = 8u << 20;
  static constexpr const char* kMessageScheme = "admsg";

  // Completions run on `loop` (the main loop when nullptr).
  explicit WebLoader(RunLoop* loop = nullptr);
  // Pending completions are dropped.
  ~WebLoader();
  WebLoader(const WebLoader&) = delete;
  WebLoader& operator=(const WebLoader&) = delete;

  // The loader web views use unless given another.
  static WebLoader& shared();

  // Handlers registered later are asked first.
  void registerProtocol(std::shared_ptr<WebProtocolHandler> handler);
  void unregisterProtocol(const std::shared_ptr<WebProtocolHandler>& handler);

  // Whether a URL's scheme may be loaded at all.
  static bool isLoadableScheme(std::string_view scheme);

  // Starts a load; the completion runs once on the loop, never before this
  // returns, unless the load is cancelled first.
  uint64_t load(WebRequest request, Completion completion);
  void cancel(uint64_t id);
  size_t pendingCount() const;

 private:
  struct Shared;
  static void finish(const std::shared_ptr<Shared>& shared, uint64_t id, WebResponse response);

  std::shared_ptr<Shared> shared_;
  std::vector<std::shared_ptr<WebProtocolHandler>> handlers_;
  std::unique_ptr<HttpClient> http_;  // made on first use: it runs a thread
  std::map<uint64_t, uint64_t> httpIds_;
};

}  // namespace cb::ui
