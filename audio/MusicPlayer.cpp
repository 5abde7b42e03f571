/*
 * Streams a decoded file through OpenAL on the player's own context. libsndfile reads chunks of
 * kChunkFrames frames into kBufferCount queued buffers, and a per-player thread tops the queue up
 * every kServiceInterval, with all streaming state under mutex_. Each queued chunk records its
 * start frame, length and loop pass, so the playback offset can be turned back into a file
 * position for pause, seek and changes to the loop count. When the stream ends, the thread hands
 * the finish callback to the main thread through a Token that can outlive the player. A global
 * registry of tokens lets interruptAll and endInterruptionAll reach every live player. Time is
 * read from a MusicClock instead when the wall clock is not the real one or nothing is streaming.
 */
#include "audio/MusicPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "audio/CDSoundEngine.h"
#include "audio/detail/Injectable.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileReader.h"
#include "platform/foundation/MainThread.h"

namespace cb {
namespace {

using Task = MusicPlayer::Task;

// How often the streaming thread tops up the queue: well inside the
// lookahead of kBufferCount chunks.
constexpr auto kServiceInterval = std::chrono::milliseconds(10);

detail::Injectable<void(Task)> gDispatcher;

void dispatchToMainThread(Task task) {
  if (MusicPlayer::Dispatcher dispatcher = gDispatcher.get()) {
    dispatcher(std::move(task));
  } else {
    MainThread::async(std::move(task));
  }
}

// Players alive, for interruptions.
std::mutex gRegistryMutex;
// Holds each player's shared_ptr<Token> as void; entries are added on a successful init and
// removed in the destructor, and the interruption code casts them back to Token.
std::vector<std::shared_ptr<void>> gRegistry;

// The thread-local context extension lets the player use its own context on
// any thread without disturbing the process-wide current one.
using SetThreadContextFn = ALCboolean(ALC_APIENTRY*)(ALCcontext*);
using GetThreadContextFn = ALCcontext*(ALC_APIENTRY*)();

struct ThreadContextApi {
  SetThreadContextFn set = nullptr;
  GetThreadContextFn get = nullptr;
};

// Looked up once per process; both pointers stay null without the extension, and prepareLocked
// then refuses to build a context.
const ThreadContextApi& threadContextApi() {
  static const ThreadContextApi api = [] {
    ThreadContextApi a;
    if (alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context")) {
      a.set = reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
      a.get = reinterpret_cast<GetThreadContextFn>(alcGetProcAddress(nullptr, "alcGetThreadContext"));
    }
    return a;
  }();
  return api;
}

// Makes a context current for this thread only and restores the previous one when the scope ends,
// so nested scopes unwind correctly.
class ScopedThreadContext {
 public:
  explicit ScopedThreadContext(ALCcontext* context) {
    const ThreadContextApi& api = threadContextApi();
    previous_ = api.get();
    api.set(context);
  }
  ~ScopedThreadContext() { threadContextApi().set(previous_); }
  ScopedThreadContext(const ScopedThreadContext&) = delete;
  ScopedThreadContext& operator=(const ScopedThreadContext&) = delete;

