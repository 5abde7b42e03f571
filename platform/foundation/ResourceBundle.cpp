/*
 * Resolves resource names to file paths under a bundle's root directory. The root comes from the
 * environment variable, from beside the executable, or from setResourcePath. Each lookup checks
 * the name with escapesRoot before joining it to a copy of the root, which is read under the
 * mutex, so the root may change while other threads look up resources.
 */
#include "platform/foundation/ResourceBundle.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace cb {

namespace fs = std::filesystem;

namespace {

bool escapesRoot(const fs::path& p) {
  // has_root_name catches a name such as "C:foo" that is not absolute.
  if (p.is_absolute() || p.has_root_name()) return true;
  for (const fs::path& part : p)
    if (part == "..") return true;
  return false;
}

}  // namespace

std::string ResourceBundle::defaultResourcePath() {
  // An empty variable is ignored, as if it were unset.
  if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return env;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // The fallback is relative, so it is resolved against the current working directory.
  if (ec) return "resources";
  return (exe.parent_path() / "resources").string();
}

ResourceBundle* ResourceBundle::mainBundle() {
  // Lives for the process, like the platform's main bundle.
  static ResourceBundle* main = [] {
    // The bundle's reference is detached and never released, so the pointer stays valid for the
    // whole process.
    Ref<ResourceBundle> b = adopt(new ResourceBundle());
    b->initWithPath(defaultResourcePath());
    return b.detach();
  }();
  return main;
}

ResourceBundle* ResourceBundle::bundleWithPath(const std::string& path) {
  return createAutoreleased<ResourceBundle>([&](ResourceBundle* b) { return b->initWithPath(path); });
}

bool ResourceBundle::initWithPath(const std::string& path) {
  setResourcePath(path);
  return true;
}

std::string ResourceBundle::resourcePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void ResourceBundle::setResourcePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
}

std::optional<std::string> ResourceBundle::pathForResource(const std::string& name, const std::string& type,
                                                           const std::string& directory) const {
  if (name.empty()) return std::nullopt;
  // An empty directory joins to the bare name. For example, directory "sprites", name "hero" and
  // type "png" give sprites/hero.png.
  fs::path relative = fs::path(directory) / (type.empty() ? name : name + "." + type);
  // Resource names come from data files too; none may reach outside the bundle.
  if (escapesRoot(relative)) return std::nullopt;
  fs::path full = fs::path(resourcePath()) / relative;
  std::error_code ec;
  // Errors count as not found, and a directory is never returned as a resource.
  if (!fs::exists(full, ec) || fs::is_directory(full, ec)) return std::nullopt;
  return full.lexically_normal().string();
}

std::optional<std::string> ResourceBundle::pathInBundle(const std::string& relativeName) const {
  if (relativeName.empty() || escapesRoot(fs::path(relativeName))) return std::nullopt;
  // Unlike pathForResource, this does not check that the file exists.
  return (fs::path(resourcePath()) / relativeName).lexically_normal().string();
}

}  // namespace cb
