// Helpers of the tests of the ad pages: the real page layer installed, a
// recording ad object that answers the core-script controller, and the
// loopback servers.
#pragma once

#include <string>
#include <vector>

#include "ads/web/ADKJavaScriptController.h"
#include "ads/web/ADKNotification.h"
#include "ads/web/ADKOpener.h"
#include "ads/web/ADKViewController.h"
#include "platform/app/Application.h"
#include "platform/ui/LinkOpener.h"
#include "tests/ads/AdServer.h"
#include "tests/ads/AdsCoreFixture.h"

namespace cb::test {

// One finger's event at a window point.
inline platform::InputEvent touchEvent(platform::InputEvent::Type type, float x, float y) {
  platform::InputEvent e;
  e.type = type;
  e.touchId = 1;
  e.x = x;
  e.y = y;
  return e;
}

// An ad object that records what the core-script controller tells it.
class RecordingObject : public ADKObjectPrivate {
  CB_OBJECT(RecordingObject)
 public:
  std::string slot = "slot";
  std::vector<std::string> events;
  Dictionary* requestParameters() override {
    Dictionary* d = Dictionary::dictionary();
    d->setObject(String::string(slot), "slotname");
    if (!requestId().empty()) d->setObject(String::string(requestId()), "request_id");
    return d;
  }
  void loadAdURL(Dictionary* info) override {
    String* url = info ? info->get<String>("url") : nullptr;
    events.push_back("load " + (url ? url->str() : std::string("-")));
  }
  void invalidJavaScriptRequest() override { events.push_back("invalid"); }
  void failedJavaScriptFile() override { events.push_back("failed"); }
};

inline Ref<RecordingObject> recordingObject(const std::string& slot) {
  Ref<RecordingObject> o = adopt(new RecordingObject());
  o->initWithFrame(CGRectMake(0, 0, 320, 50));
  o->slot = slot;
  return o;
}

class AdsWebTest : public AdsCoreTest {
 protected:
  void SetUp() override {
    AdsCoreTest::SetUp();
    ADKJavaScriptController::clear();
    ADKInstallWebLayer();
    ui::LinkOpener::shared().reset();
    ADKDesktopServices::reset();
    ADKStatusBar::setHidden(false);
    useServer(server.baseUrl());
  }
  void TearDown() override {
    server.release();
    ADKUninstallWebLayer();
    ui::LinkOpener::shared().reset();
    ADKDesktopServices::reset();
    drainMainLoop();
    AdsCoreTest::TearDown();
  }
  void useServer(const std::string& base) {
    Settings::setCurrent(Settings::fromString("[ads]\nstatic_host = \"" + base + "\"\nad_host = \"" + base +
                                              "\"\nreport_host = \"" + base + "\"\n"));
  }

  AdServer server;
};

}  // namespace cb::test