 private:
  ALCcontext* previous_ = nullptr;
};

}  // namespace

struct MusicPlayer::Backend {
  SNDFILE* file = nullptr;
  ALCcontext* context = nullptr;
  ALuint source = 0;
  // buffers holds every buffer name; freeBuffers holds those not queued on the source at the
  // moment.
  std::array<ALuint, kBufferCount> buffers{};
  std::vector<ALuint> freeBuffers;
};

MusicPlayer::MusicPlayer() : backend_(std::make_unique<Backend>()) {}

void MusicPlayer::setMainThreadDispatcher(Dispatcher dispatcher) { gDispatcher.set(std::move(dispatcher)); }

MusicPlayer* MusicPlayer::playerWithContentsOfFile(const std::string& path) {
  return createAutoreleased<MusicPlayer>([&](MusicPlayer* p) { return p->initWithContentsOfFile(path); });
}

bool MusicPlayer::initWithContentsOfFile(const std::string& path) {
  // A second init of the same player fails, as does an empty path.
  if (backend_->file || path.empty()) return false;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  const int fd = openRegularFile(path);
  if (fd < 0) return false;
  // With SF_TRUE, sf_close also closes the descriptor.
  backend_->file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // owns fd
  if (!backend_->file) return false;
  // The streaming code handles only 16-bit mono or stereo, and it seeks for loops and
  // setCurrentTime. On this failure the open file is closed later by the destructor.
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || !info.seekable) return false;
  path_ = path;
  channels_ = info.channels;
  sampleRate_ = info.samplerate;
  frames_ = info.frames;
  // One chunk of interleaved samples; for example, stereo needs 2 * kChunkFrames shorts.
  scratch_.resize(static_cast<size_t>(kChunkFrames) * channels_);
  // Finish tasks and registry snapshots hold copies of the token, so it can outlive the player.
  token_ = std::make_shared<Token>();
  token_->player = this;
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  gRegistry.push_back(token_);
  return true;
}

Ref<MusicPlayer> MusicPlayer::Token::retainPlayer() {
  std::lock_guard<std::mutex> lock(mutex);
  // Under the lock the destructor cannot finish clearing the pointer, so the
  // object is still there to be asked; one whose count reached zero is not revived.
  if (!player || !player->tryRetain()) return nullptr;
  return adopt(player);
}

MusicPlayer::~MusicPlayer() {
  if (token_) {
    {
      std::lock_guard<std::mutex> lock(token_->mutex);
      // Cleared first, so that pending finish tasks and registry walks find no player from here
      // on.
      token_->player = nullptr;
    }
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gRegistry.erase(std::remove(gRegistry.begin(), gRegistry.end(), token_), gRegistry.end());
  }
  // The thread must stop before the context it services is destroyed.
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  if (backend_->context) {
    {
      ScopedThreadContext scope(backend_->context);
      alSourceStop(backend_->source);
      alSourcei(backend_->source, AL_BUFFER, 0);
      alDeleteSources(1, &backend_->source);
      alDeleteBuffers(kBufferCount, backend_->buffers.data());
      alGetError();
    }
    // Destroyed after the scope has put back the previous context, so it is no longer current on
    // this thread.
    alcDestroyContext(backend_->context);
  }
  if (backend_->file) sf_close(backend_->file);
}

bool MusicPlayer::prepareToPlay() {
  std::lock_guard<std::mutex> lock(mutex_);
  return prepareLocked();
}

bool MusicPlayer::prepareLocked() {
  // Once a context exists this returns at once, so play can call it every time.
  if (backend_->context) return true;
  if (!backend_->file || !threadContextApi().set || !threadContextApi().get) return false;
  ALCcontext* current = alcGetCurrentContext();
  // The device is taken from whichever context is current in the process; with none, the player
  // cannot play.
  ALCdevice* device = current ? alcGetContextsDevice(current) : nullptr;
  if (!device) return false;
  // Takes the engine's spare context when there is one; the player then owns it and destroys it.
  ALCcontext* context = CDSoundEngine::takeSpareContext(device);
  if (!context) context = alcCreateContext(device, nullptr);
  if (!context) return false;
  bool made = false;
  {
    ScopedThreadContext scope(context);
    // Clears stale errors so that the checks below see only these calls.
    alGetError();
    alGenSources(1, &backend_->source);
    if (alGetError() == AL_NO_ERROR) {
      alGenBuffers(kBufferCount, backend_->buffers.data());
      made = alGetError() == AL_NO_ERROR;
      if (!made) alDeleteSources(1, &backend_->source);
    }
    if (made) {
      alSourcef(backend_->source, AL_GAIN, volume_);
      // Relative to the listener at the origin, so listener movement does not pan the music.
      alSourcei(backend_->source, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    alGetError();
  }
  // Undoes whatever was made and zeroes the names, so a later attempt starts clean.
  if (!made) {
    backend_->source = 0;
    backend_->buffers.fill(0);
    alcDestroyContext(context);
    return false;
  }
  backend_->context = context;
  backend_->freeBuffers.assign(backend_->buffers.begin(), backend_->buffers.end());
  // The caller holds mutex_, so the new thread blocks until preparation has returned.
  thread_ = std::thread([this] { streamLoop(); });
  return true;
}

bool MusicPlayer::play() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!prepareLocked()) return false;
  // Also runs when the player is already playing; start is a no-op on a running clock.
  clock_.start();
  if (playing_) return true;
  interrupted_ = false;
  // Resumes from paused_, which pause or setCurrentTime left behind, including the loop pass.
  startLocked(paused_);
  return true;
}

