/*
 * Plays a movie's decoded sound through one OpenAL source, fed from a queue of six rotating
 * buffers. The constructor finds a device (the one behind the calling thread's or the process's
 * current context, else the default one), makes a private context there and creates the source and
 * buffers. Every OpenAL call runs inside a Context::Use scope, which swaps the thread-local
 * context in and back out. add() only collects samples in pending_, and service(), called from the
 * main loop, moves them into free buffers, recycles played ones and starts or pauses the source.
 * flush() stops the source and empties both queues.
 */
#include "platform/media/detail/MovieSound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <atomic>
#include <cstdio>

namespace cb::media_detail {
namespace {

// The source never holds more than six buffers. Six tenths of a second of sound can be queued at
// once.
constexpr int kBufferCount = 6;
// Samples per channel in one buffer: a tenth of a second, so six buffers
// ride out a slow frame or two of the main loop.
constexpr int kBufferDivisor = 10;

// The thread-local context extension lets the movie use its own context
// without moving the process-wide current one the sound engine relies on.
struct ThreadContext {
  ALCboolean(ALC_APIENTRY* set)(ALCcontext*) = nullptr;
  ALCcontext*(ALC_APIENTRY* get)() = nullptr;

  static const ThreadContext& api() {
    // A function-local static is initialised once, in a thread-safe way. The extension is
    // therefore looked up only on the first call.
    static const ThreadContext loaded = [] {
      ThreadContext t;
      if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
        t.set = reinterpret_cast<decltype(t.set)>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
        t.get = reinterpret_cast<decltype(t.get)>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
      }
      return t;
    }();
    return loaded;
  }
};

void reportSilentOnce() {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) std::fprintf(stderr, "cinderbramble: no sound output; movies play silently\n");
}

}  // namespace

struct MovieSound::Context {
  ALCdevice* ownDevice = nullptr;  // opened here when the game had none
  ALCcontext* context = nullptr;
  ALCcontext* previous = nullptr;

  // Makes this context the calling thread's for one scope.
  struct Use {
    explicit Use(Context& c) : c_(c) {
      // The previous thread context is saved so the destructor can put it back. Whatever context
      // the caller had is then in force again when the scope ends.
      c_.previous = ThreadContext::api().get();
      ThreadContext::api().set(c_.context);
    }
    ~Use() { ThreadContext::api().set(c_.previous); }
    Context& c_;
  };

  // The context is destroyed before the device is closed. The device is closed only when it was
  // opened here.
  ~Context() {
    if (context) alcDestroyContext(context);
    if (ownDevice) alcCloseDevice(ownDevice);
  }
};

MovieSound::MovieSound(int rate, int channels) : rate_(rate), channels_(channels) {
  // Only mono or stereo at a positive rate gets a source. Anything else stays unavailable, because
  // source_ remains 0.
  if (rate <= 0 || (channels != 1 && channels != 2)) return;
  const ThreadContext& api = ThreadContext::api();
  if (!api.set || !api.get) {
    reportSilentOnce();
    return;
  }
  auto context = std::make_unique<Context>();
  // The thread's own context is preferred, then the process-wide one. Either way, its device is
  // the one the game's sound already uses.
  ALCcontext* current = api.get() ? api.get() : alcGetCurrentContext();
  ALCdevice* device = current ? alcGetContextsDevice(current) : nullptr;
  if (!device) device = context->ownDevice = alcOpenDevice(nullptr);
  if (!device || !(context->context = alcCreateContext(device, nullptr))) {
    reportSilentOnce();
    return;
  }
  {
    Context::Use use(*context);
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    // On any failure here the local context is destroyed on return and source_ stays 0. The object
    // then reports itself unavailable.
    if (alGetError() != AL_NO_ERROR) return;
    allBuffers_.resize(kBufferCount);
    alGenBuffers(kBufferCount, allBuffers_.data());
    if (alGetError() != AL_NO_ERROR) {
      alDeleteSources(1, &source);
      allBuffers_.clear();
      return;
    }
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    source_ = source;
  }
  // Members are set only after every step succeeded, so a half-built output is never kept.
  freeBuffers_ = allBuffers_;
  context_ = std::move(context);
}

MovieSound::~MovieSound() {
  if (!context_) return;
  {
    Context::Use use(*context_);
    alSourceStop(source_);
    // Detaching the buffers first lets them be deleted. OpenAL refuses to delete buffers still
    // queued on a source.
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    alDeleteBuffers(static_cast<ALsizei>(allBuffers_.size()), allBuffers_.data());
    alGetError();
  }
  context_.reset();
}

void MovieSound::add(const SoundChunk& chunk) {
  // Chunks whose format differs from the source's are dropped, because one buffer format is fixed
  // per source.
  if (!available() || chunk.rate != rate_ || chunk.channels != channels_) return;
  pending_.insert(pending_.end(), chunk.samples.begin(), chunk.samples.end());
}

void MovieSound::service(bool playing, bool endOfSound) {
  if (!available()) return;
  Context::Use use(*context_);
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  // Buffers the source has finished playing are taken back so they can be refilled.
  while (processed-- > 0) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source_, 1, &buffer);
    freeBuffers_.push_back(buffer);
  }
  // One buffer holds a tenth of a second across all channels. For example, 44100 Hz stereo gives
  // 4410 * 2 = 8820 samples.
  const size_t bufferSamples = static_cast<size_t>(rate_ / kBufferDivisor) * channels_;
  std::vector<int16_t> block;
  // Only full blocks are queued while more sound may come. Once endOfSound is set, whatever is
  // left goes out as one shorter block.
  while (!freeBuffers_.empty() && (pending_.size() >= bufferSamples || (!pending_.empty() && endOfSound))) {
    const size_t take = std::min(bufferSamples, pending_.size());
    block.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
    const ALuint buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    alBufferData(buffer, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, block.data(),
                 static_cast<ALsizei>(take * sizeof(int16_t)), rate_);
    alSourceQueueBuffers(source_, 1, &buffer);
  }
  ALint state = AL_INITIAL;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  ALint queued = 0;
  alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
  // This also restarts a source that stopped after running out of buffers, as soon as new ones are
  // queued.
  if (playing && state != AL_PLAYING && queued > 0) alSourcePlay(source_);
  if (!playing && state == AL_PLAYING) alSourcePause(source_);
  // Clears any error left by the calls above, so that the next error check starts clean.
  alGetError();
}

void MovieSound::flush() {
  pending_.clear();
  if (!available()) return;
  Context::Use use(*context_);
  alSourceStop(source_);
  // Stopping and then detaching every buffer returns all six buffers to the free list at once.
  alSourcei(source_, AL_BUFFER, 0);
  freeBuffers_ = allBuffers_;
  alGetError();
}

}  // namespace cb::media_detail
