/*
 * Runs one web page: parses its markup into a document, loads its pictures, frames and scripts
 * through the loader, and runs the scripts in a Duktape engine under time and memory bounds.
 * Scripts reach the document through a prelude, kept as bytecode, that calls the native functions
 * of Natives and returns a hooks object; that object is stored in the global stash, and the page
 * fires events and timers through it. Every entry into the engine goes through enter, which
 * charges script time to the page and to a per-run-loop pass budget, and stops the page on a
 * timeout, on running out of memory, or when the page's total is spent. start queues the prelude,
 * then the parser's scripts, on later passes. DOMContentLoaded fires once the parser list is
 * drained, and load fires once no blocking script or pending resource remains.
 */
#include "platform/ui/web/WebPage.h"

#include <duktape.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/web/WebLoader.h"
#include "WebPreludeBytecode.h"
#include "platform/ui/web/WebStyle.h"

namespace cb::ui {

namespace {

// An absent or empty type counts as script; otherwise any type containing "javascript" or
// "ecmascript" does. So "text/javascript" runs, while "text/template" and "module" are skipped.
bool isScriptType(const std::optional<std::string>& type) {
  if (!type || type->empty()) return true;
  return type->find("javascript") != std::string::npos || type->find("ecmascript") != std::string::npos;
}

// Script time of every page of a run loop in its current pass; a task queued
// on the loop at the first charge of a pass counts afresh on the next. Kept
// per loop: a loop left unrun must not hold back the others of its thread.
struct WebPassBudget {
  // Seconds charged by all pages of the loop since the first charge of the current pass.
  double spent = 0;
  std::weak_ptr<void> reset;  // the queued reset, while it is pending
};
// A loop's pages all run on the thread that runs it.
std::map<const RunLoop*, WebPassBudget>& webPassBudgets() {
  // Each thread has its own map, so no lock is needed; entries are keyed by the loop's address.
  thread_local std::map<const RunLoop*, WebPassBudget> budgets;
  return budgets;
}
// What the loop has spent in this pass; 0 when nothing is charged (an entry
// whose reset is gone belongs to a finished pass, or to a loop that is gone).
double spentThisPass(const RunLoop& loop) {
  auto& budgets = webPassBudgets();
  auto it = budgets.find(&loop);
  // Once the reset task has run, the stale entry still holds the old sum but reads as 0 here; the
  // next charge erases it.
  return it == budgets.end() || it->second.reset.expired() ? 0 : it->second.spent;
}

// Cuts the text to 300 bytes before stripping controls, and appends "..." whenever the input was
// longer, even if stripping shortened what is shown.
void logLine(const char* what, std::string_view text) {
  constexpr size_t kMaxLogged = 300;
  const std::string shown = withoutControlCharacters(text.substr(0, kMaxLogged));
  std::fprintf(stderr, "web view: %s%s%s\n", what, shown.c_str(), text.size() > kMaxLogged ? "..." : "");
}

}  // namespace

// Works byte by byte: drops C0 controls and DEL, and drops the two-byte UTF-8 forms 0xC2
// 0x80..0x9F. Every other byte passes unchanged, so "a\nb" becomes "ab", and C2 85 vanishes whole.
std::string withoutControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) continue;
    // C1 controls (U+0080..U+009F) as UTF-8.
    if (c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80) {
      // Skips the continuation byte as well, so no lone 0xC2 or trailing byte is left behind.
      ++i;
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

// The native calls under the page model (the object `N` of the prelude).
struct WebPage::Natives {
  // Recovers the page from the owner that setUpScripts gave the host.
  static WebPage& page(duk_context* ctx) { return *static_cast<WebPage*>(ScriptHost::of(ctx)->owner()); }
  static int node(duk_context* ctx, duk_idx_t i) { return duk_is_number(ctx, i) ? duk_get_int(ctx, i) : -1; }
  // duk_to_lstring coerces the value in place. Taking the length keeps embedded NUL bytes, which a
  // C-string copy would cut at.
  static std::string text(duk_context* ctx, duk_idx_t i) {
    size_t len = 0;
    const char* s = duk_to_lstring(ctx, i, &len);
    return std::string(s, len);
  }
  // Leaves the new array on top of the stack, where the caller returns it to script.
  static void pushIds(duk_context* ctx, const std::vector<int>& ids) {
    duk_idx_t arr = duk_push_array(ctx);
    for (size_t i = 0; i < ids.size(); ++i) {
      duk_push_int(ctx, ids[i]);
      duk_put_prop_index(ctx, arr, static_cast<duk_uarridx_t>(i));
    }
  }

  // These queries answer a default (false, "", -1 or an empty array) when the id names no node,
  // rather than throwing into the script.
  static duk_ret_t isText(duk_context* ctx) {
    const WebNode* n = page(ctx).document_.node(node(ctx, 0));
    duk_push_boolean(ctx, n && n->isText);
    return 1;
  }
  static duk_ret_t tag(duk_context* ctx) {
    const WebNode* n = page(ctx).document_.node(node(ctx, 0));
    duk_push_string(ctx, n ? n->tag.c_str() : "");
    return 1;
  }
  static duk_ret_t parent(duk_context* ctx) {
    const WebNode* n = page(ctx).document_.node(node(ctx, 0));
    duk_push_int(ctx, n ? n->parent : -1);
    return 1;
  }
  static duk_ret_t children(duk_context* ctx) {
    const WebNode* n = page(ctx).document_.node(node(ctx, 0));
    pushIds(ctx, n ? n->children : std::vector<int>{});
    return 1;
  }
  static duk_ret_t root(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.root());
    return 1;
  }
  static duk_ret_t head(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.head());
    return 1;
  }
  static duk_ret_t body(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.body());
    return 1;
  }
  static duk_ret_t createElement(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.createElement(text(ctx, 0)));
    return 1;
  }
  static duk_ret_t createText(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.createText(text(ctx, 0)));
    return 1;
  }
  // Arguments are parent, child and before. The subtree's loads and scripts start only when the
  // insert succeeded and the child now hangs in the attached tree; a detached subtree is handled
  // when a later insert attaches it.
  static duk_ret_t insert(duk_context* ctx) {
    WebPage& p = page(ctx);
    int child = node(ctx, 1);
    bool ok = p.document_.insertBefore(node(ctx, 0), child, node(ctx, 2));
    if (ok && p.document_.isAttached(child)) p.nodeAttached(child);
    duk_push_boolean(ctx, ok);
    return 1;
  }
  static duk_ret_t remove(duk_context* ctx) {
    duk_push_boolean(ctx, page(ctx).document_.removeChild(node(ctx, 0), node(ctx, 1)));
    return 1;
  }
  // null tells an absent attribute apart from one whose value is empty.
  static duk_ret_t getAttr(duk_context* ctx) {
    auto v = page(ctx).document_.attribute(node(ctx, 0), text(ctx, 1));
    if (v) duk_push_lstring(ctx, v->data(), v->size());
    else duk_push_null(ctx);
    return 1;
  }
  // A full document throws a RangeError into the script. On success, attributeChanged may start a
  // picture load or a frame for a changed `src`.
  static duk_ret_t setAttr(duk_context* ctx) {
    WebPage& p = page(ctx);
    int id = node(ctx, 0);
    std::string name = text(ctx, 1);
    if (!p.document_.setAttribute(id, name, text(ctx, 2)))
      return duk_error(ctx, DUK_ERR_RANGE_ERROR, "document too large");
    p.attributeChanged(id, name);
    return 0;
  }
  // Style properties set by script live in the element's `style` attribute.
  static duk_ret_t getStyle(duk_context* ctx) {
    // Re-parses the whole style attribute on every read; an unset property reads as "".
    StyleDeclarations decl;
    parseDeclarations(page(ctx).document_.attribute(node(ctx, 0), "style").value_or(""), decl);
    auto it = decl.find(text(ctx, 1));
    std::string value = it == decl.end() ? std::string() : it->second;
    duk_push_lstring(ctx, value.data(), value.size());
    return 1;
  }
  // Rebuilds the attribute from every parsed declaration as "name: value; " pieces. An empty value
  // removes the property. This native does not call attributeChanged.
  static duk_ret_t setStyle(duk_context* ctx) {
    WebPage& p = page(ctx);
    int id = node(ctx, 0);
    StyleDeclarations decl;
    parseDeclarations(p.document_.attribute(id, "style").value_or(""), decl);
    std::string name = text(ctx, 1), value = text(ctx, 2);
    // A value with its own separators would smuggle in other properties.
    if (value.find_first_of(";{}") != std::string::npos) return 0;
    if (value.empty()) decl.erase(name);
    else decl[name] = value;
    std::string style;
    for (const auto& [k, v] : decl) style += k + ": " + v + "; ";
    if (!p.document_.setAttribute(id, "style", style)) return duk_error(ctx, DUK_ERR_RANGE_ERROR, "document too large");
    return 0;
  }
  // Does not call attributeChanged, so a load already started for the removed attribute keeps
  // going.
  static duk_ret_t removeAttr(duk_context* ctx) {
    page(ctx).document_.removeAttribute(node(ctx, 0), text(ctx, 1));
    return 0;
  }
  static duk_ret_t getText(duk_context* ctx) {
    std::string t = page(ctx).document_.textContent(node(ctx, 0));
    duk_push_lstring(ctx, t.data(), t.size());
    return 1;
  }
  static duk_ret_t setText(duk_context* ctx) {
    if (!page(ctx).document_.setTextContent(node(ctx, 0), text(ctx, 1)))
      return duk_error(ctx, DUK_ERR_RANGE_ERROR, "document too large");
    return 0;
  }
  static duk_ret_t innerHTML(duk_context* ctx) {
    std::string t = page(ctx).document_.innerHTML(node(ctx, 0));
    duk_push_lstring(ctx, t.data(), t.size());
    return 1;
  }
  // Ids of text nodes or unknown ids are ignored. The children are removed from the last one
  // backwards, then the markup is parsed in with fromWrite false. Its scripts are marked done and
  // never run, while its pictures and frames still load.
  static duk_ret_t setInnerHTML(duk_context* ctx) {
    WebPage& p = page(ctx);
    int id = node(ctx, 0);
    const WebNode* n = p.document_.node(id);
    if (!n || n->isText) return 0;
    while (!p.document_.node(id)->children.empty()) p.document_.removeChild(id, p.document_.node(id)->children.back());
    p.insertFragment(id, -1, text(ctx, 1), false);
    return 0;
  }
  static duk_ret_t write(duk_context* ctx) {
    page(ctx).writeHTML(text(ctx, 0));
    return 0;
  }
  static duk_ret_t byId(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).document_.elementById(text(ctx, 0)));
    return 1;
  }
  // Walks the subtree under `under` in tree order, leaving out the starting node itself and text
  // nodes; "*" matches every element.
  static duk_ret_t byTag(duk_context* ctx) {
    WebPage& p = page(ctx);
    std::string tag = text(ctx, 0);
    int under = node(ctx, 1);
    std::vector<int> ids;
    for (int n : p.document_.treeOrder(under)) {
      const WebNode* w = p.document_.node(n);
      if (n != under && !w->isText && (tag == "*" || w->tag == tag)) ids.push_back(n);
    }
    pushIds(ctx, ids);
    return 1;
  }
  // Resolves against the page's base; "" when the reference cannot be resolved.
  static duk_ret_t resolve(duk_context* ctx) {
    std::string r = page(ctx).resolve(text(ctx, 0));
    duk_push_lstring(ctx, r.data(), r.size());
    return 1;
  }
  static duk_ret_t url(duk_context* ctx) {
    duk_push_lstring(ctx, page(ctx).url_.data(), page(ctx).url_.size());
    return 1;
  }
  static duk_ret_t urlPart(duk_context* ctx) {
    WebPage& p = page(ctx);
    std::string part = text(ctx, 0), out;
    if (p.base_) {
      const WebURL& u = *p.base_;
      std::string host = u.host + (u.port.empty() ? "" : ":" + u.port);
      if (part == "protocol") out = u.scheme + ":";
      if (part == "host") out = host;
      if (part == "hostname") out = u.host;
      if (part == "port") out = u.port;
      if (part == "pathname") out = u.path.empty() && u.hasAuthority ? "/" : u.path;
      if (part == "search" && !u.query.empty()) out = "?" + u.query;
      if (part == "hash" && !u.fragment.empty()) out = "#" + u.fragment;
      if (part == "origin") out = u.scheme + "://" + host;
    }
    duk_push_lstring(ctx, out.data(), out.size());
    return 1;
  }
  // Unresolvable targets and requests after stop are ignored. The last argument is true here,
  // where frame requests pass false.
  static duk_ret_t navigate(duk_context* ctx) {
    WebPage& p = page(ctx);
    std::string target = p.resolve(text(ctx, 0));
    if (!target.empty() && !p.stopped_) p.client_.pageRequestsNavigation(&p, target, WebNavigationType::Other, true);
    return 0;
  }
  static duk_ret_t readyState(duk_context* ctx) {
    WebPage& p = page(ctx);
    // "complete" once load has fired, "loading" while parser scripts remain, and "interactive" in
    // between.
    duk_push_string(ctx, p.finished_ ? "complete" : p.parsing_ ? "loading" : "interactive");
    return 1;
  }
  static duk_ret_t viewport(duk_context* ctx) {
    CGSize size = page(ctx).client_.pageViewportSize();
    duk_push_array(ctx);
    duk_push_number(ctx, size.width);
    duk_put_prop_index(ctx, -2, 0);
    duk_push_number(ctx, size.height);
    duk_put_prop_index(ctx, -2, 1);
    return 1;
  }
  // Only the delay crosses over; the id that comes back (0 when refused) is what the prelude's
  // fireTimer hook is later called with.
  static duk_ret_t setTimeout(duk_context* ctx) {
    duk_push_int(ctx, page(ctx).addTimer(duk_to_number(ctx, 0)));
    return 1;
  }
  static duk_ret_t clearTimeout(duk_context* ctx) {
    page(ctx).cancelTimer(duk_to_int(ctx, 0));
    return 0;
  }
  static duk_ret_t log(duk_context* ctx) {
    logLine("console: ", text(ctx, 0));
    return 0;
  }

  // Builds the object of natives and leaves it on the stack, where runPrelude passes it to the
  // prelude's function. Each number is the argument count Duktape gives the function.
  static void install(duk_context* ctx) {
    static const duk_function_list_entry kFunctions[] = {
        {"isText", isText, 1},
        {"tag", tag, 1},
        {"parent", parent, 1},
        {"children", children, 1},
        {"root", root, 0},
        {"head", head, 0},
        {"body", body, 0},
        {"createElement", createElement, 1},
        {"createText", createText, 1},
        {"insert", insert, 3},
        {"remove", remove, 2},
        {"getAttr", getAttr, 2},
        {"setAttr", setAttr, 3},
        {"removeAttr", removeAttr, 2},
        {"getStyle", getStyle, 2},
        {"setStyle", setStyle, 3},
        {"text", getText, 1},
        {"setText", setText, 2},
        {"innerHTML", innerHTML, 1},
        {"setInnerHTML", setInnerHTML, 2},
        {"write", write, 1},
        {"byId", byId, 1},
        {"byTag", byTag, 2},
        {"resolve", resolve, 1},
        {"url", url, 0},
        {"urlPart", urlPart, 1},
        {"navigate", navigate, 1},
        {"readyState", readyState, 0},
        {"viewport", viewport, 0},
        {"setTimeout", setTimeout, 1},
        {"clearTimeout", clearTimeout, 1},
        {"log", log, 1},
        {nullptr, nullptr, 0},
    };
    duk_push_object(ctx);
    duk_put_function_list(ctx, -1, kFunctions);
  }
};

