// The local ad service: an HTTP server on a loopback address that plays the
// ad service's part for the SDK. It serves our own core script (with
// Last-Modified, answering 304 to a matching If-Modified-Since), ad
// responses with their "X-Adk-" headers (an HTML banner or interstitial, or
// a mediation response for the slot "mediation" whose networks' adapters are
// set by the caller and whose "@gw_" ping templates point back here), the
// rich-media scripts,
// an activation overlay and a landing page, and it records the impression
// and click pings and bad-ad reports it receives.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace cb::adservice {

class AdService {
 public:
  struct Options {
    std::string host = "127.0.0.1";  // loopback only
    int port = 0;                    // 0: a free port
    int refreshSeconds = 30;         // "X-Adk-Refresh-Rate" of banners
    // The core script's modification time (seconds since 1970).
    long long scriptModified = 1700000000;
    // The adapters of the mediation response's networks, in priority order;
    // the SDK's own adapter asks this service for the slot "mediated".
    std::vector<std::string> mediationAdapters = {"ADKMAdapterAdKitAds"};
    int networkTimeoutMillis = 5000;
    // Hostile answers, to see the SDK hold up against a bad service.
    enum class Hostile {
      None,
      LoopingScript,   // the core script never returns from building an ad URL
      SilentScript,    // the core script never answers
      GarbageHeaders,  // every "X-Adk-" header of a banner is nonsense
      HugeBody,        // a banner of 30 MB
      BusyScripts,     // a banner of a thousand busy scripts
      LargePictures,   // a banner of many large pictures (one picture under many query strings)
      // Every other banner (the first, third, ...) is a creative whose script
      // sends its page to a new address of itself before the page finishes,
      // on every load; the others are ordinary banners.
      SelfNavigating,
    };
    Hostile hostile = Hostile::None;
    // The banner's page reports a click through the SDK's "click" message as
    // soon as it is shown: a counted click where no one can tap (headless
    // runs). Its address carries an "ai" value, so with this service's host
    // among the SDK's click domains the click gets its signals.
    bool clickOnShow = false;
  };
  static constexpr size_t kHugeBodyBytes = 30u << 20;
  struct Request {
    std::string method, path, query, body;
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> params;  // the query, decoded
  };

  explicit AdService(Options options);
  AdService() : AdService(Options()) {}
  ~AdService();
  AdService(const AdService&) = delete;
  AdService& operator=(const AdService&) = delete;

  // False when the address cannot be bound (or is not a loopback one).
  bool start();
  void stop();
  // Serves until stop() (the program's main loop).
  void wait();
  // True while the listener serves.
  bool running() const;
  std::string baseUrl() const;
  int port() const { return port_; }

  void setMediationAdapters(std::vector<std::string> adapters);
  std::string mediationResponse(bool interstitial, const std::string& qdata) const;

  std::vector<Request> requests() const;
  std::vector<Request> requestsTo(const std::string& path) const;
  static const std::string& coreScript();

  // The request log keeps this many latest requests.
  static constexpr size_t kRequestLogLimit = 1000;
  static constexpr const char* kCoreScriptPath = "/adkit/static/core/core-v40.js";
  static constexpr int kBusyScripts = 1000;
  static constexpr int kLargePictures = 12;
  static constexpr int kLargePictureSide = 4096;
  static constexpr const char* kSelfNavigatingPath = "/creative";

 private:
  void record(const Request& r);
  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> listenerEnded_{false};
  std::atomic<int> bannersServed_{0};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::deque<Request> requests_;
};

}  // namespace cb::adservice
