// Fakes of the mediation tests: adapters whose behaviour each test scripts,
// registered under names that mediation responses then use, and a
// connector that records what an adapter reports.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ads/mediation/ADKMAdapters.h"

namespace cb::test {

// How a scripted adapter answers a request.
enum class Script { Hold, Fill, NoFill, Fail };

// Adapter whose answers come from a per-name Script table. Each instance is in live() from
// construction to destruction, so tests can reach the instance the waterfall created, and every
// request and stop is appended to a shared log.
class ScriptedAdapter : public ADKMAdNetworkAdapter {
  CB_OBJECT(ScriptedAdapter)
 public:
  // Function-local statics hold the scripts, the log and the live list across tests. reset clears
  // the first two; live is kept current by the constructor and destructor.
  static std::map<std::string, Script>& scripts() {
    static std::map<std::string, Script> s;
    return s;
  }
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }
  static std::vector<ScriptedAdapter*>& live() {
    static std::vector<ScriptedAdapter*> l;
    return l;
  }
  // Searches from the newest instance, so after a reload the most recent adapter of that name is
  // found. Returns nullptr once every instance of the name has been destroyed.
  static ScriptedAdapter* latest(const std::string& name) {
    for (auto it = live().rbegin(); it != live().rend(); ++it)
      if ((*it)->name == name) return *it;
    return nullptr;
  }
  // Registers `name` as an adapter answering as scripted.
  static void registerAs(const std::string& name, Script script) {
    // Registering a name again overwrites its script entry. The factory captures the name by value
    // and stamps it on each instance it makes, which is how answer() finds its script.
    scripts()[name] = script;
    ADKMClassRegistry::registerAdapter({name,
                                        [name]() -> ADKMAdNetworkAdapter* {
                                          auto* a = new ScriptedAdapter();
                                          a->name = name;
                                          return a;
                                        },
                                        "1.0", ""});
  }
  static void reset() {
    // Unregisters every scripted name and then clears scripts and log. Instances still alive stay
    // in live() until they are destroyed.
    for (const auto& s : scripts()) ADKMClassRegistry::unregister(s.first);
    scripts().clear();
    log().clear();
  }

  ScriptedAdapter() { live().push_back(this); }
  // Removing this pointer here keeps latest() from returning a destroyed adapter.
  ~ScriptedAdapter() override { std::erase(live(), this); }

  bool initWithADKMAdNetworkConnector(ADKMAdNetworkConnector* c) override {
    connector = c;
    return true;
  }
  // The requested size is ignored; the adapter only logs the request and answers as scripted.
  void getBannerWithSize(const ADKAdSize&) override {
    log().push_back(name + " banner");
    answer(false);
  }
  void getInterstitial() override {
    log().push_back(name + " interstitial");
    answer(true);
  }
  // The stopped flag ensures the stop entry is logged only once, however often the waterfall calls
  // this.
  void stopBeingDelegate() override {
    if (!stopped) log().push_back(name + " stop");
    stopped = true;
  }
  bool isBannerAnimationOK(int) override { return true; }
  void presentInterstitialFromRootViewController(app::ViewController*) override { log().push_back(name + " present"); }

  // The view is created on the first delivery and reused, so a repeated delivery (a refresh) hands
  // over the same object. connector is dereferenced, so initWithADKMAdNetworkConnector must have
  // run first.
  void deliver() {
    if (!view) view = adopt(new Object());
    connector->adapterDidReceiveAdView(this, view);
  }
  void fail(long code = kADKErrorNoFill) { connector->adapterDidFailAd(this, ADKRequestError::errorWithCode(code)); }

  // The networks asked, in order.
  static std::vector<std::string> asked() {
    // Stop entries are dropped, so only banner and interstitial requests remain, in call order.
    std::vector<std::string> out;
    for (const auto& e : log())
      if (!e.ends_with(" stop")) out.push_back(e);
    return out;
  }

  std::string name;
  bool stopped = false;
  ADKMAdNetworkConnector* connector = nullptr;
  Ref<Object> view;