// When the URL parses, url_ becomes its normalized form; otherwise it stays as given and base_
// stays empty.
WebPage::WebPage(WebPageClient& client, WebLoader& loader, RunLoop& loop, std::string documentURL,
                 std::string userAgent, ScriptHost::Limits limits, ScriptHost::Clock clock)
    : client_(client),
      loader_(loader),
      loop_(loop),
      url_(std::move(documentURL)),
      userAgent_(std::move(userAgent)),
      limits_(limits),
      clock_(std::move(clock)) {
  base_ = WebURL::parse(url_);
  if (base_) url_ = base_->str();
}

// stop comes first: it cancels the timers, loads and decodes whose callbacks refer to this page,
// and only then is the engine dropped.
WebPage::~WebPage() {
  stop();
  host_.reset();
}

std::string WebPage::resolve(std::string_view reference) const {
  auto u = resolveURL(base_ ? &*base_ : nullptr, reference);
  return u ? u->str() : std::string();
}

// An engine that fails to set up is dropped at once; enter then returns false, and the page runs
// no scripts.
void WebPage::setUpScripts() {
  host_ = std::make_unique<ScriptHost>(limits_, clock_);
  host_->setOwner(this);
  if (!host_->valid()) host_.reset();
}

// The flag is set before running, so a failing prelude is not retried. Stack trace: the loaded
// function is called with no arguments and yields a function. That function is called with the
// natives object and the user agent, and returns the hooks object. The hooks object is then stored
// in the global stash under "hooks", and the stack is left empty.
void WebPage::runPrelude() {
  if (preludeRun_ || !host_) return;
  preludeRun_ = true;
  enter(
      [&](duk_context* ctx) {
        // The engine's own object offers finalizers, which would run outside any call's limit.
        duk_push_global_object(ctx);
        duk_del_prop_string(ctx, -1, "Duktape");
        duk_pop(ctx);
        // Compiled at build time: parsing it here took a frame or more.
        duk_push_external_buffer(ctx);
        // The external buffer points at the compiled bytes without copying them.
        duk_config_buffer(ctx, -1, const_cast<unsigned char*>(detail::kWebPreludeBytecode),
                          sizeof detail::kWebPreludeBytecode);
        duk_load_function(ctx);
        duk_call(ctx, 0);
        Natives::install(ctx);
        duk_push_lstring(ctx, userAgent_.data(), userAgent_.size());
        duk_call(ctx, 2);
        duk_push_global_stash(ctx);
        duk_dup(ctx, -2);
        duk_put_prop_string(ctx, -2, "hooks");
        duk_pop_2(ctx);
      },
      nullptr, CallKind::SetUp);
}

