// The game's executable. Until the engine can draw, it answers --help and
// --version and reports what it would run.
#include <cstdio>
#include <cstring>

#include "platform/foundation/MainThread.h"
#include "platform/foundation/Object.h"

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("cinderbramble %s\n", CB_VERSION);
      return 0;
    }
    if (!std::strcmp(argv[i], "--help")) {
      std::printf("usage: cinderbramble [--help] [--version]\n");
      return 0;
    }
    std::fprintf(stderr, "cinderbramble: unknown option '%s' (try --help)\n", argv[i]);
    return 2;
  }
  std::printf("cinderbramble %s: the engine has no scene to show yet\n", CB_VERSION);
  return 0;
}
