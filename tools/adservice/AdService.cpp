/*
 * Runs an HTTP server on a loopback address that stands in for an ad network during tests. start
 * registers handlers for the core script, ad and mediation requests, landing pages, tracking
 * pings, script stubs and pictures, then binds a port and runs the listener on its own thread.
 * Handled requests are copied into a bounded log, which tests read through requests() or
 * requestsTo(). Options can pick a hostile mode that changes what the script or ad endpoint
 * returns. The mutex guards the log and the mediation adapter list, both of which change while the
 * server runs; stop must end the listener thread before the object goes away.
 */
#include "AdService.h"

#include <httplib.h>

#include <cstdio>
#include <chrono>
#include <ctime>

#include "CoreScript.h"
#include "TestPages.h"

namespace cb::adservice {

namespace {

// Formats Unix seconds as an HTTP date in UTC; for example, 0 gives "Thu, 01 Jan 1970 00:00:00
// GMT".
std::string httpDate(long long t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// -1 when the text is no HTTP date.
long long parseHttpDate(const std::string& text) {
  std::tm tm{};
  // strptime parses only up to the seconds, so the trailing zone name is not checked; timegm reads
  // the fields as UTC, which makes the result comparable with scriptModified.
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S", &tm);
  if (!end) return -1;
  return static_cast<long long>(timegm(&tm));
}

// Replaces the four characters that could open a tag or end a double-quoted attribute; every other
// character is copied as is.
std::string htmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Keeps letters, digits and -_.~ and writes every other byte as an uppercase %XX, so "a b/c"
// becomes a%20b%2Fc; buf holds the three characters plus the terminator.
std::string urlEncode(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// A creative that sends its page to a new address of itself while it loads.
std::string selfNavigatingCreative() {
  // The script loads kSelfNavigatingPath, whose handler returns this same page, so the page keeps
  // navigating for as long as it is shown.
  return std::string(
             "<html><body style=\"margin:0;background-color:#b81d6f\">"
             "<script>location.href = '") +
         AdService::kSelfNavigatingPath + "?again';</script></body></html>";
}

// Accepts "localhost", "::1" and any host that starts with "127."; rfind at position 0 tests only
// the prefix.
bool isLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

}  // namespace

const std::string& AdService::coreScript() {
  // Built from kCoreScriptText on the first call only; the returned reference stays valid for the
  // rest of the program.
  static const std::string script = kCoreScriptText;
  return script;
}

namespace {
// The core script as a hostile service serves it: a later definition replaces the builder.
std::string servedCoreScript(AdService::Options::Hostile hostile) {
  // In JavaScript, a later function declaration with the same name wins, so LoopingScript makes
  // the builder never return and SilentScript makes it return undefined; any other mode serves the
  // script unchanged.
  switch (hostile) {
    case AdService::Options::Hostile::LoopingScript:
      return AdService::coreScript() + "\nfunction ADK_buildAdURL(params) { while (true) {} }\n";
    case AdService::Options::Hostile::SilentScript:
      return AdService::coreScript() + "\nfunction ADK_buildAdURL(params) {}\n";
    default: return AdService::coreScript();
  }
}
}  // namespace

// The server object exists from construction, but no port is bound until start.
AdService::AdService(Options options) : options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {}

// Stopping here keeps the listener thread from running on after the members it uses are destroyed.
AdService::~AdService() { stop(); }

void AdService::record(const Request& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A service left running keeps only its latest requests.
  if (requests_.size() >= kRequestLogLimit) requests_.pop_front();
  requests_.push_back(r);
}

std::vector<AdService::Request> AdService::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copies the log under the lock, so callers get a snapshot that later requests cannot change.
  return {requests_.begin(), requests_.end()};
}

// Matches the exact path only; the query string is not part of path, so "/imp?x" is found under
// "/imp".
std::vector<AdService::Request> AdService::requestsTo(const std::string& path) const {
  std::vector<Request> out;
  for (const auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

std::string AdService::baseUrl() const {
  const std::string& h = options_.host;
  return "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" + std::to_string(port_);
}

void AdService::setMediationAdapters(std::vector<std::string> adapters) {
  // Takes the lock because mediationResponse reads the list on the server thread.
  std::lock_guard<std::mutex> lock(mutex_);
  options_.mediationAdapters = std::move(adapters);
}

std::string AdService::mediationResponse(bool interstitial, const std::string& qdata) const {
  std::vector<std::string> adapters;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the list under the lock, then builds the reply without holding it.
    adapters = options_.mediationAdapters;
  }
  const std::string base = baseUrl();
  const std::string common = "ad_loc=@gw_adlocid@&qdata=@gw_qdata@&js=@gw_sdkver@&session_id=@gw_sessid@&seq_num=@gw_seqnum@";
  std::string networks;
  // Adds one network per adapter, numbered from 1; for adapters {A, B} this gives ids 1 and 2 with
  // allocation ids alloc-1 and alloc-2.
  for (size_t i = 0; i < adapters.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    networks += std::string(i ? "," : "") + "{\"id\":" + id + ",\"adapters\":[\"" + adapters[i] +
                "\"],\"data\":{\"pubid\":\"mediated\"},\"allocation_id\":\"alloc-" + id + "\"}";
  }
  // The @gw_...@ placeholders stay as literal text in the reply, and the tracking URLs point back
  // at this server's /imp, /clk and /nofill routes.
  return std::string("{\"ad_type\":\"") + (interstitial ? "interstitial" : "banner") + "\",\"qdata\":\"" + qdata +
         "\",\"settings\":{\"refresh\":" + std::to_string(options_.refreshSeconds) +
         ",\"ad_network_timeout_millis\":" + std::to_string(options_.networkTimeoutMillis) +
         ",\"imp_urls\":[\"" + base + "/imp?" + common +
         "&ad_network_id=@gw_adnetid@&alloc=@gw_allocid@&nr=@gw_adnetrefresh@&adt=@gw_adt@&aec=@gw_aec@\"]"
         ",\"click_urls\":[\"" + base + "/clk?" + common + "&ad_network_id=@gw_adnetid@&nr=@gw_adnetrefresh@\"]"
         ",\"nofill_urls\":[\"" + base + "/nofill?" + common + "&aec=@gw_aec@&adt=@gw_adt@\"]},"
         "\"ad_networks\":[" + networks + "]}";
}

// Returns false if the host is not loopback, if binding fails, or if the listener is not running
// within ten seconds.
bool AdService::start() {
  // Nothing here is meant for other machines.
  if (!isLoopback(options_.host)) return false;
  httplib::Server& s = *server_;
  // Headers and body go out as separate writes: without this the body waits
  // for the client's delayed acknowledgement (some 40 ms on loopback).
  s.set_tcp_nodelay(true);
  // The date is formatted once and shared by both script routes, so their Last-Modified headers
  // always match.
  const std::string modified = httpDate(options_.scriptModified);
  // Logged once handled, before the answer goes out: a client that has its
  // answer finds the request in the log, in the order it was answered.
  s.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    for (const auto& [k, v] : req.headers) r.headers[k] = v;
    for (const auto& [k, v] : req.params) r.params[k] = v;
    size_t q = req.target.find('?');
    // Keeps the raw text after '?' alongside the parsed params, so tests can check the exact order
    // and encoding.
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    record(r);
  });
  const std::string served = servedCoreScript(options_.hostile);
  s.Get(kCoreScriptPath, [this, modified, served](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Last-Modified", modified);
    if (req.has_header("If-Modified-Since")) {
      long long since = parseHttpDate(req.get_header_value("If-Modified-Since"));
      // A client date at or after scriptModified gets a 304 with no body; an unreadable date gives
      // -1, which falls below any non-negative scriptModified, so the full script is sent.
      if (since >= options_.scriptModified) {
        res.status = 304;
        return;
      }
    }
    res.set_content(served, "application/javascript");
  });
  // This path always serves the unaltered core script with no 304 check, whatever the hostile
  // mode.
  s.Get("/adkit/search/core-v40.js", [this, modified](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", modified);
    res.set_content(coreScript(), "application/javascript");
  });
  s.Get("/adkit/ad", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string base = baseUrl();
    const std::string slot = req.get_param_value("slotname");
    const std::string seq = req.get_param_value("seq_num");
    // The tag carries slot and sequence number into every tracking and landing URL, so a ping can
    // be matched to the ad that caused it.
    const std::string tag = "slot=" + urlEncode(slot) + "&seq=" + urlEncode(seq);
    // The slot named "mediation" gets a JSON reply instead of a creative; its qdata is "q"
    // followed by the sequence number, so seq 3 gives q3.
    if (slot == "mediation") {
      res.set_header("X-Adk-Mediation", "true");
      res.set_content(mediationResponse(req.get_param_value("format") == "interstitial_mb", "q" + seq),
                      "application/json");
      return;
    }
    // The default banner's clickOnShow script carries the same /clk tag, encoded inside an admsg
    // click URL whose ai field is slot-seq.
    res.set_header("X-Adk-Tracking-Urls", base + "/imp?" + tag);
    res.set_header("X-Adk-Click-Tracking-Urls", base + "/clk?" + tag);
    res.set_header("X-Adk-Debug-Dialog", "Local ad service creative for " + slot);
    const std::string landing = base + "/landing?" + tag;
    // An interstitial is a full page with a link to the landing page and a close link that uses
    // the admsg scheme.
    if (req.get_param_value("format") == "interstitial_mb") {
      res.set_header("X-Adk-Orientation", "portrait");
      res.set_content(
          "<html><body style=\"margin:0;background-color:#202840;color:#ffffff\">"
          "<h1>Cinderbramble</h1><p>An interstitial from the local ad service.</p>"
          "<p><a href=\"" +
              landing +
              "\" style=\"color:#ffd040\">Visit the landing page</a></p>"
              "<p><a href=\"admsg://adkit/close\" style=\"color:#ffffff\">Close</a></p></body></html>",
          "text/html");
      return;
    }
    // Sends values for the address, refresh, size, timeout, orientation and flag headers that
    // parse as neither addresses nor numbers.
    if (options_.hostile == Options::Hostile::GarbageHeaders) {
      for (const char* name : {"X-Adk-Tracking-Urls", "X-Adk-Click-Tracking-Urls", "X-Adk-Debug-Dialog"})
        res.set_header(name, ":: \x01not//an address ");
      res.set_header("X-Adk-Refresh-Rate", "1e999x");
      res.set_header("X-Adk-Ad-Size", "NaNx-40");
      res.set_header("X-Adk-Interstitial-Timeout", "-inf");
      res.set_header("X-Adk-Orientation", "sideways");
      res.set_header("X-Adk-Disable-Activation-And-Scroll", "maybe");
    } else {
      res.set_header("X-Adk-Refresh-Rate", std::to_string(options_.refreshSeconds));
    }
    // Because of short-circuit evaluation, the counter moves only in this mode; the 1st, 3rd and
    // 5th banners navigate themselves, and the rest fall through to the normal banner.
    if (options_.hostile == Options::Hostile::SelfNavigating && bannersServed_++ % 2 == 0) {
      res.set_content(selfNavigatingCreative(), "text/html");
      return;
    }
    if (options_.hostile == Options::Hostile::BusyScripts) {
      res.set_content(testpages::busyScriptsPage(kBusyScripts), "text/html");
      return;
    }
    if (options_.hostile == Options::Hostile::LargePictures) {
      res.set_content(testpages::picturesPage(kLargePictures, "/adkit/picture.png"), "text/html");
      return;
    }
    if (options_.hostile == Options::Hostile::HugeBody) {
      std::string body = "<html><body style=\"margin:0;background-color:#1d6fb8\"><div>";
      // The padding makes the body exactly kHugeBodyBytes long: the prefix, the x's, and the
      // 20-character closing tags added next.
      body.append(kHugeBodyBytes - body.size() - 20, 'x');
      body += "</div></body></html>";
      res.set_content(body, "text/html");
      return;
    }
    // The whole banner is the tap target.
    res.set_content(
        "<html><head><title>ad</title></head>"
        "<body style=\"margin:0;background-color:#1d6fb8;color:#ffffff\">"
        "<div id=\"creative\" onclick=\"location.href='" +
            landing +
            "'\" style=\"height:50px;background-color:#1d6fb8;color:#ffffff;font-size:16px\">"
            "Cinderbramble ads: " +
            htmlEscape(slot) + " #" + htmlEscape(seq) + "</div>" +
            (options_.clickOnShow
                 ? "<script>location.href='admsg://adkit/click?u=" +
                       urlEncode(base + "/clk?" + tag + "&ai=" + urlEncode(slot + "-" + seq)) + "';</script>"
                 : "") +
            "</body></html>",
        "text/html");
  });
  // Each load of this path returns the same self-navigating page, so the chain of navigations
  // never ends.
  s.Get(kSelfNavigatingPath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(selfNavigatingCreative(), "text/html");
  });
  // Echoes the slot from the tag, HTML-escaped, and links to a second page so that navigation
  // inside the landing view can be tested.
  s.Get("/landing", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Landing</title></head><body style=\"background-color:#ffffff\">"
        "<h1>Landing page</h1><p>You came from slot " +
            htmlEscape(req.get_param_value("slot")) + ".</p><p><a href=\"/landing/more\">More</a></p></body></html>",
        "text/html");
  });
  s.Get("/landing/more", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<html><body><h1>More</h1></body></html>", "text/html");
  });
  // The page immediately sends an admsg command with a=0 instead of showing any content.
  s.Get("/adkit/overlay", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><body style=\"background-color:transparent\">"
        "<script>location.href='admsg://adkit/setNativeActivationOverlay?a=0';</script></body></html>",
        "text/html");
  });
  // All three script paths share one small stub whose close and open calls become admsg
  // navigations.
  for (const char* name : {"mraid_app_banner.js", "mraid_app_interstitial.js", "mraid_app_expanded_banner.js"}) {
    s.Get(std::string("/mraid/v1/") + name, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "var mraid = { getVersion: function () { return '1.0'; }, getState: function () { return "
          "'default'; }, close: function () { location.href = 'admsg://adkit/close'; }, open: "
          "function (u) { location.href = 'admsg://adkit/open?a=browser&u=' + encodeURIComponent(u); } };",
          "application/javascript");
    });
  }
  s.Get("/adkit/picture.png", [](const httplib::Request&, httplib::Response& res) {
    // One colour at the largest size a page shows: small to send, large to decode.
    static const std::string picture =
        testpages::solidPNG(kLargePictureSide, kLargePictureSide, 0xc0, 0xc0, 0xc0, 0xc0);
    res.set_content(picture, "image/png");
  });
  // Pings return an empty 200; their value to tests is the log entry the post-routing handler
  // makes.
  for (const char* ping : {"/imp", "/clk", "/nofill"})
    s.Get(ping, [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  s.Post("/s/reportAd",
         [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });

  // A positive port is bound exactly, or gives -1 if binding fails; otherwise bind_to_any_port
  // picks a free port, returning -1 on failure, so port_ <= 0 covers both cases.
  port_ = options_.port > 0 ? (s.bind_to_port(options_.host, options_.port) ? options_.port : -1)
                            : s.bind_to_any_port(options_.host);
  if (port_ <= 0) return false;
  // Cleared before the thread starts, so a true value left from an earlier run cannot end the wait
  // below too early.
  listenerEnded_ = false;
  thread_ = std::thread([this] {
    // listen_after_bind blocks until the server is stopped or fails; the flag set afterwards is
    // what running() and stop() check.
    server_->listen_after_bind();
    listenerEnded_ = true;
  });
  // A listener that ends before it runs, or never gets going, fails the start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every millisecond until the server is running, the listener has ended, or ten seconds
  // have passed.
  while (!server_->is_running() && !listenerEnded_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (server_->is_running()) return true;
  // Joins the thread even on failure, so thread_ is not left joinable when the object is
  // destroyed.
  stop();
  return false;
}

// True only while the listener thread is still inside listen; a server that has stopped on its own
// reports false.
bool AdService::running() const { return server_ && server_->is_running() && !listenerEnded_; }

void AdService::wait() {
  // Blocks until the listener returns; it returns at once if no thread was started or the thread
  // was already joined.
  if (thread_.joinable()) thread_.join();
}

// Returns at once when start never launched a thread or the thread has already been joined, so
// calling it twice is harmless.
void AdService::stop() {
  if (!thread_.joinable()) return;
  // A listener that has not got going yet is stopped as soon as it runs.
  while (!listenerEnded_) {
    server_->stop();
    if (!listenerEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

}  // namespace cb::adservice