// The only way into the engine. Only the outermost call charges time and may stop the page; calls
// nested inside it, such as a script run by an insert native, count within the outer call's time.
// Document scripts, host calls and set-up get different bounds from the host. The result is true
// only when the call completed normally.
bool WebPage::enter(const std::function<void(duk_context*)>& body, std::string* result, CallKind kind) {
  // A call before the set-up's own step (an evaluation right after start) runs the page model first.
  if (kind != CallKind::SetUp) runPrelude();
  if (!host_ || stopped_) return false;
  const bool outermost = !host_->inCall();
  std::string error;
  const auto bound = kind == CallKind::DocumentScript ? ScriptHost::Bound::DocumentScript
                     : kind == CallKind::SetUp        ? ScriptHost::Bound::None
                                                      : ScriptHost::Bound::Call;
  ScriptHost::Outcome outcome = host_->run(body, result, &error, bound);
  // Host evaluations count toward the pass budget but not the page's own total.
  if (outermost && kind != CallKind::SetUp) charge(host_->lastCallSeconds(), kind != CallKind::HostEvaluation);
  // A script error is only logged; the page goes on running.
  if (outcome == ScriptHost::Outcome::Failed) logLine("script error: ", error);
  // A timeout or memory failure of this call stops the page, as does a page total above
  // pageSecondsInAll. After that, host_ is gone and every later enter returns false.
  if (outermost && outcome == ScriptHost::Outcome::TimedOut)
    stopScripts(WebError::ScriptTimedOut, "a script ran too long and was stopped", error);
  else if (outermost && outcome == ScriptHost::Outcome::OutOfMemory)
    stopScripts(WebError::ScriptOutOfMemory, "a script used too much memory and was stopped", error);
  else if (outermost && pageSeconds_ > limits_.pageSecondsInAll)
    stopScripts(WebError::ScriptTimedOut, "the page's scripts ran too long together and were stopped", "");
  return outcome == ScriptHost::Outcome::Ok;
}

