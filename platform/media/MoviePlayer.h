// The movie player: plays a local file or an http(s) address with FFmpeg's
// libraries. Video frames come out as RGBA pictures at the stream's pace,
// sound goes to OpenAL (silently nowhere when there is no output device).
//
// Pacing follows the clock of the run loop the player was made on (the
// main loop: real time in a window, the manual clock headless and in
// tests): a repeating timer on that loop moves the movie's time by the time
// that passed. Reading and decoding run on a thread of their own; when
// they fall behind, the movie waits (load state Stalled) instead of
// skipping ahead. Notifications and the error handler come on that loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace cb {

class MovieView;
class RunLoop;
class Timer;

namespace media_detail {
class MovieDecoder;
class MovieSound;
}  // namespace media_detail

// One decoded picture: tightly packed RGBA rows, top row first.
struct MovieFrame {
  int width = 0;
  int height = 0;
  double time = 0;      // seconds from the start of the movie
  double duration = 0;  // how long it stays up when the next one follows on time
  std::vector<uint8_t> rgba;
};

// Load state bits.
enum MovieLoadState : unsigned {
  kMovieLoadStateUnknown = 0,
  kMovieLoadStatePlayable = 1 << 0,
  kMovieLoadStatePlaythroughOK = 1 << 1,  // all of it is read, or the buffer is full
  kMovieLoadStateStalled = 1 << 2,        // playback waits for data
};

enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2 };

// UserExited: the player's Done control ended the playback.
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

// The controls the player's view shows over the picture. Fullscreen: Done,
// play/pause and a position bar.
enum class MovieControlStyle { None = 0, Fullscreen = 2 };

// Posted with the player as sender.
extern const char* const kMoviePlayerLoadStateDidChangeNotification;
extern const char* const kMoviePlayerPlaybackStateDidChangeNotification;
// Once per playback that reaches its end or fails; the user info holds the
// reason (a Number of MovieFinishReason) and, for a failure, the message.
extern const char* const kMoviePlayerPlaybackDidFinishNotification;
extern const char* const kMoviePlayerPlaybackDidFinishReasonKey;
extern const char* const kMoviePlayerErrorKey;

class MoviePlayer : public Object {
  CB_OBJECT(MoviePlayer)
 public:
  using ErrorHandler = std::function<void(MoviePlayer*, const std::string& message)>;

  // Autoreleased. An empty address makes a player without content yet.
  static MoviePlayer* playerWithContentURL(const std::string& url);
  MoviePlayer();
  // A local path, a file:// URL, or an http:// or https:// URL.
  bool initWithContentURL(const std::string& url);

  const std::string& contentURL() const { return contentURL_; }
  // Stops what plays, then starts loading the new content (and plays it
  // when shouldAutoplay is on).
  void setContentURL(const std::string& url);

  bool shouldAutoplay() const { return shouldAutoplay_; }
  void setShouldAutoplay(bool autoplay) { shouldAutoplay_ = autoplay; }

  MovieControlStyle controlStyle() const { return controlStyle_; }
  void setControlStyle(MovieControlStyle style);

  // Playback that waits for data longer than this (seconds of the run
  // loop's clock, opening included) ends with the error path; 0 never does.
  static constexpr double kDefaultStallTimeout = 15.0;
  double stallTimeout() const { return stallTimeout_; }
  void setStallTimeout(double seconds) { stallTimeout_ = seconds > 0 ? seconds : 0; }

  // Starts opening and buffering without playing.
  void prepareToPlay();
  bool isPreparedToPlay() const;
  // Plays from where it is; after the end or a stop, from the start.
  void play();
  void pause();
  // Stops and goes back to the start; the content is read anew on the next play.
  void stop();
  // The Done control: the playback ends as the user's choice (a finish with
  // UserExited), the content read anew on the next play.
  void exitPlayback();

  MoviePlaybackState playbackState() const { return playbackState_; }
  unsigned loadState() const { return loadState_; }
  double currentPlaybackTime() const { return position_; }
  // 0 until known.
  double duration() const;
  // How far decoded content reaches.
  double playableDuration() const;
  CGSize naturalSize() const { return naturalSize_; }

  // The picture to show now (nullptr before the first one), and a counter
  // that moves whenever it changes, so a view uploads only new pictures.
  std::shared_ptr<const MovieFrame> currentFrame() const { return frame_; }
  uint64_t frameSerial() const { return frameSerial_; }

  // The view that shows the pictures (made on first use; black around the
  // picture). It stays the player's for the player's life.
  MovieView* view();

  // Called once, on the player's run loop, when the content cannot be
  // opened or reading fails; the message also stays in errorMessage().
  void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
  const std::string& errorMessage() const { return errorMessage_; }

  // Whether the movie's sound reaches an output device.
  bool hasSoundOutput() const;

  // Moves the movie to the run loop clock's time. The player's timer calls
  // it every frame; a host that draws without pumping the loop may too.
  void update();

  // For hosts and tests that step time exactly: blocks until content up to
  // `position` seconds is decoded (or reading has stopped), at most
  // `timeoutSeconds` of real time; false on timeout. True at once when unprepared.
  bool waitUntilBuffered(double position, double timeoutSeconds) const;

 protected:
  ~MoviePlayer() override;

 private:
  void startTimer();
  void stopTimer();
  void closeContent();
  void setPlaybackState(MoviePlaybackState state);
  void setLoadState(unsigned state);
  void showFrameAt(double position);
  void feedSound();
  void finish(MovieFinishReason reason, const std::string& error);
  // Counts the time playback waits for data; past the bound the playback
  // ends with the error path. True when it ended.
  bool endIfStalledTooLong(bool waiting, double elapsed);

  std::string contentURL_;
  bool shouldAutoplay_ = true;
  MovieControlStyle controlStyle_ = MovieControlStyle::None;
  double stallTimeout_ = kDefaultStallTimeout;
  double stalledFor_ = 0;
  Ref<MovieView> view_;
  RunLoop* loop_ = nullptr;  // the loop it was made on
  Ref<Timer> timer_;
  double lastTick_ = 0;

  std::unique_ptr<media_detail::MovieDecoder> decoder_;
  std::unique_ptr<media_detail::MovieSound> sound_;
  bool opened_ = false;
  bool finished_ = false;  // this playback has ended; play() starts over

  MoviePlaybackState playbackState_ = MoviePlaybackState::Stopped;
  unsigned loadState_ = kMovieLoadStateUnknown;
  double position_ = 0;
  double duration_ = 0;
  CGSize naturalSize_;
  std::shared_ptr<const MovieFrame> frame_;
  uint64_t frameSerial_ = 0;
  std::string errorMessage_;
  ErrorHandler errorHandler_;
};

}  // namespace cb
