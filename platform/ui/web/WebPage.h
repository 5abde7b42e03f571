// One loaded document with its script heap: parses the HTML, runs the
// scripts in document order (those with `src` through the loader, in turn),
// loads pictures, runs timers on the run loop, fires the page's events, and
// tells its client what the page asks for (navigations) and how loading went.
// A script that runs out of time or memory ends the page's scripting: its
// timers and loads stop and the client hears of it; the document stays as it was.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/web/ScriptHost.h"
#include "platform/ui/web/WebDocument.h"
#include "platform/ui/web/WebImage.h"
#include "platform/ui/web/WebNavigation.h"
#include "platform/ui/web/WebURL.h"

namespace cb {
class RunLoop;
class Timer;
}  // namespace cb

namespace cb::ui {

class WebLoader;
class WebPage;
struct WebRequest;

// Page text fit for a log line: control characters (C0, DEL and C1) left out,
// so that a page cannot move the terminal's cursor or forge lines.
std::string withoutControlCharacters(std::string_view text);

class WebPageClient {
 public:
  virtual ~WebPageClient() = default;
  // A navigation the page asks for (location, frame source). Must not end the page at once.
  virtual void pageRequestsNavigation(WebPage* page, const std::string& url, WebNavigationType type,
                                      bool mainFrame) = 0;
  // The document and everything it waited for are in, and its load event has run.
  virtual void pageDidFinishLoading(WebPage* page) = 0;
  // A script overran its time or memory; the page runs no more scripts.
  virtual void pageScriptsStopped(WebPage* page, const WebError& error) = 0;
  virtual CGSize pageViewportSize() const = 0;
};

// Reference counted: callbacks it leaves on the loop and in the decoder hold
// it weakly, so a page freed meanwhile is not touched.
class WebPage : public Object {
  CB_OBJECT(WebPage)

 public:
  // Scripts run at most this many per page (the rest are skipped).
  static constexpr int kMaxScripts = 1000;
  static constexpr int kMaxTimers = 1000;
  // A pass of the run loop at sixty frames a second: the thread's CPU time
  // one pass may take in all.
  static constexpr double kPassSeconds = 1.0 / 60;
  // CPU time of every page's scripts on a run loop in one pass of it
  // together: past it the scripts wait for the next pass, so a frame keeps its time.
  static constexpr double kScriptSecondsPerPass = 0.008;
  // The rest of a pass, for the host's own work beside the scripts: a page's
  // set-up is split into steps that each fit it, one a pass (the document
  // parsed and its script heap made; the page model run; then its scripts).
  static constexpr double kHostSecondsPerPass = kPassSeconds - kScriptSecondsPerPass;
  // Script time every page of `loop` (the main loop when none is named) has
  // had in its current pass so far (read after a pass: that pass's).
  static double scriptSecondsThisPass(const RunLoop& loop);
  static double scriptSecondsThisPass();
  // Decoded pictures of one page together (RGBA bytes); pictures past it are not shown.
  static constexpr size_t kMaxPictureBytes = 64u << 20;

  WebPage(WebPageClient& client, WebLoader& loader, RunLoop& loop, std::string documentURL, std::string userAgent,
          ScriptHost::Limits limits, ScriptHost::Clock clock = {});
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Parses and starts running; finishing is reported to the client.
  void start(std::string_view html);
  // Cancels loads, timers and waiting picture decodes; no more scripts run.
  void stop();

  bool isLoading() const { return started_ && !finished_ && !stopped_; }
  bool scriptsStopped() const { return stopped_; }
  const std::string& url() const { return url_; }

  // Runs a script at the top level: the result's text ("" for objects,
  // undefined, null and errors).
  std::string evaluate(std::string_view script);
  // A tap on an element: its click event goes through the page (listeners,
  // onclick); true when nothing cancelled it.
  bool click(int node);

  const WebDocument& document() const { return document_; }
  // Pictures loaded so far by their absolute URL.
  const std::map<std::string, std::shared_ptr<const WebBitmap>>& images() const { return images_; }
  // Grows whenever the document, a picture or a style changes.
  uint64_t drawVersion() const { return document_.version() + imagesVersion_; }
  // URL resolved against the document; "" when it gives no URL.
  std::string resolve(std::string_view reference) const;
  const std::vector<std::string>& requestedLoads() const { return requested_; }
  // Bytes of the pictures decoded (or being decoded) for this page.
  size_t pictureBytes() const { return pictureBytes_; }

  // For the natives.
  struct Natives;
  friend struct Natives;

 protected:
  ~WebPage() override;

 private:
  // What a call into the page is: its bound, and whether the page's own total counts it.
  enum class CallKind { DocumentScript, Call, HostEvaluation, SetUp };
  // The script heap (as the page starts), then the page model in it (a pass later, or at the first call).
  void setUpScripts();
  void runPrelude();
  // Runs a call into the page; at the top level an overrun stops the page.
  bool enter(const std::function<void(duk_hthread*)>& body, std::string* result = nullptr,
             CallKind kind = CallKind::Call);
  void stopScripts(WebError::Code code, const std::string& description, const std::string& detail);
  void callHook(const char* name, const std::function<int(duk_hthread*)>& pushArgs, std::string* result = nullptr);
  void runScripts();
  void scheduleScripts();
  bool passBudgetLeft() const;
  void charge(double seconds, bool ownTotal);
  void executeScript(int node, std::string_view text, const std::string& name);
  void queueWrittenScripts(int copy);
  void nodeAttached(int node);
  void attributeChanged(int node, const std::string& name);
  void loadImage(int node);
  void loadScript(int node, bool blocking);
  void requestFrame(int node);
  void loadResource(const std::string& url, std::function<void(bool ok, const std::string& body)> done);
  void resourceDone();
  void maybeFinish();
  int addTimer(double milliseconds);
  void fireTimer(int id);
  void cancelTimer(int id);
  void writeHTML(std::string_view html);
  void insertFragment(int parent, int before, std::string_view html, bool fromWrite);

  WebPageClient& client_;
  WebLoader& loader_;
  RunLoop& loop_;
  std::string url_;
  std::optional<WebURL> base_;
  std::string userAgent_;
  ScriptHost::Limits limits_;
  ScriptHost::Clock clock_;
  std::unique_ptr<ScriptHost> host_;
  WebDocument document_;
  std::map<std::string, std::shared_ptr<const WebBitmap>> images_;
  uint64_t imagesVersion_ = 0;

  std::set<int> scriptsDone_;
  // The parser's scripts in document order, queued once; written markup's
  // scripts go in after the one that wrote them.
  std::vector<int> parserScripts_;
  size_t nextParserScript_ = 0;
  size_t writtenAt_ = 0;
  struct Ready {
    int node;
    std::string text, name;
    bool blocking = false;  // the parser waits for it
  };
  std::deque<Ready> ready_;  // loaded scripts waiting for the next pass's time
  double pageSeconds_ = 0;
  bool scriptsScheduled_ = false;
  size_t pictureBytes_ = 0;
  int scriptsRun_ = 0;
  int blockingScript_ = -1;  // the src script the parser waits for
  int currentScript_ = -1;
  bool parsing_ = false;
  bool writing_ = false;  // markup written while parsing: its scripts wait for the parser
  bool started_ = false;
  bool preludeRun_ = false;
  bool finished_ = false;
  bool stopped_ = false;
  int pending_ = 0;  // loads the load event waits for
  std::set<uint64_t> loads_;
  std::map<int, Ref<Timer>> timers_;
  int nextTimer_ = 1;
  std::vector<std::string> requested_;
};

}  // namespace cb::ui
