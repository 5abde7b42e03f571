// Fakes and helpers of the ad-object tests: a core-script controller that
// answers when told, a banner host, a recording delegate, and a pump of the
// main run loop for answers that come from the network.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ads/core/ADKObjectPrivate.h"
#include "ads/core/ADKURLConnection.h"
#include "ads/foundation/ADKSettings.h"
#include "platform/app/Application.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/ads/AdsFixture.h"

namespace cb::test {

// Runs the main run loop until `done` holds or `seconds` of real time have
// passed, without moving the test's clock: it only waits for answers that
// the HTTP thread hands to the main thread.
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (RunLoop::main().runOnce(0) == 0) std::this_thread::yield();
  }
  return true;
}

// Runs what is queued now, without moving any clock.
inline void drainMainLoop() {
  for (int i = 0; i < 10 && RunLoop::main().runOnce(0) > 0;) ++i;
}

class FakeController : public ADKJavaScriptControlling {
 public:
  struct Call {
    std::string scriptURL;
    Ref<ADKObjectPrivate> object;
    Ref<Dictionary> parameters;
    std::string requestId;  // as the script answers it
  };
  void abandonRequest(ADKObjectPrivate* delegate, bool stalled) override {
    abandoned.push_back({delegate, stalled});
  }
  void executeJavaScriptFileFromURL(const std::string& scriptURL, ADKObjectPrivate* delegate) override {
    const std::string id = std::to_string(++nextId);
    delegate->setRequestId(id);
    calls.push_back({scriptURL, Ref<ADKObjectPrivate>(delegate), Ref<Dictionary>(delegate->requestParameters()), id});
    if (autoAnswerURL.empty()) return;
    Dictionary* info = Dictionary::dictionary();
    info->setObject(String::string(autoAnswerURL), "url");
    info->setObject(String::string(id), "request_id");
    Ref<ADKObjectPrivate> object(delegate);
    // The script answers asynchronously, as the page does.
    MainThread::async([object, info = Ref<Dictionary>(info)] { object->loadAdURL(info); });
  }
  // Answers the oldest waiting call with an ad URL (and more keys).
  void answer(const std::string& url, std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
    ASSERT_FALSE(calls.empty());
    Dictionary* info = Dictionary::dictionary();
    if (!url.empty()) info->setObject(String::string(url), "url");
    for (auto& e : extra) info->setObject(String::string(e.second), e.first);
    info->setObject(String::string(calls.front().requestId), "request_id");
    Ref<ADKObjectPrivate> o = calls.front().object;
    calls.erase(calls.begin());
    o->loadAdURL(info);
  }
  std::vector<Call> calls;
  std::vector<std::pair<ADKObjectPrivate*, bool>> abandoned;  // given up by their ad object
  std::string autoAnswerURL;  // when set, every call is answered with it
  int nextId = 0;
};

class FakeHost : public Object, public ADKAdViewHost {
  CB_OBJECT(FakeHost)

 public:
  CGRect frame = CGRectMake(0, 400, 320, 50);
  bool hidden = false;
  bool superview = true;
  bool swipeable = false;
  Ref<Array> validSizes;
  std::vector<ADKAdSize> sizeChanges;
  std::vector<bool> sizeReloads;
  int shown = 0;
  ADKObjectPrivate* object = nullptr;

  CGRect hostFrame() const override { return frame; }
  CGRect hostBounds() const override { return CGRectMake(0, 0, frame.size.width, frame.size.height); }
  bool hostIsHidden() const override { return hidden; }
  bool hostHasSuperview() const override { return superview; }
  void hostSetAdSize(const ADKAdSize& size, bool reload) override {
    sizeChanges.push_back(size);
    sizeReloads.push_back(reload);
    frame.size = CGSizeFromADKAdSize(size);
    if (object) object->setAdType(ADKAdType::bannerAdTypeForSize(size), reload);
  }
  Array* hostValidAdSizes() const override { return validSizes.get(); }
  bool hostIsSwipeable() const override { return swipeable; }
  void hostShowAdView(ADKAdWebView*, bool) override { ++shown; }
  ADKViewPlacement hostPlacement() const override {
    ADKViewPlacement p;
    p.hasSuperview = superview;
    p.hasWindow = superview;
    p.hidden = hidden;
    p.frame = frame;
    p.frameInScreen = frame;
    return p;
  }
  ADKBannerView* hostAsBannerView() override { return nullptr; }
};

class RecordingBannerDelegate : public Object, public ADKBannerViewDelegate {
  CB_OBJECT(RecordingBannerDelegate)

 public:
  void adViewDidReceiveAd(ADKBannerView*) override {
    events.push_back("receive");
    onMain.push_back(MainThread::isMainThread());
  }
  void adViewDidFailToReceiveAdWithError(ADKBannerView*, ADKRequestError* e) override {
    events.push_back("fail " + std::to_string(e->code()));
    errors.push_back(Ref<ADKRequestError>(e));
    onMain.push_back(MainThread::isMainThread());
  }
  std::vector<std::string> events;
  std::vector<Ref<ADKRequestError>> errors;
  std::vector<bool> onMain;
};

class AdsCoreTest : public AdsTest {
 protected:
  void SetUp() override {
    AdsTest::SetUp();
    app::Application::shared().reset();
    ADKObjectPrivate::resetClassState();
    ADKJavaScriptControlling::setShared(&controller);
    ADKAdWebView::setFactory(ADKAdWebView::standInWithFrame);
    ADKURLConnection::clearCache();
    ADKIdentifierUtilities::resetSharedInstance();
    ADKIdentifierUtilities::setAudioRouteSource([] { return std::optional<std::string>("Speaker"); });
    auto settings = Settings::fromString("[ads]\nstatic_host = \"https://static.adserver.test\"\n");
    Settings::setCurrent(settings);
  }
  void TearDown() override {
    ADKJavaScriptControlling::setShared(nullptr);
    ADKAdWebView::setFactory(nullptr);
    ADKIdentifierUtilities::setAudioRouteSource(nullptr);
    ADKIdentifierUtilities::setURLOpenerCheck(nullptr);
    ADKIdentifierUtilities::resetSharedInstance();
    Settings::setCurrent(nullptr);
    app::Application::shared().reset();
    drainMainLoop();
    AdsTest::TearDown();
  }

  // A banner ad object over the fake host, with the recording delegate.
  Ref<ADKObjectPrivate> makeBanner(const ADKAdSize& size = kADKAdSizeBanner) {
    Ref<ADKObjectPrivate> o = adopt(new ADKObjectPrivate());
    o->initWithView(host.get());
    host->object = o.get();
    o->setAdType(ADKAdType::bannerAdTypeForSize(size), false);
    o->setAdUnitID("unit-1");
    o->delegateManager()->bannerDelegate = delegate.get();
    return o;
  }

  FakeController controller;
  Ref<FakeHost> host = adopt(new FakeHost());
  Ref<RecordingBannerDelegate> delegate = adopt(new RecordingBannerDelegate());
};

}  // namespace cb::test