// Stops the page and drops its engine before telling the client, so the client sees a page that is
// already stopped.
void WebPage::stopScripts(WebError::Code code, const std::string& description, const std::string& detail) {
  WebError e;
  e.url = url_;
  e.code = code;
  e.description = description;
  logLine("", e.description + " (" + url_ + ")" + (detail.empty() ? "" : ": " + detail));
  stop();
  host_.reset();
  client_.pageScriptsStopped(this, e);
}

bool WebPage::passBudgetLeft() const { return spentThisPass(loop_) < kScriptSecondsPerPass; }

double WebPage::scriptSecondsThisPass(const RunLoop& loop) { return spentThisPass(loop); }
double WebPage::scriptSecondsThisPass() { return spentThisPass(RunLoop::main()); }

// Example: two pages on one loop charge 0.004 and then 0.003 s in the same pass, so both read
// 0.007. The first charge after the reset task has run starts a fresh entry at 0.
void WebPage::charge(double seconds, bool ownTotal) {
  if (ownTotal) pageSeconds_ += seconds;
  auto& budgets = webPassBudgets();
  auto it = budgets.find(&loop_);
  if (it == budgets.end() || it->second.reset.expired()) {
    // The first charge of this loop's pass: the next pass counts afresh. Held
    // by the queued task only, so one dropped with its loop leaves no reset
    // pending. Finished passes of every loop go with it.
    std::erase_if(budgets, [](const auto& entry) { return entry.second.reset.expired(); });
    // The queued task holds the only strong reference. Releasing it in the task, or the loop
    // dropping the task, expires the map's weak pointer.
    auto pending = std::make_shared<char>();
    loop_.perform([pending]() mutable { pending.reset(); });
    it = budgets.insert_or_assign(&loop_, WebPassBudget{0, pending}).first;
  }
  it->second.spent += seconds;
}

