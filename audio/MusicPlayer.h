// A music player that streams one file into one OpenAL source: play, pause,
// stop, loops (-1 forever), volume, current time and a completion callback
// delivered on the main run loop.
//
// It mixes through its own context on the output device of the context
// current when it is first prepared, so the effects' listener gain does not
// reach the music.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/MusicClock.h"
#include "platform/foundation/Object.h"

namespace cb {

class MusicPlayer;

class MusicPlayerDelegate {
 public:
  virtual void audioPlayerDidFinishPlaying(MusicPlayer*, bool /*successfully*/) {}
  virtual void audioPlayerBeginInterruption(MusicPlayer*) {}
  virtual void audioPlayerEndInterruption(MusicPlayer*) {}

 protected:
  virtual ~MusicPlayerDelegate() = default;
};

class MusicPlayer : public Object {
  CB_OBJECT(MusicPlayer)
 public:
  using Task = std::function<void()>;
  using Dispatcher = std::function<void(Task)>;

  // How callbacks reach the main thread: by default queued on the main run
  // loop (MainThread::async); an empty dispatcher puts that back.
  static void setMainThreadDispatcher(Dispatcher dispatcher);

  // Autoreleased, or nullptr when the file cannot be read.
  static MusicPlayer* playerWithContentsOfFile(const std::string& path);
  MusicPlayer();
  bool initWithContentsOfFile(const std::string& path);

  // Takes the output; false when there is no output device to play on.
  bool prepareToPlay();
  bool play();
  void pause();
  // Stops playback; the position is kept, as with pause.
  void stop();
  bool isPlaying() const;

  int numberOfLoops() const;
  void setNumberOfLoops(int loops);
  float volume() const;
  void setVolume(float volume);
  // The stream's position while it plays on an output. Headless and in tests
  // (a manual wall clock), or with no output to play on, the position on the
  // music clock, which moves with the frames.
  double currentTime() const;
  void setCurrentTime(double seconds);
  double duration() const;
  const std::string& path() const { return path_; }

  void setDelegate(MusicPlayerDelegate* delegate) { delegate_.store(delegate); }
  MusicPlayerDelegate* delegate() const { return delegate_.load(); }

  // Called by the audio session: pause every playing player and tell its
  // delegate; at the end tell the delegates of those players.
  static void interruptAll();
  static void endInterruptionAll();

 protected:
  ~MusicPlayer() override;

 private:
  static constexpr int kBufferCount = 4;
  static constexpr int64_t kChunkFrames = 4096;

  struct Chunk {
    uint32_t buffer;
    int64_t startFrame;
    int64_t frames;
    int loop;
  };
  struct Position {
    int64_t frame;
    int loop;
  };
  // Lets queued callbacks and the interruption list find out whether the
  // player still exists, and keep it alive while they call it.
  struct Token {
    std::mutex mutex;
    MusicPlayer* player = nullptr;  // cleared first thing by the destructor
    // A reference to the player, or null once it is being destroyed.
    Ref<MusicPlayer> retainPlayer();
  };

  bool prepareLocked();
  void startLocked(Position from);
  void teardownLocked();
  void fillLocked();
  void serviceLocked();
  void finishLocked();
  Position currentPositionLocked() const;
  bool clockTimedLocked() const;
  void streamLoop();
  void deliverFinished();

  std::string path_;
  // The decoder's file and the OpenAL objects, kept out of this header.
  struct Backend;
  std::unique_ptr<Backend> backend_;
  int channels_ = 0;
  int sampleRate_ = 0;
  int64_t frames_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool quit_ = false;

  std::deque<Chunk> queued_;
  std::vector<int16_t> scratch_;

  bool playing_ = false;
  bool decoderDone_ = false;
  int64_t decodeFrame_ = 0;
  int decoderLoop_ = 0;
  Position paused_{0, 0};
  int numberOfLoops_ = 0;
  float volume_ = 1.0f;
  bool interrupted_ = false;
  MusicClock clock_;
  bool finishPending_ = false;  // the completion still to hand to the main thread

  std::shared_ptr<Token> token_;
  std::atomic<MusicPlayerDelegate*> delegate_{nullptr};
};

}  // namespace cb
