// The social features the game's screens reach: the messenger invitation
// of the main menu's button and the guide screen the fail screen asks for.
#pragma once

#include <string>

namespace cb {

class Array;

class TrovSocial {
 public:
  // Hands the messenger button's invitation to the messenger links and the
  // guide request to the guide screen. Once at launch.
  static void install();
  // The application link the messenger button sends (message and the store page).
  static bool sendNatterLink(const std::string& message, const std::string& storeURL);
  // The meta entries of that link: the android entry, then the ios one.
  static Array* natterMetaInfo(const std::string& storeURL);
};

}  // namespace cb