// The flag keeps at most one runScripts task queued. The weak reference skips the task if the page
// was destroyed first.
void WebPage::scheduleScripts() {
  if (scriptsScheduled_ || stopped_) return;
  scriptsScheduled_ = true;
  WeakRef<WebPage> alive = this;
  loop_.perform([this, alive] {
    if (alive.expired()) return;
    scriptsScheduled_ = false;
    runScripts();
  });
}

// Stack trace: [stash] → [stash, hooks] → [stash, hooks, fn] → swap → [stash, fn, hooks] →
// arguments → call → [stash, result] → swap and pop → [result]. The result is left on top for
// enter to hand back through `result`.
void WebPage::callHook(const char* name, const std::function<int(duk_context*)>& pushArgs, std::string* result) {
  enter(
      [&](duk_context* ctx) {
        duk_push_global_stash(ctx);
        duk_get_prop_string(ctx, -1, "hooks");
        duk_get_prop_string(ctx, -1, name);
        duk_swap_top(ctx, -2);  // the hooks object as `this`
        int n = pushArgs(ctx);
        duk_call_method(ctx, n);
        duk_swap_top(ctx, -2);
        duk_pop(ctx);  // the stash
      },
      result);
}

// A parse failure is logged and the page goes on with whatever document the parser left. parsing_
// is set only after the walk; that is still before any script runs, since the prelude and scripts
// wait for later passes.
void WebPage::start(std::string_view html) {
  started_ = true;
  if (!document_.parse(html)) logLine("page too large, shown empty: ", url_);
  setUpScripts();
  // The page model runs on the next pass and the document's scripts on the
  // one after it: each step of the set-up is a pass's work of its own.
  WeakRef<WebPage> alive = this;
  loop_.perform([this, alive] {
    if (alive.expired() || stopped_) return;
    runPrelude();
    scheduleScripts();
  });
  // Pictures and frames of the markup start loading at once; its scripts are queued.
  for (int n : document_.treeOrder(document_.root())) {
    const WebNode* w = document_.node(n);
    if (w->tag == "img") loadImage(n);
    if (w->tag == "iframe") requestFrame(n);
    if (w->tag == "script") parserScripts_.push_back(n);
  }
  parsing_ = true;
}

