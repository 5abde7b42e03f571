#include "platform/media/detail/LibAV.h"

#include <dlfcn.h>

#include <mutex>

namespace cb::media_detail {
namespace {

struct Loaded {
  LibAV table;
  bool ok = false;
  std::string error;
};

Loaded load() {
  Loaded l;
  // The versions the player was built against, by their installed names.
  const std::string names[] = {
      "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
      "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
      "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
      "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
  };
  void* handles[std::size(names)] = {};
  for (size_t i = 0; i < std::size(names); ++i) {
    // Kept open for the rest of the process: decoders may still be running.
    handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      l.error = "cannot load " + names[i] + (why ? std::string(": ") + why : std::string());
      return l;
    }
  }
  auto find = [&](const char* name) -> void* {
    for (void* h : handles)
      if (void* f = dlsym(h, name)) return f;
    l.error = std::string("FFmpeg lacks ") + name;
    return nullptr;
  };
#define CB_LIBAV_FIND(name)                                        \
  l.table.name = reinterpret_cast<decltype(&::name)>(find(#name)); \
  if (!l.table.name) return l;
  CB_LIBAV_FUNCTIONS(CB_LIBAV_FIND)
#undef CB_LIBAV_FIND
  // The player reports failures itself, in one clear line.
  l.table.av_log_set_level(AV_LOG_QUIET);
  l.ok = true;
  return l;
}

}  // namespace

const LibAV* loadLibAV(std::string* error) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] { loaded = load(); });
  if (!loaded.ok && error) *error = loaded.error;
  return loaded.ok ? &loaded.table : nullptr;
}

}  // namespace cb::media_detail
