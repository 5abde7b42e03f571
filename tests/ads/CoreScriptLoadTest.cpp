// The SDK's own road with a core script of the size a real service sends:
// its hidden page loads it, and a banner after it, with room to spare on a
// machine ten times slower than the one the tests run on.
#include <gtest/gtest.h>

#include "platform/ui/web/ScriptHost.h"
#include "tests/ads/WebFixture.h"

namespace cb {
namespace {

// About `bytes` of script shaped like a service's core script: settings
// tables and many small helpers, then the two entry points the SDK calls,
// whose answer sends the banner at `adURL`.
std::string largeCoreScript(size_t bytes, const std::string& adURL) {
  // One module of the script; "#" stands for its number.
  const std::string module =
      "var ADK_settings# = {name: 'setting #', sizes: [320, 50, 728, 90], flags: {a: true, b: false}, note: 'a'};\n"
      "function ADK_helper#(list, skip) {\n"
      "  var out = [];\n"
      "  for (var i = 0; i < list.length; i++) {\n"
      "    if (list[i] !== skip && typeof list[i] === 'string') out.push(encodeURIComponent(list[i]));\n"
      "    else if (list[i] && list[i].length) out = out.concat(ADK_helper#(list[i], skip));\n"
      "  }\n"
      "  return out.join('&');\n"
      "}\n"
      "ADK_modules.m# = (function () { var count = 0; return {next: function () { return ++count; }}; })();\n";
  std::string s = "var ADK_modules = {};\n";
  for (int i = 0; s.size() < bytes; ++i) {
    std::string m = module;
    for (size_t at = m.find('#'); at != std::string::npos; at = m.find('#', at)) m.replace(at, 1, std::to_string(i));
    s += m;
  }
  s += "function ADK_buildAdURL(p) {\n"
       "  var id = ADK_helper0([String(p.request_id)], null), slot = ADK_helper1([p.slotname], null);\n"
       "  location.href = 'admsg://adkit/loadAdURL?request_id=' + id + '&url=' +\n"
       "      encodeURIComponent('" +
       adURL +
       "?slot=' + slot);\n"
       "}\n"
       "function ADK_getSdkConstants() {}\n";
  return s;
}

class CoreScriptLoad : public test::AdsWebTest {
 protected:
  void TearDown() override {
    ui::ScriptHost::setCPUTimeScale(1);
    AdsWebTest::TearDown();
  }
};

TEST_F(CoreScriptLoad, ARealisticCoreScriptAndItsBannerLoadOnAMachineTenTimesSlower) {
  const std::string script = largeCoreScript(200 * 1024, server.url("/ad"));
  server.route("/adkit/static/core/core-v40.js", {{200, {}, script, "application/javascript"}});
  server.route("/ad", {{200,
                        {},
                        "<html><body style='margin:0'><div id='creative'>ad</div>"
                        "<script>document.getElementById('creative').style.color = '#ffffff';</script></body></html>",
                        "text/html"}});
  ui::ScriptHost::setCPUTimeScale(10);
  // The scale also multiplies what a machine busy at several times its cores
  // adds to a call now and then (a stall in the kernel, a page fault), which a
  // slower processor would not. A load stopped that way gets one more go, as
  // it would at the next refresh; a script path without the margin fails both.
  std::vector<std::string> events;
  int state = -1;
  for (int attempt = 0; attempt < 2 && events != std::vector<std::string>{"receive"}; ++attempt) {
    ADKJavaScriptController::clear();
    delegate->events.clear();
    Ref<ADKObjectPrivate> o = makeBanner();
    o->loadRequest(ADKRequest::request());
    ASSERT_TRUE(test::pumpUntil([&] { return !delegate->events.empty(); }, 120));
    events = delegate->events;
    state = o->state();
    o->cancelPendingAndFutureActions();
  }
  EXPECT_EQ(events, std::vector<std::string>{"receive"});
  EXPECT_EQ(state, kADKStateLoaded);
}

}  // namespace
}  // namespace cb