// Each turn checks the pass budget first; when it is spent, the work moves to a later pass. Loaded
// scripts in ready_ run before the parser list advances. An external parser script sets
// blockingScript_, and the next turn breaks until it arrives. Every script met counts toward
// kMaxScripts, even one skipped for its type.
void WebPage::runScripts() {
  while (!stopped_) {
    if (!passBudgetLeft()) {
      scheduleScripts();
      return;
    }
    if (!ready_.empty()) {
      Ready r = std::move(ready_.front());
      ready_.pop_front();
      executeScript(r.node, r.text, r.name);
      if (r.blocking) blockingScript_ = -1;
      else resourceDone();
      continue;
    }
    if (blockingScript_ >= 0 || nextParserScript_ >= parserScripts_.size()) break;
    const int next = parserScripts_[nextParserScript_++];
    // Points just past the current script, where queueWrittenScripts places scripts that this
    // script writes.
    writtenAt_ = nextParserScript_;
    if (scriptsDone_.count(next) || !document_.isAttached(next)) continue;
    scriptsDone_.insert(next);
    if (++scriptsRun_ > kMaxScripts || !isScriptType(document_.attribute(next, "type"))) continue;
    if (document_.attribute(next, "src")) {
      loadScript(next, true);
    } else {
      executeScript(next, document_.textContent(next), url_);
    }
  }
  // Parsing ends only when nothing stopped or blocks it and every parser script has been taken.
  // Then DOMContentLoaded fires once, and the page may finish.
  if (stopped_ || blockingScript_ >= 0 || !parsing_ || nextParserScript_ < parserScripts_.size()) return;
  parsing_ = false;
  callHook("fire", [](duk_context* ctx) {
    duk_push_string(ctx, "document");
    duk_push_string(ctx, "DOMContentLoaded");
    duk_push_true(ctx);
    return 3;
  });
  maybeFinish();
}

// The previous current script is restored afterwards, so a script run nested inside another leaves
// writeHTML placing markup after the outer one.
void WebPage::executeScript(int node, std::string_view text, const std::string& name) {
  int previous = currentScript_;
  currentScript_ = node;
  enter(
      [&](duk_context* ctx) {
        duk_push_lstring(ctx, text.data(), text.size());
        duk_push_lstring(ctx, name.data(), name.size());
        duk_compile(ctx, DUK_COMPILE_EVAL);
        host_->compiled();
        duk_call(ctx, 0);
      },
      nullptr, CallKind::DocumentScript);
  currentScript_ = previous;
}

// A blocking load holds the parser; any other load counts as a pending resource. A failed blocking
// load releases the parser and parsing continues. A loaded blocking script goes to the front of
// ready_, ahead of other loaded scripts. An empty target loads nothing and blocks nothing.
void WebPage::loadScript(int node, bool blocking) {
  std::string target = resolve(document_.attribute(node, "src").value_or(""));
  if (target.empty()) return;
  if (blocking) blockingScript_ = node;
  else ++pending_;
  loadResource(target, [this, node, blocking, target](bool ok, const std::string& body) {
    if (blocking && !ok) {
      blockingScript_ = -1;
      runScripts();
    } else if (ok) {
      // Runs when the pass has time for it; the one the parser waits for first.
      if (blocking) ready_.push_front(Ready{node, body, target, true});
      else ready_.push_back(Ready{node, body, target, false});
      runScripts();
    } else {
      resourceDone();
    }
  });
}

// Pictures are deduplicated by resolved URL. A nullptr entry marks one in flight or failed, so the
// same `src` is never fetched twice.
void WebPage::loadImage(int node) {
  auto src = document_.attribute(node, "src");
  if (!src) return;
  std::string target = resolve(*src);
  if (target.empty() || images_.count(target)) return;
  images_[target] = nullptr;  // loading
  ++pending_;
  loadResource(target, [this, target](bool ok, const std::string& body) {
    int width = 0, height = 0;
    if (!ok || !imageSize(body, &width, &height)) {
      resourceDone();
      return;
    }
    // The page's pictures together stay within their bound; the rest are not shown.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Written as a subtraction so the sum cannot overflow. With 1000 bytes of room left, a 20×20
    // picture needs 1600 and is refused.
    if (bytes > kMaxPictureBytes - pictureBytes_) {
      logLine("pictures beyond the page's bound are not shown: ", target);
      resourceDone();
      return;
    }
    pictureBytes_ += bytes;
    WeakRef<WebPage> alive = this;
    const bool queued = decodeImageInBackground(
        body, loop_,
        [this, alive, target, bytes](std::shared_ptr<const WebBitmap> picture) {
          if (alive.expired() || stopped_) return;
          if (picture) {
            images_[target] = std::move(picture);
            ++imagesVersion_;
          } else {
            pictureBytes_ -= bytes;
          }
          resourceDone();
        },
        this);
    if (!queued) {
      logLine("pictures beyond what the decoder queues are not shown: ", target);
      pictureBytes_ -= bytes;
      resourceDone();
    }
  });
}

