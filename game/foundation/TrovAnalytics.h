// The game's only caller of the analytics agent: it starts the session at
// launch (the install identifier as the user, the position when the settings
// give one) and turns five game moments into timed events.
#pragma once

#include <string>

#include "platform/foundation/Object.h"

namespace cb {

class TrovAnalytics : public Object {
  CB_OBJECT(TrovAnalytics)
 public:
  static TrovAnalytics* prepare();
  static TrovAnalytics* anal();
  static void purge();  // tests

  bool init() override;

  void starsCollected();
  void storyCleared();
  void hintCookieOpened();
  void inAppPurchasedWithID(const std::string& productIdentifier);
  void bannerExposed(const std::string& imageName);

 private:
  void log(const char* event, const std::string& key, const std::string& value);
};

}  // namespace cb
