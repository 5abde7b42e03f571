/*
 * Runs HTTP requests on one worker thread that drives a curl multi handle. send() and cancel()
 * only queue work under the mutex and wake the multi handle. loop() takes both queues, starts each
 * Transfer's easy handle, performs, and passes finished handles to completed(), which either
 * restarts an allowed same-host redirect or calls finish(). The URL policy of parseUrl,
 * isLoopbackHost and isAllowedUrl is checked before the first request and before every redirect.
 * Every completion, including cancellations at shutdown, runs on the worker thread.
 */
#include "platform/services/Http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/services/SettingKeys.h"

namespace cb {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// call_once makes the first parser or client to arrive do the global curl setup, from whichever
// thread that is.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An absent part reads as an empty string; the text curl allocates is copied and then freed.
std::string urlPart(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string s(value);
  curl_free(value);
  return s;
}

}  // namespace

bool parseUrl(const std::string& url, UrlParts& out, std::string* why) {
  globalInit();
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  if (ok) {
    out.scheme = lower(urlPart(u, CURLUPART_SCHEME));
    out.host = lower(urlPart(u, CURLUPART_HOST));
    // curl gives an IPv6 host in brackets, e.g. "[::1]"; stripping them lets isLoopbackHost hand
    // "::1" to inet_pton.
    if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
      out.host = out.host.substr(1, out.host.size() - 2);
    std::string port = urlPart(u, CURLUPART_PORT);
    out.port = port.empty() ? 0 : std::atoi(port.c_str());
    out.hasCredentials = !urlPart(u, CURLUPART_USER).empty() || !urlPart(u, CURLUPART_PASSWORD).empty();
    // Any other scheme, or a URL without a host, fails even when curl parsed it.
    ok = (out.scheme == "http" || out.scheme == "https") && !out.host.empty();
  }
  curl_url_cleanup(u);
  if (!ok && why) *why = "not an http or https URL: " + url;
  return ok;
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr a4{};
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (inet_pton(AF_INET6, host.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
  return false;
}

size_t maxResponseBytesSetting() {
  // Read on every call, so a changed setting applies to the next send() that leaves
  // maxResponseBytes at 0.
  return static_cast<size_t>(Settings::current()->getPositive(settings::kHttpMaxResponseBytes));
}

// The parse reason comes first, then credentials, then plain http to a non-loopback host; https to
// any host passes.
bool isAllowedUrl(const std::string& url, std::string* why) {
  UrlParts p;
  if (!parseUrl(url, p, why)) return false;
  if (p.hasCredentials) {
    if (why) *why = "credentials in the URL are not sent";
    return false;
  }
  if (p.scheme == "http" && !isLoopbackHost(p.host)) {
    if (why) *why = "plain http is only allowed to this machine: " + url;
    return false;
  }
  return true;
}

struct HttpClient::Impl {
  // One request's state across its redirects. Its address is given to curl as write, header and
  // private data, so it sits behind a unique_ptr and must not move while its easy handle runs.
  struct Transfer {
    uint64_t id = 0;
    HttpRequest request;
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    int redirectsLeft = 0;
    std::string host;
    size_t bodyLimit = 0;
    bool bodyTooLarge = false;
  };

  CURLM* multi = nullptr;
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> incoming;
  std::vector<uint64_t> cancels;
  std::unordered_map<uint64_t, std::unique_ptr<Transfer>> running;  // worker thread only
  // Raised by send() before queuing and lowered just before a completion, so it can be read from
  // any thread.
  std::atomic<size_t> inFlight{0};
  std::atomic<uint64_t> nextId{1};
  // Guarded by mutex; set only by the destructor.
  bool stopping = false;
  std::thread thread;

  static size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Comparing with the room left lets the body reach exactly bodyLimit: with a limit of 10 and 8
    // bytes held, a 3-byte chunk is refused and a 2-byte chunk kept.
    if (size * n > t->bodyLimit - t->response.body.size()) {
      t->bodyTooLarge = true;
      return 0;  // curl ends the transfer with a write error
    }
    t->response.body.insert(t->response.body.end(), data, data + size * n);
    return size * n;
  }
  static size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) t->response.headers.clear();  // a new response (after a redirect)
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string value = line.substr(colon + 1);
      // The value loses leading spaces and tabs and trailing CR, LF and spaces; a repeated header
      // name keeps only its last value.
      value.erase(0, value.find_first_not_of(" \t"));
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
      t->response.headers[lower(line.substr(0, colon))] = value;
    }
    return size * n;
  }

  // Sets up the easy handle for the transfer's current URL; false with the error filled.
  bool start(Transfer& t) {
    std::string why;
    // start runs again for every redirect, so each target is checked here too; a refused first URL
    // goes to finish with no traffic.
    if (!isAllowedUrl(t.request.url, &why)) {
      t.response.error = why;
      return false;
    }
    UrlParts parts;
    parseUrl(t.request.url, parts);
    // host is set only on the first start, so every redirect is compared with the original host.
    if (t.host.empty()) t.host = parts.host;
    t.easy = curl_easy_init();
    if (!t.easy) {
      t.response.error = "cannot create a transfer";
      return false;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are checked here, not by curl
    curl_easy_setopt(e, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // Keeps curl from using signals for its timeouts on this worker thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // The default 20 s becomes 20000 ms.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.timeoutSeconds * 1000.0));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    // Lets loop() find the Transfer from a finished easy handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_PROXY, "");  // no proxy from the environment
    if (t.headerList) curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
    for (auto& [name, value] : t.request.headers)
      t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    // An empty Expect header stops curl from sending Expect: 100-continue and waiting before a
    // POST body.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    if (t.request.method == "POST") {
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      // curl does not copy POSTFIELDS; the bytes stay in the Transfer's request until the handle
      // is released.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
    } else if (t.request.method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
    }
    // Cleared so a redirect's response starts empty.
    t.response.body.clear();
    t.response.headers.clear();
    curl_multi_add_handle(multi, e);
    return true;
  }

  void releaseEasy(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headerList) curl_slist_free_all(t.headerList);
    t.headerList = nullptr;
  }

  // The easy handle is released and inFlight lowered before the completion runs, so a completion
  // reading inFlight() no longer counts itself.
  void finish(std::unique_ptr<Transfer> t) {
    releaseEasy(*t);
    inFlight.fetch_sub(1);
    if (t->completion) t->completion(t->response);
  }

  void completed(Transfer* t, CURLcode code) {
    // Ownership moves out of running before the entry is erased; t stays valid through owned.
    std::unique_ptr<Transfer> owned = std::move(running[t->id]);
    running.erase(t->id);
    // Checked before the curl code, because a refused body chunk makes curl report a write error
    // that would otherwise be the message.
    if (t->bodyTooLarge) {
      t->response.error = "the response body is larger than " + std::to_string(t->bodyLimit) + " bytes";
      t->response.body.clear();
      t->response.statusCode = 0;
      finish(std::move(owned));
      return;
    }
    if (code != CURLE_OK) {
      t->response.error = curl_easy_strerror(code);
      t->response.statusCode = 0;
      finish(std::move(owned));
      return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    t->response.statusCode = status;
    t->response.finalUrl = t->request.url;
    char* location = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
    // With maxRedirects 5, the sixth 3xx completes as that 3xx response; a redirect refused by
    // host or policy also completes as the 3xx itself, with no error.
    if (status >= 300 && status < 400 && location && t->redirectsLeft > 0) {
      UrlParts next;
      std::string target(location);
      if (parseUrl(target, next) && next.host == t->host && isAllowedUrl(target)) {
        // The report goes on to the new address as it is: the body is what matters.
        t->redirectsLeft--;
        t->request.url = target;
        releaseEasy(*t);
        // When start fails, the transfer falls through to finish with start's error set alongside
        // the 3xx status.
        if (start(*t)) {
          running[t->id] = std::move(owned);
          return;
        }
      }
    }
    finish(std::move(owned));
  }

  void loop() {
    while (true) {
      // The queues are swapped out under the lock and worked on after it is released, so send()
      // and cancel() never wait on curl.
      std::deque<std::unique_ptr<Transfer>> fresh;
      std::vector<uint64_t> drop;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Nothing new starts once stopping is set; what is still queued is cancelled after the
        // loop.
        if (stopping) break;
        fresh.swap(incoming);
        drop.swap(cancels);
      }
      for (auto& t : fresh) {
        Transfer* raw = t.get();
        if (start(*raw)) {
          running[raw->id] = std::move(t);
        } else {
          finish(std::move(t));
        }
      }
      // Cancels run after new transfers start, so a request sent and cancelled within one pass is
      // found in running; an id not running is ignored.
      for (uint64_t id : drop) cancelRunning(id);
      int active = 0;
      curl_multi_perform(multi, &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
        if (t) completed(t, msg->data.result);
      }
      // Waits up to 200 ms for socket activity or a curl_multi_wakeup from send, cancel or the
      // destructor.
      curl_multi_poll(multi, nullptr, 0, 200, nullptr);
    }
    // Running transfers finish as cancelled; queued ones never got an easy handle and complete as
    // cancelled directly.
    std::vector<uint64_t> ids;
    for (auto& [id, t] : running) ids.push_back(id);
    for (uint64_t id : ids) cancelRunning(id);
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& t : incoming) {
      t->response.cancelled = true;
      inFlight.fetch_sub(1);
      if (t->completion) t->completion(t->response);
    }
    incoming.clear();
  }

  void cancelRunning(uint64_t id) {
    auto it = running.find(id);
    if (it == running.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    running.erase(it);
    t->response.cancelled = true;
    finish(std::move(t));
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {
  globalInit();
  impl_->multi = curl_multi_init();
  // The thread starts last, after the multi handle exists, since loop() uses it at once.
  impl_->thread = std::thread([this] { impl_->loop(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
  }
  // Wakes the poll so the worker sees stopping without waiting out the 200 ms.
  curl_multi_wakeup(impl_->multi);
  impl_->thread.join();
  // Only after join, since the worker uses the multi handle until loop returns.
  curl_multi_cleanup(impl_->multi);
}

uint64_t HttpClient::send(HttpRequest request, Completion completion) {
  auto t = std::make_unique<Impl::Transfer>();
  t->id = impl_->nextId.fetch_add(1);
  // Both limits are taken before the request is moved into the Transfer.
  t->redirectsLeft = request.maxRedirects;
  t->bodyLimit = request.maxResponseBytes;
  if (t->bodyLimit == 0) t->bodyLimit = maxResponseBytesSetting();
  t->request = std::move(request);
  t->completion = std::move(completion);
  uint64_t id = t->id;
  // Counted before queuing so inFlight() never misses a queued request.
  impl_->inFlight.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->incoming.push_back(std::move(t));
  }
  curl_multi_wakeup(impl_->multi);
  // The id is for cancel(); the completion may already have run by the time it is used.
  return id;
}

void HttpClient::cancel(uint64_t id) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cancels.push_back(id);
  }
  curl_multi_wakeup(impl_->multi);
}

size_t HttpClient::inFlight() const { return impl_->inFlight.load(); }

}  // namespace cb