// Only attached frames with a resolvable `src` other than about:blank are requested. Frames do not
// count toward pending_, so they never hold back load.
void WebPage::requestFrame(int node) {
  auto src = document_.attribute(node, "src");
  if (!src || !document_.isAttached(node)) return;
  std::string target = resolve(*src);
  if (target.empty() || target == "about:blank") return;
  client_.pageRequestsNavigation(this, target, WebNavigationType::Other, false);
}

// Sends the user agent, and a Referer without the fragment only when the page itself is HTTP(S).
void WebPage::loadResource(const std::string& url, std::function<void(bool, const std::string&)> done) {
  requested_.push_back(url);
  WebRequest request;
  request.url = url;
  request.setHeader("User-Agent", userAgent_);
  if (base_ && base_->isHTTP()) request.setHeader("Referer", base_->withoutFragment());
  WeakRef<WebPage> alive = this;
  // The completion needs the id that load returns. It never runs before load returns, so *id is
  // set in time. loads_ lets stop cancel what is still in flight.
  auto id = std::make_shared<uint64_t>(0);
  *id = loader_.load(std::move(request), [this, alive, id, done = std::move(done)](const WebResponse& response) {
    if (alive.expired()) return;
    loads_.erase(*id);
    if (stopped_) return;
    // A status of 0 (an answer from a protocol handler) or a 2xx status counts as success; a 404
    // does not.
    bool ok = response.ok() && (response.statusCode == 0 || (response.statusCode >= 200 && response.statusCode < 300));
    done(ok, response.body);
  });
  loads_.insert(*id);
}

void WebPage::resourceDone() {
  --pending_;
  maybeFinish();
}

// finished_ is set before anything fires, so a hook that re-enters cannot fire load twice.
// stopped_ is checked again after each hook, since a hook can stop the page.
void WebPage::maybeFinish() {
  if (!started_ || parsing_ || blockingScript_ >= 0 || pending_ > 0 || finished_ || stopped_) return;
  finished_ = true;
  callHook("fire", [](duk_context* ctx) {
    duk_push_string(ctx, "window");
    duk_push_string(ctx, "load");
    duk_push_false(ctx);
    return 3;
  });
  int body = document_.body();
  if (!stopped_ && document_.attribute(body, "onload")) {
    callHook("runAttribute", [body](duk_context* ctx) {
      duk_push_int(ctx, body);
      duk_push_string(ctx, "onload");
      return 2;
    });
  }
  if (!stopped_) client_.pageDidFinishLoading(this);
}

// Walks the attached subtree: frames and pictures start, and each script runs at most once.
// External scripts load without blocking; inline scripts run at once, nested in the current call.
// While writing_ is set, scripts are left to queueWrittenScripts so they run in parser order.
void WebPage::nodeAttached(int node) {
  for (int n : document_.treeOrder(node)) {
    const WebNode* w = document_.node(n);
    if (w->isText) continue;
    if (w->tag == "iframe") requestFrame(n);
    if (w->tag == "img") loadImage(n);
    if (w->tag == "script" && !scriptsDone_.count(n) && !writing_) {
      scriptsDone_.insert(n);
      if (++scriptsRun_ > kMaxScripts || !isScriptType(document_.attribute(n, "type"))) continue;
      if (document_.attribute(n, "src")) loadScript(n, false);
      else executeScript(n, document_.textContent(n), url_);
    }
    // A script just run may have stopped the page.
    if (stopped_) return;
  }
}

// Only a `src` change on a picture or frame acts. Because pictures are deduplicated by URL,
// setting a URL already seen loads nothing.
void WebPage::attributeChanged(int node, const std::string& name) {
  const WebNode* w = document_.node(node);
  if (!w || name != "src") return;
  if (w->tag == "img") loadImage(node);
  if (w->tag == "iframe") requestFrame(node);
}

// The markup is parsed as a body in a separate document, and head pieces are imported before body
// pieces. A parse or import failure drops the rest without error. writing_ holds only for a write
// while parsing; after parsing, written scripts run at once through nodeAttached.
void WebPage::insertFragment(int parent, int before, std::string_view html, bool fromWrite) {
  WebDocument fragment;
  std::string markup = "<body>";
  markup += html;
  if (!fragment.parse(markup)) return;
  // Children of the parsed body, plus anything the parser put in its head.
  std::vector<int> pieces;
  for (int part : {fragment.head(), fragment.body()})
    for (int child : fragment.node(part)->children) pieces.push_back(child);
  for (int piece : pieces) {
    int copy = document_.importNode(fragment, piece);
    if (copy < 0 || !document_.insertBefore(parent, copy, before)) return;
    if (!fromWrite) {
      // Markup set as inner HTML runs none of its scripts.
      for (int n : document_.treeOrder(copy))
        if (document_.node(n)->tag == "script") scriptsDone_.insert(n);
    }
    writing_ = fromWrite && parsing_;
    if (document_.isAttached(copy)) {
      nodeAttached(copy);
      if (writing_) queueWrittenScripts(copy);
    }
    writing_ = false;
    if (stopped_) return;
  }
}

