// Starts the audio facade as the game does and ends it; the no-device test
// runs this with OpenAL pointed at outputs that do not exist and reads its stderr.
#include "audio/SimpleAudioEngine.h"
#include "platform/foundation/Object.h"

int main() {
  cb::AutoreleasePool pool;
  cb::SimpleAudioEngine* audio = cb::SimpleAudioEngine::sharedEngine();
  if (!audio) return 1;
  cb::SimpleAudioEngine::end();
  return 0;
}