void MusicPlayer::pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_.pause();
  if (!playing_) return;
  // Read before teardown, because the position is worked out from queued_, which teardown clears.
  paused_ = currentPositionLocked();
  teardownLocked();
  playing_ = false;
}

void MusicPlayer::stop() { pause(); }

bool MusicPlayer::isPlaying() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playing_;
}

int MusicPlayer::numberOfLoops() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return numberOfLoops_;
}

void MusicPlayer::setNumberOfLoops(int loops) {
  std::lock_guard<std::mutex> lock(mutex_);
  numberOfLoops_ = loops;
  if (!playing_) return;
  const bool unlimited = loops < 0;
  // Example: with loops set to 1 and chunks of pass 2 already queued, the stream restarts at the
  // current position, so nothing past pass 1 is queued again.
  bool decodedTooFar = !unlimited && decoderLoop_ > loops;
  for (const Chunk& chunk : queued_) decodedTooFar = decodedTooFar || (!unlimited && chunk.loop > loops);
  if (decodedTooFar) {
    // Audio of a repeat no longer wanted is already queued: restart the
    // stream where it is so that it ends with this pass.
    startLocked(currentPositionLocked());
  } else if (decoderDone_ && (unlimited || decoderLoop_ < loops)) {
    // The decoder had stopped at the end of the old last pass; clearing the flag lets fillLocked
    // wrap for the added passes.
    decoderDone_ = false;  // more repeats wanted after all
  }
}

float MusicPlayer::volume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_;
}

void MusicPlayer::setVolume(float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = volume;
  // Without a context, prepareLocked applies volume_ when it makes the source.
  if (!backend_->context) return;
  ScopedThreadContext scope(backend_->context);
  alSourcef(backend_->source, AL_GAIN, volume_);
  alGetError();
}

// The clock stands in when a substitute wall clock is installed or when there is no context to
// stream on.
bool MusicPlayer::clockTimedLocked() const { return &WallClock::current() != &WallClock::real() || !backend_->context; }

double MusicPlayer::currentTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (clockTimedLocked()) {
    const double at = clock_.position();
    const double length = sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
    if (length <= 0 || at < length) return at;
    // Repeats wrap around; after the last one the piece stays at its end.
    const double passes = std::floor(at / length);
    // Example: with a 10 s piece and loops set to 1, 25 s gives passes 2, which is over 1, so the
    // result is 10; 15 s gives 5.
    if (numberOfLoops_ >= 0 && passes > numberOfLoops_) return length;
    return at - passes * length;
  }
  const Position position = playing_ ? currentPositionLocked() : paused_;
  return static_cast<double>(position.frame) / sampleRate_;
}

void MusicPlayer::setCurrentTime(double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!backend_->file) return;
  const double requested = std::isfinite(seconds) ? seconds * sampleRate_ : 0.0;
  // Out-of-range times land on frame 0 or on frames_.
  const int64_t frame = std::clamp<int64_t>(std::llround(std::max(requested, 0.0)), 0, frames_);
  clock_.seek(sampleRate_ > 0 ? static_cast<double>(frame) / sampleRate_ : 0.0);
  if (playing_) {
    // The current loop pass is kept, so seeking does not reset how many repeats remain.
    startLocked({frame, currentPositionLocked().loop});
  } else {
    paused_.frame = frame;
  }
}

