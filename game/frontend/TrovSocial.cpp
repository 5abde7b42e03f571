/*
 * Builds and sends the messenger application link, and registers the game's hooks at launch.
 * install gives TrovLinks a sender that forwards to sendNatterLink, and gives AppController a
 * factory that builds the guide controller from the game's current setup. sendNatterLink returns
 * false without building anything when NatterLinkCenter cannot open a link. Otherwise it passes
 * the message, the store URL, the bundle identifier, the short version, an empty string and the
 * meta entries from natterMetaInfo.
 */
#include "game/frontend/TrovSocial.h"

#include "game/foundation/AppController.h"
#include "game/frontend/TrovFrontend.h"
#include "game/frontend/TrovGuideViewController.h"
#include "game/frontend/TrovLinks.h"
#include "platform/foundation/Collections.h"
#include "platform/services/Localization.h"
#include "social/NatterLinkCenter.h"

namespace cb {

namespace {

// One meta entry: the platform name, a fixed phone device type, the install URL and the scheme to
// execute.
Dictionary* metaEntry(const char* os, const std::string& install, const char* execute) {
  Dictionary* d = Dictionary::dictionary();
  d->setObject(String::string(os), "os");
  d->setObject(String::string("phone"), "devicetype");
  d->setObject(String::string(install), "installurl");
  d->setObject(String::string(execute), "executeurl");
  return d;
}

// A missing key or a value that is not a String gives an empty string.
std::string infoString(const char* key) {
  auto* s = dynamic_cast<String*>(BundleInfo::objectForInfoDictionaryKey(key));
  return s ? s->str() : std::string();
}

}  // namespace

// The android install URL comes from frontend::localizedOrEmpty. The ios entry uses the caller's
// store URL.
Array* TrovSocial::natterMetaInfo(const std::string& storeURL) {
  return Array::arrayWithObjects(
      {metaEntry("android", frontend::localizedOrEmpty("NatterURLForAndroid"), "none://"),
       metaEntry("ios", storeURL, "cinderbramble://")});
}

bool TrovSocial::sendNatterLink(const std::string& message, const std::string& storeURL) {
  if (!NatterLinkCenter::canOpenNatterLink()) return false;
  return NatterLinkCenter::openNatterAppLinkWithMessage(
      String::string(message), String::string(storeURL), String::string(infoString("CFBundleIdentifier")),
      String::string(BundleInfo::shortVersion()), String::string(""), natterMetaInfo(storeURL));
}

void TrovSocial::install() {
  TrovLinks::setNatterSender(
      [](const std::string& message, const std::string& url) { return sendNatterLink(message, url); });
  AppController::setFreeGuideFactory([]() -> app::ViewController* {
    return TrovGuideViewController::controllerWithSetup(TrovGuideSetup::fromGame());
  });
}

}  // namespace cb