 private:
  // Hold answers nothing, leaving the waterfall to wait or time out. Fill and NoFill answer
  // through the banner or interstitial callback that matches the request, and Fail reports a
  // server-error code through the banner failure callback.
  void answer(bool interstitial) {
    // operator[] inserts a value-initialised entry for an unknown name, which is Hold, the first
    // enumerator.
    switch (scripts()[name]) {
      case Script::Hold: break;
      case Script::Fill:
        if (interstitial) connector->adapterDidReceiveInterstitial(this, this);
        else deliver();
        break;
      case Script::NoFill:
        if (interstitial) connector->adapterDidFailInterstitial(this, ADKRequestError::errorWithCode(kADKErrorNoFill));
        else fail(kADKErrorNoFill);
        break;
      case Script::Fail: fail(kADKErrorServerError); break;
    }
  }
};

// A connector standing in for the waterfall: facts set by the test,
// reports recorded.
class RecordingConnector : public Object, public ADKMAdNetworkConnector {
  CB_OBJECT(RecordingConnector)

 public:
  // The getters return fields the test sets before initialising an adapter with this connector.
  // Every adapter callback below appends a short tag to events, and the failure callbacks also
  // keep the error.
  std::optional<std::string> publisherId() const override { return pubId; }
  Dictionary* credentials() const override { return creds.get(); }
  bool testMode() const override { return testing; }
  Object* networkExtras() const override { return extras.get(); }
  app::ViewController* viewControllerForPresentingModalView() const override { return nullptr; }
  // A fixed gender value; location is always reported as absent.
  int userGender() const override { return 2; }
  Date* userBirthday() const override { return nullptr; }
  bool userHasLocation() const override { return false; }
  float userLatitude() const override { return 0; }
  float userLongitude() const override { return 0; }
  float userLocationAccuracyInMeters() const override { return 0; }
  std::optional<std::string> userLocationDescription() const override { return std::nullopt; }
  Array* userKeywords() const override { return keywords.get(); }

  void adapterDidReceiveAdView(ADKMAdNetworkAdapter*, Object*) override { events.push_back("receive"); }
  void adapterDidFailAd(ADKMAdNetworkAdapter*, ADKError* e) override {
    events.push_back("fail");
    errors.push_back(Ref<ADKError>(e));
  }
  void adapterDidReceiveInterstitial(ADKMAdNetworkAdapter*, Object*) override { events.push_back("receive i"); }
  void adapterDidFailInterstitial(ADKMAdNetworkAdapter*, ADKError* e) override {
    events.push_back("fail i");
    errors.push_back(Ref<ADKError>(e));
  }
  void adapterClickDidOccurInBanner(ADKMAdNetworkAdapter*, Object*) override { events.push_back("click"); }
  void adapterWillPresentFullScreenModal(ADKMAdNetworkAdapter*) override { events.push_back("will present"); }
  void adapterWillDismissFullScreenModal(ADKMAdNetworkAdapter*) override { events.push_back("will dismiss"); }
  void adapterDidDismissFullScreenModal(ADKMAdNetworkAdapter*) override { events.push_back("did dismiss"); }
  void adapterWillPresentInterstitial(ADKMAdNetworkAdapter*) override { events.push_back("will present i"); }
  void adapterWillDismissInterstitial(ADKMAdNetworkAdapter*) override { events.push_back("will dismiss i"); }
  void adapterDidDismissInterstitial(ADKMAdNetworkAdapter*) override { events.push_back("did dismiss i"); }
  void adapterWillLeaveApplication(ADKMAdNetworkAdapter*) override { events.push_back("will leave"); }

  std::optional<std::string> pubId;
  // creds starts as an empty dictionary, so tests can add credential entries directly.
  Ref<Dictionary> creds = Ref<Dictionary>(Dictionary::dictionary());
  bool testing = false;
  Ref<Object> extras;
  Ref<Array> keywords;
  std::vector<std::string> events;
  std::vector<Ref<ADKError>> errors;
};

}  // namespace cb::test