double MusicPlayer::duration() const { return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0; }

// ---------------------------------------------------------------------------
// Streaming (all under mutex_)

void MusicPlayer::startLocked(Position from) {
  // teardownLocked opens its own nested scope; this one covers the seek-and-fill calls that follow
  // it.
  ScopedThreadContext scope(backend_->context);
  teardownLocked();
  sf_seek(backend_->file, from.frame, SEEK_SET);
  // decodeFrame_ follows the file's read position, which fillLocked stamps on each chunk.
  decodeFrame_ = from.frame;
  decoderLoop_ = from.loop;
  decoderDone_ = false;
  // Queues every free buffer before play, so playback starts with the full lookahead.
  fillLocked();
  alSourcePlay(backend_->source);
  alGetError();
  playing_ = true;
  // Lets the streaming thread service the new stream without waiting out its interval.
  wake_.notify_all();
}

void MusicPlayer::teardownLocked() {
  ScopedThreadContext scope(backend_->context);
  alSourceStop(backend_->source);
  alSourcei(backend_->source, AL_BUFFER, 0);  // a stopped source drops its whole queue
  alGetError();
  queued_.clear();
  // With the queue dropped, every buffer is free again.
  backend_->freeBuffers.assign(backend_->buffers.begin(), backend_->buffers.end());
}

void MusicPlayer::fillLocked() {
  bool wrappedWithoutData = false;
  while (!backend_->freeBuffers.empty() && !decoderDone_) {
    const sf_count_t frames = sf_readf_short(backend_->file, scratch_.data(), kChunkFrames);
    if (frames <= 0) {
      // A file that yields nothing right after a wrap would loop forever.
      if ((numberOfLoops_ < 0 || decoderLoop_ < numberOfLoops_) && !wrappedWithoutData) {
        ++decoderLoop_;
        sf_seek(backend_->file, 0, SEEK_SET);
        decodeFrame_ = 0;
        // Marked so that an empty read straight after this wrap ends decoding.
        wrappedWithoutData = true;
        continue;
      }
      decoderDone_ = true;
      break;
    }
    wrappedWithoutData = false;
    const ALuint buffer = backend_->freeBuffers.back();
    backend_->freeBuffers.pop_back();
    const ALenum format = channels_ == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, scratch_.data(), static_cast<ALsizei>(frames * channels_ * sizeof(int16_t)),
                 sampleRate_);
    alSourceQueueBuffers(backend_->source, 1, &buffer);
    alGetError();
    // Records where the chunk sits in the file and which pass it is from, so offsets can be mapped
    // back.
    queued_.push_back({buffer, decodeFrame_, frames, decoderLoop_});
    decodeFrame_ += frames;
  }
}

void MusicPlayer::serviceLocked() {
  ALint processed = 0;
  alGetSourcei(backend_->source, AL_BUFFERS_PROCESSED, &processed);
  // Processed buffers come off the head of the queue in order, matching the front of queued_.
  for (; processed > 0 && !queued_.empty(); --processed) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(backend_->source, 1, &buffer);
    queued_.pop_front();
    backend_->freeBuffers.push_back(buffer);
  }
  fillLocked();
  ALint state = AL_STOPPED;
  alGetSourcei(backend_->source, AL_SOURCE_STATE, &state);
  alGetError();
  if (state == AL_PLAYING) return;
  if (!queued_.empty()) {
    // Restarted here, because a source that plays out its queue stops even when more buffers are
    // queued later.
    alSourcePlay(backend_->source);  // ran dry before it was topped up
  } else if (decoderDone_) {
    // Nothing queued and nothing left to decode means the piece is over.
    finishLocked();
  }
}

