/*
 * Runs an HTTP request with libcurl on a worker thread and delivers response, data, progress,
 * completion or failure as tasks on the run loop that called start. URLRequest holds the address,
 * timeout, method, body and headers; URLResponse snapshots the final status, length, address and
 * headers. start retains the connection and the last posted task, finished, joins the worker and
 * releases it. cancel sets a flag that the progress callback reads to abort the transfer, and
 * clears every block. Redirects are followed by hand in run, each hop checked against the address
 * rules and sharing one deadline.
 */
#include "social/URLConnection.h"

#include <curl/curl.h>

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/services/Http.h"

namespace cb {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips whitespace from both ends; a string that is all whitespace becomes empty.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

void initCurlOnce() {
  // A function-local static is initialised once even when several threads get here together; the
  // result is not used.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

}  // namespace

// timeoutInterval is in seconds; run multiplies it by 1000 to set its deadline.
URLRequest* URLRequest::requestWithURL(const std::string& url, double timeoutInterval) {
  Ref<URLRequest> r = adopt(new URLRequest());
  r->url_ = url;
  r->timeout_ = timeoutInterval;
  return static_cast<URLRequest*>(r.detach()->autorelease());
}

// Field names match without regard to case: setting "content-type" after "Content-Type" replaces
// the value but keeps the first spelling and its place in the order.
void URLRequest::setValueForHTTPHeaderField(const std::string& value, const std::string& field) {
  for (auto& h : headers_) {
    if (lower(h.first) == lower(field)) {
      h.second = value;
      return;
    }
  }
  headers_.emplace_back(field, value);
}

URLResponse* URLResponse::responseWithURL(std::string url, long statusCode, int64_t expectedContentLength,
                                          std::map<std::string, std::string> headers) {
  Ref<URLResponse> r = adopt(new URLResponse());
  r->url_ = std::move(url);
  r->status_ = statusCode;
  r->expected_ = expectedContentLength;
  r->headers_ = std::move(headers);
  return static_cast<URLResponse*>(r.detach()->autorelease());
}

// ---------------------------------------------------------------------------

void URLConnection::asyncConnectionWithRequest(URLRequest* request, CompletionBlock completionBlock,
                                               ErrorBlock errorBlock, ProgressBlock uploadPorgressBlock,
                                               ProgressBlock downloadProgressBlock) {
  Ref<URLConnection> connection = adopt(new URLConnection());
  // If initialisation fails (no request), the Ref frees the new connection on return and no block
  // is ever called.
  if (!connection->initWithRequest(request, std::move(completionBlock), std::move(errorBlock),
                                   std::move(uploadPorgressBlock), std::move(downloadProgressBlock)))
    return;
  connection->start();  // the load holds it from here
}

void URLConnection::asyncConnectionWithRequest(URLRequest* request, CompletionBlock completionBlock,
                                               ErrorBlock errorBlock) {
  asyncConnectionWithRequest(request, std::move(completionBlock), std::move(errorBlock), nullptr, nullptr);
}

void URLConnection::asyncConnectionWithURLString(const std::string& url, CompletionBlock completionBlock,
                                                 ErrorBlock errorBlock) {
  asyncConnectionWithRequest(URLRequest::requestWithURL(url), std::move(completionBlock), std::move(errorBlock));
}

bool URLConnection::initWithRequest(URLRequest* request, CompletionBlock completionBlock, ErrorBlock errorBlock,
                                    ProgressBlock uploadPorgressBlock, ProgressBlock downloadProgressBlock) {
  if (!request) return false;
  request_ = Ref<URLRequest>(request);
  completionBlock_ = std::move(completionBlock);
  errorBlock_ = std::move(errorBlock);
  uploadBlock_ = std::move(uploadPorgressBlock);
  downloadBlock_ = std::move(downloadProgressBlock);
  return true;
}

URLConnection::~URLConnection() {
  // Normally finished has already joined the worker; this covers a connection that is destroyed by
  // another path.
  if (worker_.joinable()) worker_.join();
}

void URLConnection::start() {
  // A second start while the worker exists, or a start without a request, does nothing.
  if (worker_.joinable() || !request_) return;
  data_ = Ref<Data>(Data::data());
  retain();  // released after the last event has been delivered
  // Read once on the starting thread; zero turns the body limit off, since onBody checks limit
  // before comparing.
  bodyLimit_ = maxResponseBytesSetting();
  // Captured so every event returns to the thread that called start.
  RunLoop* loop = &RunLoop::current();
  worker_ = std::thread([this, loop] { run(loop); });
}

void URLConnection::cancel() {
  cancelled_ = true;
  // Clearing the blocks means tasks already posted deliver nothing, including didFinishLoading and
  // didFailWithError, which do not check the flag.
  completionBlock_ = nullptr;
  errorBlock_ = nullptr;
  uploadBlock_ = nullptr;
  downloadBlock_ = nullptr;
}

void URLConnection::didReceiveResponse(URLResponse* response) {
  if (cancelled_) return;
  response_ = Ref<URLResponse>(response);
  // -1 marks an unknown length, and that turns off download progress in didReceiveData.
  downloadSize_ = response ? response->expectedContentLength() : -1;
}

void URLConnection::didReceiveData(const uint8_t* bytes, size_t length) {
  if (cancelled_) return;
  data_->appendBytes(bytes, length);
  if (downloadSize_ != -1 && downloadBlock_) {
    // Reports the fraction received: 500 of 2000 expected bytes gives 0.25.
    downloadBlock_(static_cast<float>(data_->length()) / static_cast<float>(downloadSize_));
  }
}

void URLConnection::didSendBodyData(int64_t, int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) {
  if (uploadBlock_) {
    // The per-chunk count is ignored; 300 of 1200 bytes written gives 0.25. onProgress posts only
    // when the expected total is above zero.
    uploadBlock_(static_cast<float>(totalBytesWritten) / static_cast<float>(totalBytesExpectedToWrite));
  }
}

void URLConnection::didFinishLoading() {
  if (completionBlock_) completionBlock_(data_.get(), response_.get());
}

void URLConnection::didFailWithError(SocialError* error) {
  if (errorBlock_) errorBlock_(error);
}

void URLConnection::finished() {
  // Runs on the loop as the last task. release balances the retain in start and may destroy this
  // object, so nothing may follow it.
  if (worker_.joinable()) worker_.join();
  release();
}

// The worker: libcurl's callbacks become tasks on the starting loop.
void URLConnection::run(RunLoop* loop) {
  // Per-run state on the worker's stack, reached by the libcurl callbacks through their user
  // pointers. It lasts across redirect hops; run resets the per-answer fields before each hop.
  struct Transfer {
    Transfer(URLConnection* s, RunLoop* l) : self(s), loop(l) {}
    URLConnection* self;
    RunLoop* loop;
    CURL* curl = nullptr;
    bool responsePosted = false;
    size_t received = 0;
    size_t limit = 0;
    bool tooLarge = false;
    curl_off_t lastUpload = -1;
    std::map<std::string, std::string> headers;
    long status = 0;  // of the answer being read

    void post(std::function<void()> task) {
      // The Ref keeps the connection alive until the task has run on the loop.
      Ref<URLConnection> keep(self);
      loop->perform([keep, task = std::move(task)] { task(); });
    }
    // Posts at most once per run, at the first body bytes or at completion. Headers are copied
    // because the worker keeps writing to them; a negative length becomes -1.
    void postResponse() {
      if (responsePosted) return;
      responsePosted = true;
      long status = 0;
      curl_off_t length = -1;
      char* url = nullptr;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url);
      std::string where = url ? url : "";
      auto fields = headers;
      URLConnection* s = self;
      post([s, status, length, where, fields] {
        s->didReceiveResponse(URLResponse::responseWithURL(where, status, length < 0 ? -1 : length, fields));
      });
    }
    static size_t onHeader(char* data, size_t size, size_t n, void* user) {
      auto* t = static_cast<Transfer*>(user);
      const std::string line(data, size * n);
      if (line.rfind("HTTP/", 0) == 0) {
        t->headers.clear();  // a new response (after a 100 or a redirect)
        const size_t blank = line.find(' ');
        // "HTTP/1.1 200 OK" gives atol("200 OK"), which is 200. A status line without a space
        // gives 0.
        t->status = blank == std::string::npos ? 0 : std::atol(line.c_str() + blank + 1);
      } else if (const size_t colon = line.find(':'); colon != std::string::npos) {
        // Keys are lowercased and trimmed, so lookups such as "location" need no case handling; a
        // repeated field keeps its last value. The blank line that ends the headers has no colon
        // and is skipped.
        t->headers[lower(trim(line.substr(0, colon)))] = trim(line.substr(colon + 1));
      }
      return size * n;
    }
    // A redirect's answer (a 3xx naming another address) is not the body
    // asked for. Told from the headers: libcurl resolves the address only
    // once the answer is over.
    bool redirecting() const { return status >= 300 && status < 400 && headers.count("location"); }
    static size_t onBody(char* data, size_t size, size_t n, void* user) {
      auto* t = static_cast<Transfer*>(user);
      const size_t length = size * n;
      // A redirect's body is swallowed, reported to libcurl as consumed, and not counted against
      // the limit.
      if (t->redirecting()) return length;
      t->received += length;
      if (t->limit && t->received > t->limit) {
        t->tooLarge = true;
        // Returning less than length makes libcurl stop with a write error. run checks tooLarge
        // first, so the error reported is the size one. With a limit of 1000, chunks of 600 and
        // 600 reach 1200 and abort on the second chunk.
        return 0;
      }
      t->postResponse();
      std::vector<uint8_t> bytes(data, data + length);
      URLConnection* s = t->self;
      t->post([s, bytes = std::move(bytes)] { s->didReceiveData(bytes.data(), bytes.size()); });
      return length;
    }
    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
      auto* t = static_cast<Transfer*>(user);
      if (t->self->cancelled_) return 1;  // aborts the transfer
      // Posts only when the upload has moved forward. previous starts at 0 so the first report's
      // increment is the whole amount written so far.
      if (ultotal > 0 && ulnow != t->lastUpload && ulnow > 0) {
        const curl_off_t previous = t->lastUpload < 0 ? 0 : t->lastUpload;
        t->lastUpload = ulnow;
        URLConnection* s = t->self;
        t->post([s, previous, ulnow, ultotal] { s->didSendBodyData(ulnow - previous, ulnow, ultotal); });
      }
      return 0;
    }
  } t(this, loop);

  auto fail = [&](long code, const std::string& message) {
    URLConnection* s = this;
    t.post([s, code, message] {
      s->didFailWithError(SocialError::errorWithDomain(kURLConnectionErrorDomain, code, message));
    });
  };

  // Redirects are followed here, not by libcurl, so that every address a
  // redirect names meets the same rules as the first one.
  const URLRequest& request = *request_;
  // These three may change as redirects are followed; the request itself stays untouched.
  std::string url = request.URL();
  std::string method = request.HTTPMethod();
  bool sendBody = !request.HTTPBody().empty();
  int redirectsLeft = kMaxRedirects;
  // One deadline covers every hop. If the timeout is 10 s and the first hop takes 4 s, the next
  // hop gets about 6000 ms as its curl timeout.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(request.timeoutInterval() * 1000.0));
  initCurlOnce();
  t.limit = bodyLimit_;
  for (bool first = true;; first = false) {
    std::string why;
    UrlParts parts;
    if (!isAllowedUrl(url, &why) || !parseUrl(url, parts)) {
      fail(kErrorRefusedURL,
           std::string(first ? "The address is refused: " : "The redirect is refused: ") + (why.empty() ? url : why));
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      fail(CURLE_OPERATION_TIMEDOUT, "The request timed out.");
      break;
    }
    t.curl = curl_easy_init();
    t.headers.clear();
    t.status = 0;
    t.lastUpload = -1;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headerList = nullptr;
    CURL* e = t.curl;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Limits the transfer to http and https, leaves redirects to this loop, ignores .netrc
    // credentials, avoids signals on the worker thread, and turns proxies off with an empty proxy
    // string.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    for (const auto& [name, value] : request.allHTTPHeaderFields())
      headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    if (headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList);
    if (sendBody) {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // libcurl reads the body from this pointer without copying it; request_ keeps it alive for
      // the whole perform.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.HTTPBody().data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.HTTPBody().size()));
    }
    // A custom method replaces only the verb; a body is still sent when sendBody is set.
    if (!method.empty()) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    const CURLcode code = curl_easy_perform(e);
    std::string next;
    long status = 0;
    // A hop counts as a redirect only if the transfer succeeded within the limit and its final
    // headers were a 3xx with Location. REDIRECT_URL gives the target already resolved against the
    // current address.
    if (code == CURLE_OK && !t.tooLarge && t.redirecting()) {
      char* location = nullptr;
      curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      next = location ? location : "";
    }
    bool done = true;
    if (t.tooLarge) {
      fail(kErrorBodyTooLarge, "The response body is larger than " + std::to_string(t.limit) + " bytes.");
    } else if (code != CURLE_OK) {
      fail(code, errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code)));
    } else if (!next.empty()) {
      // With kMaxRedirects at 3, three redirects are followed and the fourth fails.
      if (redirectsLeft-- <= 0) {
        fail(CURLE_TOO_MANY_REDIRECTS, "Too many redirects.");
      } else {
        // As browsers do: a 303, and a POST answered by a 301 or 302, go on as a GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && sendBody && method.empty())) {
          sendBody = false;
          if (status == 303) method.clear();
        }
        url = next;
        done = false;
      }
    } else {
      // The response is posted before the finish task, because the completion block reads
      // response_. With an empty body this is its first post.
      t.postResponse();
      URLConnection* s = this;
      t.post([s] { s->didFinishLoading(); });
    }
    // Handles and headers are created fresh for each hop and freed after it, whatever the outcome.
    curl_slist_free_all(headerList);
    curl_easy_cleanup(e);
    t.curl = nullptr;
    // Cancelling also stops the loop between hops, even when a redirect is pending.
    if (done || cancelled_) break;
  }
  // The last task: the thread ends here, so joining it there is quick.
  URLConnection* s = this;
  loop->perform([s] { s->finished(); });
}

}  // namespace cb
