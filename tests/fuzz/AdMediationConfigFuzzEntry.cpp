/*
 * Parses one fuzz input as JSON and, when the top value is a dictionary, builds a mediation
 * configuration from it. It checks that exactly one of configuration or error comes back, that the
 * numeric settings are finite and in range, and that every network entry has the expected class
 * and can describe itself.
 */
#include "tests/fuzz/AdMediationConfigFuzzEntry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ads/foundation/ADKTarnJSON.h"
#include "ads/mediation/ADKMConfig.h"
#include "tests/fuzz/FuzzCheck.h"

namespace cb::fuzz {

int adMediationConfigFuzzOne(const uint8_t* data, size_t size) {
  AutoreleasePool pool;
  String* text = String::string(std::string(reinterpret_cast<const char*>(data), size));
  Ref<ADKError> parseError;
  auto* dict = dynamic_cast<Dictionary*>(createAutoreleased<ADK_TarnJSON>()->objectWithString(text, &parseError));
  // Input that is not JSON, or whose top value is not a dictionary, is no mediation response, so
  // the run ends here.
  if (!dict) return 0;
  ADKMConfig::peekAdTypeFromConfig(dict);
  Ref<ADKRequestError> error;
  ADKMConfig* config = ADKMConfig::configWithAppKey("fuzz-app-key", dict, &error);
  check((config == nullptr) == static_cast<bool>(error), "a configuration or an error, not both or neither");
  if (error) check(error->code() >= 0 && error->code() <= 10, "error code out of range");
  if (!config) return 0;
  check(std::isfinite(config->refreshInterval()) && std::isfinite(config->adNetworkTimeout()), "a setting is no number");
  check(config->bannerAnimationType() >= 0 && config->bannerAnimationType() <= 8, "transition out of range");
  if (Array* networks = config->adNetworkConfigs())
    for (size_t i = 0; i < networks->count(); ++i) {
      auto* network = dynamic_cast<ADKMAdNetworkConfig*>(networks->objectAtIndex(i));
      check(network != nullptr, "a network entry of another class");
      (void)network->description();
    }
  (void)config->description();
  return 0;
}

}  // namespace cb::fuzz
