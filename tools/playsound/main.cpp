// Plays a sound file through the game's audio facade so that a person can
// hear it: as an effect (default) or as background music.
#include <AL/al.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/CDAudioManager.h"
#include "audio/CDSoundEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr double kPollSeconds = 0.02;

void usage() {
  std::puts(
      "usage: playsound [--music] [--loops N] [--volume V] FILE\n"
      "  --music     play FILE as background music (default: as an effect)\n"
      "  --loops N   music only: play N more times (-1 forever)\n"
      "  --volume V  music volume or effects volume, 0.0 to 1.0\n"
      "The output device is OpenAL's default; ALSOFT_DRIVERS picks another.");
}

class Finished : public cb::Object {
  CB_OBJECT(Finished)
 public:
  void musicFinished() { done = true; }
  bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
  cb::MainThread::markCurrentAsMain();
  cb::AutoreleasePool pool;
  bool music = false;
  int loops = 0;
  float volume = 1.0f;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--music")) {
      music = true;
    } else if (!std::strcmp(argv[i], "--loops") && i + 1 < argc) {
      loops = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--volume") && i + 1 < argc) {
      volume = static_cast<float>(std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      usage();
      return 0;
    } else if (argv[i][0] != '-' && file.empty()) {
      file = argv[i];
    } else {
      usage();
      return 1;
    }
  }
  if (file.empty()) {
    usage();
    return 1;
  }

  cb::SimpleAudioEngine* audio = cb::SimpleAudioEngine::sharedEngine();
  cb::CDSoundEngine* engine = cb::CDAudioManager::sharedManager()->soundEngine();
  if (!engine->functioning()) std::fprintf(stderr, "playsound: no audio device; running silently\n");

  int status = 0;
  if (music) {
    cb::Ref<Finished> listener = cb::adopt(new Finished());
    audio->setBackgroundMusicCompletionListener(listener, CB_SEL(Finished, musicFinished));
    audio->setBackgroundMusicVolume(volume);
    audio->playBackgroundMusic(file, false);
    audio->setBackgroundMusicLoop(loops != 0);
    cb::CDAudioManager::sharedManager()->backgroundMusic()->setNumberOfLoops(loops);
    if (!audio->isBackgroundMusicPlaying()) {
      std::fprintf(stderr, "playsound: cannot play %s as music\n", file.c_str());
      status = 2;
    }
    while (status == 0 && !listener->done) cb::RunLoop::main().runOnce(kPollSeconds);
    audio->setBackgroundMusicCompletionListener(nullptr, nullptr);
  } else {
    audio->setEffectsVolume(volume);
    const ALuint source = audio->playEffect(file);
    if (source == cb::kSoundNotPlayed || source == cb::kSoundNoSource) {
      std::fprintf(stderr, "playsound: cannot play %s as an effect\n", file.c_str());
      status = 2;
    }
    ALint state = AL_PLAYING;
    while (status == 0 && state == AL_PLAYING) {
      std::this_thread::sleep_for(kPollInterval);
      alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
  }
  cb::SimpleAudioEngine::end();
  return status;
}