// Example: with [a, b, c] and a running (writtenAt_ 1), writing x and y gives [a, x, y, b, c] and
// writtenAt_ 3; a second write of z gives [a, x, y, z, b, c]. The clamp keeps a stale position
// from landing before scripts already taken.
void WebPage::queueWrittenScripts(int copy) {
  std::vector<int> found;
  for (int n : document_.treeOrder(copy))
    if (document_.node(n)->tag == "script" && !scriptsDone_.count(n)) found.push_back(n);
  writtenAt_ = std::clamp(writtenAt_, nextParserScript_, parserScripts_.size());
  parserScripts_.insert(parserScripts_.begin() + static_cast<std::ptrdiff_t>(writtenAt_), found.begin(), found.end());
  writtenAt_ += found.size();
}

// When the current script is its parent's last child, `before` stays -1, as in the body case.
void WebPage::writeHTML(std::string_view html) {
  // Written markup goes after the running script, whose own scripts then run in turn.
  int parent = document_.body(), before = -1;
  if (currentScript_ >= 0 && document_.isAttached(currentScript_)) {
    parent = document_.node(currentScript_)->parent;
    const auto& siblings = document_.node(parent)->children;
    auto it = std::find(siblings.begin(), siblings.end(), currentScript_);
    if (it != siblings.end() && it + 1 != siblings.end()) before = *(it + 1);
  }
  insertFragment(parent, before, html, true);
}

// Refuses with 0 on a stopped page or at kMaxTimers. A negative or NaN delay becomes 0, since !(ms
// > 0) catches NaN too.
int WebPage::addTimer(double milliseconds) {
  if (stopped_ || timers_.size() >= static_cast<size_t>(kMaxTimers)) return 0;
  if (!(milliseconds > 0)) milliseconds = 0;
  int id = nextTimer_++;
  WeakRef<WebPage> alive = this;
  Timer* timer = Timer::timerWithTimeInterval(milliseconds / 1000.0, false, [this, alive, id](Timer*) {
    if (!alive.expired()) fireTimer(id);
  });
  timers_[id] = Ref<Timer>(timer);
  loop_.addTimer(timer);
  return id;
}

// An id that was cleared is ignored. With the pass budget spent, the timer stays registered and is
// retried on a later pass, so clearTimeout still works meanwhile.
void WebPage::fireTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (!passBudgetLeft()) {
    // This pass's script time is spent: the timer fires on a later one.
    WeakRef<WebPage> alive = this;
    loop_.perform([this, alive, id] {
      if (!alive.expired()) fireTimer(id);
    });
    return;
  }
  // Keeps the timer alive after its map entry goes, since it may be the one whose callback is
  // running. The entry is removed before the hook, so a clearTimeout of this id inside the
  // callback finds nothing.
  Ref<Timer> keep = it->second;
  timers_.erase(it);
  callHook("fireTimer", [id](duk_context* ctx) {
    duk_push_int(ctx, id);
    return 1;
  });
}

void WebPage::cancelTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->invalidate();
  timers_.erase(it);
}

// Repeated calls do nothing. Loads cancelled here never complete. The engine stays; stopScripts
// and the destructor drop it.
void WebPage::stop() {
  if (stopped_) return;
  stopped_ = true;
  for (auto& [id, timer] : timers_) timer->invalidate();
  timers_.clear();
  for (uint64_t id : loads_) loader_.cancel(id);
  loads_.clear();
  cancelImageDecodes(this);
}

// Returns "" when the page has no engine, is stopped or the script failed; only a normal
// completion yields the hook's text.
std::string WebPage::evaluate(std::string_view script) {
  std::string result;
  if (!enter(
          [&](duk_context* ctx) {
            duk_push_lstring(ctx, script.data(), script.size());
            duk_push_string(ctx, "eval");
            duk_compile(ctx, DUK_COMPILE_EVAL);
            host_->compiled();
            duk_call(ctx, 0);
          },
          &result, CallKind::HostEvaluation))
    return {};
  return result;
}

// The result stays "true" when no call runs (no engine or a stopped page). The click counts only
// when the hook's result reads exactly "true".
bool WebPage::click(int node) {
  std::string result = "true";
  callHook(
      "fireOnElement",
      [node](duk_context* ctx) {
        duk_push_int(ctx, node);
        duk_push_string(ctx, "click");
        return 2;
      },
      &result);
  return result == "true";
}

}  // namespace cb::ui
