/*
 * Reports game events to the Tally agent. prepare makes the one instance in the current services'
 * slot and starts the agent's session, anal returns that instance or null, and purge clears it.
 * Each event logs one key/value pair; the story events take the selected quest's title as the key.
 */
#include "game/foundation/TrovAnalytics.h"

#include "analytics/agent/Tally.h"
#include "game/foundation/TrovBeadsAndQuests.h"
#include "game/foundation/TrovDataManager.h"
#include "game/foundation/TrovServices.h"
#include "platform/foundation/Collections.h"
#include "platform/foundation/Values.h"
#include "platform/services/Position.h"

namespace cb {

TrovAnalytics* TrovAnalytics::prepare() {
  TrovServices& services = TrovServices::current();
  // The slot is filled only when init succeeds.
  return services.prepareOnce(services.analytics, [](Ref<TrovAnalytics>& slot) {
    Ref<TrovAnalytics> a = adopt(new TrovAnalytics());
    if (a->init()) slot = a;
  });
}

TrovAnalytics* TrovAnalytics::anal() { return TrovServices::current().analytics.get(); }

void TrovAnalytics::purge() { TrovServices::current().clearAnalytics(); }

bool TrovAnalytics::init() {
  // The install ID becomes the user ID only when a data manager exists.
  if (TrovDataManager* dm = TrovDataManager::dm()) Tally::setUserID(dm->tempData()->installID);
  // No position service on the desktop: the settings' position, read once,
  // or zeros; nothing keeps running afterwards.
  Position p = Position::current();
  Tally::setLatitude(p.latitude, p.longitude, p.horizontalAccuracy, p.verticalAccuracy);
  // The key is a setting now (same default), applied with the agent's others.
  std::string key = tallyApplySettings();
  Tally::startSession(key);
  return true;
}

void TrovAnalytics::log(const char* event, const std::string& key, const std::string& value) {
  // The pool releases the autoreleased dictionary and string when log returns.
  AutoreleasePool pool;
  Dictionary* parameters = Dictionary::dictionary();
  parameters->setObject(String::string(value), key);
  Tally::logEvent(event, parameters, true);
}

namespace {
// The selected quest's stored title and its extended stage.
bool selectedQuest(std::string& title, uint32_t& exIndex, uint32_t& index) {
  TrovDataManager* dm = TrovDataManager::dm();
  if (!dm) return false;
  TrovStoryData* s = dm->storyData();
  // A selection outside the stories makes the story events log nothing.
  if (s->selectedIndex >= kTrovStoryCount) return false;
  index = s->selectedIndex;
  title = s->story[index].title;
  exIndex = s->story[index].exIndex;
  return true;
}
}  // namespace

void TrovAnalytics::starsCollected() {
  std::string title;
  uint32_t ex = 0, q = 0;
  if (selectedQuest(title, ex, q)) log("Stars Collected", title, std::to_string(ex));
}

void TrovAnalytics::storyCleared() {
  std::string title;
  uint32_t ex = 0, q = 0;
  // The Nasty Dragon quest reports "0" rather than its extended stage; e.g. an exIndex of 3 logs
  // "0" there and "3" elsewhere.
  if (selectedQuest(title, ex, q)) log("Story Cleared", title, q == kTrovQuestNastyDragon ? "0" : std::to_string(ex));
}

void TrovAnalytics::hintCookieOpened() {
  std::string title;
  uint32_t ex = 0, q = 0;
  // Logs the fixed value "0" whatever the quest's stage.
  if (selectedQuest(title, ex, q)) log("Hint Cookie Opened", title, "0");
}

void TrovAnalytics::inAppPurchasedWithID(const std::string& productIdentifier) {
  log("InApp Purchased", productIdentifier, "1");
}

void TrovAnalytics::bannerExposed(const std::string& imageName) { log("Banner Exposed", "Image", imageName); }

}  // namespace cb