void MusicPlayer::finishLocked() {
  teardownLocked();
  playing_ = false;
  paused_ = {0, 0};
  // streamLoop picks this flag up and posts the callback outside the lock.
  finishPending_ = true;
}

void MusicPlayer::deliverFinished() {
  if (MusicPlayerDelegate* d = delegate_.load()) d->audioPlayerDidFinishPlaying(this, true);
}

MusicPlayer::Position MusicPlayer::currentPositionLocked() const {
  ScopedThreadContext scope(backend_->context);
  ALint offset = 0;
  alGetSourcei(backend_->source, AL_SAMPLE_OFFSET, &offset);
  alGetError();
  // The offset counts from the head of the queue, processed buffers included.
  int64_t remaining = std::max<ALint>(offset, 0);
  for (const Chunk& chunk : queued_) {
    if (remaining < chunk.frames) return {chunk.startFrame + remaining, chunk.loop};
    remaining -= chunk.frames;
  }
  // An offset past every queued chunk maps to the end of the last one.
  if (!queued_.empty()) return {queued_.back().startFrame + queued_.back().frames, queued_.back().loop};
  return {decodeFrame_, decoderLoop_};
}

void MusicPlayer::streamLoop() {
  // Set once for the thread's lifetime, so the service code below needs no scope.
  threadContextApi().set(backend_->context);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    // A paused or finished player only waits.
    if (playing_) serviceLocked();
    if (finishPending_) {
      finishPending_ = false;
      // Handed over unlocked: a dispatcher may run the task at once.
      std::shared_ptr<Token> token = token_;
      // Unlocked so that a dispatcher running the task at once can call back into the player.
      lock.unlock();
      dispatchToMainThread([token] {
        // A player destroyed meanwhile yields null, and nothing is delivered.
        if (Ref<MusicPlayer> player = token->retainPlayer()) player->deliverFinished();
      });
      lock.lock();
      // Goes straight back to servicing instead of waiting.
      continue;
    }
    // Waits at most kServiceInterval; startLocked and the destructor cut the wait short.
    wake_.wait_for(lock, kServiceInterval);
  }
  lock.unlock();
  // Cleared from the thread before the destructor destroys the context.
  threadContextApi().set(nullptr);
}

// ---------------------------------------------------------------------------
// Interruptions

namespace {
// A copy, so players can be created or released during a walk without gRegistryMutex being held.
std::vector<std::shared_ptr<void>> registrySnapshot() {
  std::lock_guard<std::mutex> lock(gRegistryMutex);
  return gRegistry;
}
}  // namespace

void MusicPlayer::interruptAll() {
  for (const std::shared_ptr<void>& entry : registrySnapshot()) {
    Ref<MusicPlayer> player = static_cast<Token*>(entry.get())->retainPlayer();
    // Only players that are playing at that moment are paused and marked.
    if (!player || !player->isPlaying()) continue;
    player->pause();
    {
      std::lock_guard<std::mutex> lock(player->mutex_);
      player->interrupted_ = true;
    }
    // A delegate may release players; the tokens tell which still exist.
    if (MusicPlayerDelegate* d = player->delegate()) d->audioPlayerBeginInterruption(player.get());
  }
}

void MusicPlayer::endInterruptionAll() {
  for (const std::shared_ptr<void>& entry : registrySnapshot()) {
    Ref<MusicPlayer> player = static_cast<Token*>(entry.get())->retainPlayer();
    if (!player) continue;
    bool wasInterrupted;
    {
      std::lock_guard<std::mutex> lock(player->mutex_);
      // Read and cleared together, so each interruption ends at most once.
      wasInterrupted = player->interrupted_;
      player->interrupted_ = false;
    }
    if (!wasInterrupted) continue;
    // The player is not resumed here; only the delegate is told.
    if (MusicPlayerDelegate* d = player->delegate()) d->audioPlayerEndInterruption(player.get());
  }
}

}  // namespace cb
