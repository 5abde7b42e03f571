// The local ad service as a program: point the game's [ads] settings at the
// address it prints (static_host and ad_host) to see its banners.
//
//   cinderbramble-adservice [--port N] [--host 127.0.0.1] [--refresh SECONDS]
//                           [--looping-script | --silent-script | --garbage-headers | --huge-body
//                            | --busy-scripts | --large-pictures | --self-navigating]
// The last seven serve hostile answers: a core script that loops or never
// answers, nonsense "X-Adk-" headers, a 30 MB banner, a banner of a thousand
// busy scripts or of many large pictures, and every other banner a creative
// that keeps sending its page to a new address of itself.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AdService.h"

namespace {
// The handler only notes the signal and wakes the main thread, which stops
// the service itself.
volatile std::sig_atomic_t gStopRequested = 0;
int gWakeWrite = -1;
void onSignal(int) {
  gStopRequested = 1;
  if (gWakeWrite >= 0) {
    char c = 0;
    ssize_t n = write(gWakeWrite, &c, 1);
    (void)n;
  }
}
}  // namespace

int main(int argc, char** argv) {
  cb::adservice::AdService::Options options;
  options.port = 8085;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--port") options.port = std::atoi(next());
    else if (a == "--host") options.host = next();
    else if (a == "--refresh") options.refreshSeconds = std::atoi(next());
    else if (a == "--looping-script") options.hostile = cb::adservice::AdService::Options::Hostile::LoopingScript;
    else if (a == "--silent-script") options.hostile = cb::adservice::AdService::Options::Hostile::SilentScript;
    else if (a == "--garbage-headers") options.hostile = cb::adservice::AdService::Options::Hostile::GarbageHeaders;
    else if (a == "--huge-body") options.hostile = cb::adservice::AdService::Options::Hostile::HugeBody;
    else if (a == "--busy-scripts") options.hostile = cb::adservice::AdService::Options::Hostile::BusyScripts;
    else if (a == "--large-pictures") options.hostile = cb::adservice::AdService::Options::Hostile::LargePictures;
    else if (a == "--self-navigating") options.hostile = cb::adservice::AdService::Options::Hostile::SelfNavigating;
    else {
      std::printf(
          "usage: %s [--port N] [--host 127.0.0.1] [--refresh SECONDS]\n"
          "       [--looping-script | --silent-script | --garbage-headers | --huge-body | --busy-scripts\n"
          "        | --large-pictures | --self-navigating]\n",
          argv[0]);
      return a == "--help" ? 0 : 2;
    }
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("adservice: pipe");
    return 1;
  }
  gWakeWrite = wake[1];
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  cb::adservice::AdService service(options);
  if (!service.start()) {
    std::fprintf(stderr, "adservice: cannot serve on %s:%d (loopback addresses only)\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  std::printf("adservice: serving on %s\n[ads]\nstatic_host = \"%s\"\nad_host = \"%s\"\n", service.baseUrl().c_str(),
              service.baseUrl().c_str(), service.baseUrl().c_str());
  std::fflush(stdout);
  // Serve until a signal, or until the listener ends on its own.
  while (!gStopRequested && service.running()) {
    pollfd p{wake[0], POLLIN, 0};
    poll(&p, 1, 1000);
  }
  service.stop();
  return 0;
}
