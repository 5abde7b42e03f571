// The application's resource directory: where the game's images, sounds and
// data files are installed. By default "resources" beside the executable;
// the environment variable CINDERBRAMBLE_RESOURCES or setResourcePath moves it.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace cb {

class ResourceBundle : public Object {
  CB_OBJECT(ResourceBundle)
 public:
  static constexpr const char* kEnvironmentVariable = "CINDERBRAMBLE_RESOURCES";

  static ResourceBundle* mainBundle();
  static ResourceBundle* bundleWithPath(const std::string& path);
  bool initWithPath(const std::string& path);

  std::string resourcePath() const;
  void setResourcePath(const std::string& path);

  // The full path of an existing file `name` (plus "." `type` when given) in
  // `directory` below the resource path. Names that would leave the resource
  // directory ("..", absolute directories) find nothing.
  // Where a resource of that relative name would be in the bundle, whether
  // or not it is there; nullopt for a name that reaches outside the bundle.
  std::optional<std::string> pathInBundle(const std::string& relativeName) const;
  std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                             const std::string& directory) const;

  static std::string defaultResourcePath();

 private:
  mutable std::mutex mutex_;
  std::string path_;
};

}  // namespace cb
