// The movie player's reading side: one thread opens the content, demuxes
// it, decodes video to RGBA frames and sound to 16-bit PCM, and keeps a
// bounded queue of both ahead of playback. The main thread takes from the
// queues as the movie's time moves; nothing here knows about time passing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/MoviePlayer.h"

namespace cb::media_detail {

// Times this close count as equal: a clock stepped to exactly a frame's
// time shows it, whatever the rounding of the time base and of the sums.
constexpr double kTimeTolerance = 1e-6;

// A stretch of interleaved 16-bit samples.
struct SoundChunk {
  double time = 0;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  double duration() const { return rate && channels ? static_cast<double>(samples.size() / channels) / rate : 0.0; }
};

// Where the content is read from: an FFmpeg address and the only protocols
// it (and any playlist or redirect inside it) may use.
struct MovieSource {
  std::string address;
  std::string protocols;
  bool network = false;
  std::string error;  // set when the content address is not one the player reads
};
MovieSource resolveMovieSource(const std::string& contentURL);
// The address without credentials or query, for messages.
std::string displayAddress(const std::string& contentURL);

class MovieDecoder {
 public:
  enum class Status { Opening, Open, Ended, Failed };

  struct Info {
    double duration = 0;  // from the container; 0 when it does not say
    int width = 0, height = 0;
    bool hasVideo = false, hasSound = false;
    int soundRate = 0, soundChannels = 0;
  };

  // Starts reading at once.
  explicit MovieDecoder(const std::string& contentURL);
  // Aborts a read or a network wait in progress and joins the thread.
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  Status status() const;
  // Valid once the status has left Opening.
  Info info() const;
  // Why opening failed, or why reading stopped before the end ("" when it did not).
  std::string error() const;

  // Removes the frames due at `position` and returns the last of them
  // (nullptr when none is due).
  std::shared_ptr<const MovieFrame> takeFrameAt(double position);
  // Removes every decoded stretch of sound.
  std::vector<SoundChunk> takeSound();
  // Where decoded content reaches: the end of the last frame (or of the
  // last sound when there is no video).
  double bufferedUntil() const;
  // The queue is full: reading waits until playback takes frames.
  bool isBufferFull() const;
  // Blocks until the picture due at `position` is decoded, reading has stopped,
  // or the timeout has passed; true unless it timed out.
  bool waitUntilBuffered(double position, double timeoutSeconds) const;

 private:
  struct Codec;
  void run();
  bool open();
  void readLoop();
  bool decodeVideo(const void* packet);
  bool decodeSound(const void* packet);
  void pushFrame(std::shared_ptr<MovieFrame> frame);
  void pushSound(SoundChunk chunk);
  void finish(Status status, std::string error);
  static int interruptCallback(void* self);

  const std::string contentURL_;
  std::atomic<bool> abort_{false};

  // Owned by the reading thread.
  std::unique_ptr<Codec> codec_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Status status_ = Status::Opening;
  Info info_;
  std::string error_;
  std::deque<std::shared_ptr<MovieFrame>> frames_;
  std::vector<SoundChunk> sound_;
  double videoEnd_ = 0, soundEnd_ = 0;

  std::thread thread_;
};

}  // namespace cb::media_detail
