// Plays a sound file through the game's audio facade so that a person can
// hear it: as an effect (default) or as background music.
#include <AL/al.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/RunLoop.h"

namespace {

// The effect path sleeps this long between checks of the OpenAL source state.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// This is the same 20 ms, in seconds, for the run loop while music plays.
constexpr double kPollSeconds = 0.02;
constexpr int kMaxLoops = 1000000;

void usage() {
  std::puts(
      "usage: playsound [--music] [--loops N] [--volume V] FILE\n"
      "  --music     play FILE as background music (default: as an effect)\n"
      "  --loops N   music only: play N more times (-1 forever)\n"
      "  --volume V  music volume or effects volume, 0.0 to 1.0\n"
      "The output device is OpenAL's default; ALSOFT_DRIVERS picks another.");
}

// The listener for background music completion: musicFinished sets `done`, and main keeps running
// the run loop until it does.
class Finished : public cb::Object {
  CB_OBJECT(Finished)
 public:
  void musicFinished() { done = true; }
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  // The current thread is marked as the main thread before any engine object is created. An
  // autorelease pool is kept for the whole run.
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  bool music = false;
  int loops = 0;
  float volume = 1.0f;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long long n = 0;
    double real = 0;
    if (a == "--music") {
      music = true;
    } else if (a == "--loops") {
      // A value of -1 means the music repeats forever, so the wait below only ends when playback
      // stops some other way.
      if (!cb::parseWholeNumber(v, -1, kMaxLoops, &n)) {
        std::fprintf(stderr, "playsound: --loops takes a whole number from -1 (forever) to %d\n", kMaxLoops);
        return 2;
      }
      loops = static_cast<int>(n);
      ++i;
    } else if (a == "--volume") {
      if (!cb::parseRealNumber(v, 0.0, 1.0, &real)) {
        std::fprintf(stderr, "playsound: --volume takes a number from 0.0 to 1.0\n");
        return 2;
      }
      volume = static_cast<float>(real);
      ++i;
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (a.empty() || a[0] != '-') {
      if (!file.empty()) {
        std::fprintf(stderr, "playsound: one file at a time ('%s' is a second)\n", a.c_str());
        return 2;
      }
      if (a.empty()) {
        std::fprintf(stderr, "playsound: the file name is empty\n");
        return 2;
      }
      file = a;
    } else {
      std::fprintf(stderr, "playsound: unknown option '%s' (try --help)\n", a.c_str());
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "playsound: no file to play (try --help)\n");
    return 2;
  }

  cb::SimpleAudioEngine* audio = cb::SimpleAudioEngine::sharedEngine();
  cb::CDSoundEngine* engine = cb::CDAudioManager::sharedManager()->soundEngine();
  // Playback is still attempted without a device. Only this warning is printed.
  if (!engine->functioning()) std::fprintf(stderr, "playsound: no audio device; running silently\n");

  int status = 0;
  if (music) {
    // The listener is registered before playback starts, so the completion callback cannot be
    // missed.
    cb::Ref<Finished> listener = cb::adopt(new Finished());
    audio->setBackgroundMusicCompletionListener(listener, CB_SEL(Finished, musicFinished));
    audio->setBackgroundMusicVolume(volume);
    audio->playBackgroundMusic(file, false);
    // Looping is turned on for any non-zero count, and the count itself is given to the background
    // music player.
    audio->setBackgroundMusicLoop(loops != 0);
    cb::CDAudioManager::sharedManager()->backgroundMusic()->setNumberOfLoops(loops);
    if (!audio->isBackgroundMusicPlaying()) {
      std::fprintf(stderr, "playsound: cannot play %s as music\n", file.c_str());
      status = 2;
    }
    while (status == 0 && !listener->done) cb::RunLoop::main().runOnce(kPollSeconds);
    // The listener is removed before it is released at the end of this block.
    audio->setBackgroundMusicCompletionListener(nullptr, nullptr);
  } else {
    audio->setEffectsVolume(volume);
    const ALuint source = audio->playEffect(file);
    if (source == cb::kSoundNotPlayed || source == cb::kSoundNoSource) {
      std::fprintf(stderr, "playsound: cannot play %s as an effect\n", file.c_str());
      status = 2;
    }
    ALint state = AL_PLAYING;
    // The loop ends once the source leaves AL_PLAYING, meaning it has stopped or was never
    // started.
    while (status == 0 && state == AL_PLAYING) {
      std::this_thread::sleep_for(kPollInterval);
      alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
  }
  // The audio engine is shut down on every path, including failed playback.
  cb::SimpleAudioEngine::end();
  return status;
}
