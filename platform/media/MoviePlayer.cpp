/*
 * Plays a movie from a URL by driving a MovieDecoder from a timer on the run loop that created the
 * player. prepareToPlay makes the decoder and starts a repeating tick of 1/60 s; each tick in
 * update() advances the position by the clock's elapsed time while playing, holds it where
 * buffered data ends, shows the frame due, feeds sound, publishes the load state and finishes on
 * the end, a decoder failure or a stall past the timeout. State changes post notifications on the
 * default center, and observers may stop, replace or release the player inside them, so the code
 * checks its state again after posting.
 */
#include "platform/media/MoviePlayer.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/Collections.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Values.h"
#include "platform/media/MovieView.h"
#include "platform/media/detail/MovieDecoder.h"
#include "platform/media/detail/MovieSound.h"

namespace cb {

const char* const kMoviePlayerLoadStateDidChangeNotification = "MoviePlayerLoadStateDidChangeNotification";
const char* const kMoviePlayerPlaybackStateDidChangeNotification = "MoviePlayerPlaybackStateDidChangeNotification";
const char* const kMoviePlayerPlaybackDidFinishNotification = "MoviePlayerPlaybackDidFinishNotification";
// The finish notification's user info holds the reason as a number under the reason key and, when
// there is one, the error text under kMoviePlayerErrorKey.
const char* const kMoviePlayerPlaybackDidFinishReasonKey = "MoviePlayerPlaybackDidFinishReasonUserInfoKey";
const char* const kMoviePlayerErrorKey = "error";

namespace {
// The player looks at its content once per displayed frame.
constexpr double kTickInterval = 1.0 / 60.0;
}  // namespace

using media_detail::MovieDecoder;
using media_detail::MovieSound;

MoviePlayer* MoviePlayer::playerWithContentURL(const std::string& url) {
  return createAutoreleased<MoviePlayer>([&](MoviePlayer* p) { return p->initWithContentURL(url); });
}

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() {
  if (view_) view_->player_ = nullptr;  // a superview may keep the view
  // The timer's block holds a raw pointer to this player, so it must be invalidated before the
  // player goes.
  stopTimer();
  sound_.reset();
  decoder_.reset();
}

bool MoviePlayer::initWithContentURL(const std::string& url) {
  // Captures the run loop of the creating thread; the tick timer is added there, and without it
  // prepareToPlay does nothing. No loading starts here.
  loop_ = &RunLoop::current();
  contentURL_ = url;
  return true;
}

void MoviePlayer::setContentURL(const std::string& url) {
  // Closing the old content posts Stopped if the state changes; an empty URL then leaves the
  // player idle.
  stop();
  contentURL_ = url;
  if (url.empty()) return;
  prepareToPlay();
  if (shouldAutoplay_) play();
}

MovieView* MoviePlayer::view() {
  // The view is made once, on first request; its controls show only for the full-screen style.
  if (!view_) {
    view_ = adopt(new MovieView());
    view_->initWithFrame(CGRectZero);
    view_->player_ = this;
    view_->showControls(controlStyle_ == MovieControlStyle::Fullscreen);
  }
  return view_.get();
}

void MoviePlayer::setControlStyle(MovieControlStyle style) {
  controlStyle_ = style;
  if (view_) view_->showControls(style == MovieControlStyle::Fullscreen);
}

bool MoviePlayer::isPreparedToPlay() const { return (loadState_ & kMovieLoadStatePlayable) != 0; }

double MoviePlayer::duration() const {
  // Once everything is read, the end of the last frame is the duration.
  if (decoder_ && decoder_->status() == MovieDecoder::Status::Ended) return decoder_->bufferedUntil();
  return duration_;
}

double MoviePlayer::playableDuration() const { return decoder_ ? decoder_->bufferedUntil() : 0.0; }

bool MoviePlayer::hasSoundOutput() const { return sound_ && sound_->available(); }

void MoviePlayer::prepareToPlay() {
  // Does nothing while a decoder exists, so repeated calls neither restart loading nor reset the
  // position.
  if (decoder_ || contentURL_.empty() || !loop_) return;
  finished_ = false;
  opened_ = false;
  position_ = 0;
  stalledFor_ = 0;
  errorMessage_.clear();
  decoder_ = std::make_unique<MovieDecoder>(contentURL_);
  startTimer();
}

void MoviePlayer::play() {
  // After the end, dropping the decoder makes prepareToPlay open the content anew at position 0.
  if (finished_) closeContent();  // after the end, from the start
  prepareToPlay();
  // Without a URL or run loop no decoder exists, and the state stays as it was.
  if (!decoder_) return;
  setPlaybackState(MoviePlaybackState::Playing);
}

void MoviePlayer::pause() {
  if (playbackState_ != MoviePlaybackState::Playing) return;
  // The sound is told at once that playback is not running; the timer keeps ticking while paused,
  // holding the position.
  if (sound_) sound_->service(false, false);
  setPlaybackState(MoviePlaybackState::Paused);
}

void MoviePlayer::stop() {
  // Stopping posts no finish notification, unlike exitPlayback.
  closeContent();
  setPlaybackState(MoviePlaybackState::Stopped);
}

void MoviePlayer::exitPlayback() {
  Ref<MoviePlayer> keep(this);  // an observer may let the player go
  // Exiting after the end does nothing; otherwise the movie finishes as UserExited with no error
  // text, so any earlier error message stays.
  if (finished_) return;
  finish(MovieFinishReason::UserExited, "");
}

void MoviePlayer::closeContent() {
  stopTimer();
  sound_.reset();
  decoder_.reset();
  opened_ = false;
  // Resetting finished_ lets the next play start fresh; the load state returns to unknown, posting
  // a change if it was anything else.
  finished_ = false;
  position_ = 0;
  stalledFor_ = 0;
  setLoadState(kMovieLoadStateUnknown);
}

void MoviePlayer::startTimer() {
  if (timer_) return;
  // Elapsed time counts from now, so the first tick includes no time from before the timer
  // started.
  lastTick_ = loop_->clock().now();
  // The block holds no reference: the player ends the timer before it goes.
  timer_ = Ref<Timer>(Timer::timerWithTimeInterval(kTickInterval, true, [this](Timer*) { update(); }));
  loop_->addTimer(timer_);
}

void MoviePlayer::stopTimer() {
  if (!timer_) return;
  timer_->invalidate();
  // Nulling the timer lets startTimer make a new one later.
  timer_ = nullptr;
}

bool MoviePlayer::waitUntilBuffered(double position, double timeoutSeconds) const {
  // With no decoder there is nothing to wait for, so this reports success.
  return !decoder_ || decoder_->waitUntilBuffered(position, timeoutSeconds);
}

void MoviePlayer::update() {
  Ref<MoviePlayer> keep(this);  // an observer may let the player go
  const double now = loop_->clock().now();
  // The clock is read on every tick, even when nothing plays, so an idle stretch never counts
  // later as elapsed time; a clock that steps back gives 0.
  double elapsed = std::max(0.0, now - lastTick_);
  lastTick_ = now;
  if (!decoder_ || finished_) return;

  const MovieDecoder::Status status = decoder_->status();
  // A decoder that failed, even while still opening, finishes the movie with its error.
  if (status == MovieDecoder::Status::Failed) {
    finish(MovieFinishReason::PlaybackError, decoder_->error());
    return;
  }
  if (status == MovieDecoder::Status::Opening) {
    // Playing content that does not open yet waits as a stalled stream does.
    endIfStalledTooLong(playbackState_ == MoviePlaybackState::Playing, elapsed);
    return;
  }
  // The decoder's info is read once, on the first tick after opening; sound output exists only for
  // movies with sound.
  if (!opened_) {
    opened_ = true;
    const MovieDecoder::Info info = decoder_->info();
    duration_ = info.duration;
    naturalSize_ = CGSize{static_cast<float>(info.width), static_cast<float>(info.height)};
    if (info.hasSound) sound_ = std::make_unique<MovieSound>(info.soundRate, info.soundChannels);
    elapsed = 0;  // the time spent opening is not the movie's
  }

  const bool ended = status == MovieDecoder::Status::Ended;
  const bool playing = playbackState_ == MoviePlaybackState::Playing;
  bool stalled = false;
  if (playing) {
    // Example: at 2.0 s with 1/60 s elapsed and data only up to 2.01 s, the target 2.0167 reaches
    // the buffer's end, so the movie shows 2.01 and counts as stalled; max keeps the position from
    // going back when data ends behind it.
    double target = position_ + elapsed;
    const double buffered = decoder_->bufferedUntil();
    if (!ended && target + media_detail::kTimeTolerance >= buffered) {
      // Waiting for data: the movie holds at what it has rather than skip.
      target = std::max(position_, std::min(target, buffered));
      stalled = true;
    }
    position_ = target;
  }
  // Frames and sound are taken even while paused or stalled, at the held position.
  showFrameAt(position_);
  feedSound();

  // Playable is set on every tick after opening; a full buffer or fully read content adds
  // play-through-OK, and a hold adds stalled.
  unsigned load = kMovieLoadStatePlayable;
  if (ended || decoder_->isBufferFull()) load |= kMovieLoadStatePlaythroughOK;
  if (stalled) load |= kMovieLoadStateStalled;
  // The end counts only while playing, once the decoder has read everything and the position has
  // caught up with the last buffered time.
  const bool reachedEnd = playing && ended && position_ + media_detail::kTimeTolerance >= decoder_->bufferedUntil();
  // The decoder's error is read now, before observers can drop the decoder; an ended decoder with
  // error text finishes as a playback error.
  const std::string error = reachedEnd ? decoder_->error() : std::string();
  // Observers may stop or replace the content: nothing of it is read after this.
  const MovieDecoder* reading = decoder_.get();
  setLoadState(load);
  // If an observer replaced or closed the content, finished it or paused, this tick ends here and
  // the stall count restarts.
  if (decoder_.get() != reading || finished_ || playbackState_ != MoviePlaybackState::Playing) {
    stalledFor_ = 0;
    return;
  }
  if (reachedEnd) {
    finish(error.empty() ? MovieFinishReason::PlaybackEnded : MovieFinishReason::PlaybackError, error);
    return;
  }
  endIfStalledTooLong(stalled, elapsed);
  // The controls refresh on every playing tick so they follow the position.
  if (view_) view_->refreshControls();
}

bool MoviePlayer::endIfStalledTooLong(bool waiting, double elapsed) {
  if (!waiting) {
    stalledFor_ = 0;
    return false;
  }
  // Stall time adds up only over consecutive waiting ticks; any tick with data resets it to 0.
  stalledFor_ += elapsed;
  // Sums of display frames fall short of a whole second by a rounding error.
  constexpr double kSumSlack = 1e-6;
  // A timeout of 0 or less never ends playback. With a 5 s timeout and 1/60 s ticks, the slack
  // lets the 300th tick end the movie even if the sum lands a hair below 5.
  if (stallTimeout_ <= 0 || stalledFor_ + kSumSlack < stallTimeout_) return false;
  char message[96];
  // The timeout is printed to whole seconds: 5 gives "no data for 5 s".
  std::snprintf(message, sizeof(message), "The movie got no data for %.0f s and was ended", stallTimeout_);
  finish(MovieFinishReason::PlaybackError, message);
  return true;
}

void MoviePlayer::showFrameAt(double position) {
  // When no new frame is due, the last frame stays shown; each new one bumps frameSerial_, so
  // readers can tell a new frame from the same one.
  std::shared_ptr<const MovieFrame> due = decoder_->takeFrameAt(position);
  if (!due) return;
  frame_ = std::move(due);
  ++frameSerial_;
}

void MoviePlayer::feedSound() {
  const bool playing = playbackState_ == MoviePlaybackState::Playing;
  const bool ended = decoder_->status() == MovieDecoder::Status::Ended;
  // Chunks are taken even without sound output, so they are drained and dropped.
  for (const media_detail::SoundChunk& chunk : decoder_->takeSound()) {
    if (sound_) sound_->add(chunk);
  }
  if (sound_) sound_->service(playing, ended);
}

void MoviePlayer::finish(MovieFinishReason reason, const std::string& error) {
  // finished_ is set first so that anything called from the notifications below sees the movie as
  // over; the timer stops so no more ticks run.
  finished_ = true;
  stopTimer();
  if (sound_) sound_->flush();
  // An empty error keeps any earlier message, which the error handler then receives.
  if (!error.empty()) errorMessage_ = error;
  setPlaybackState(MoviePlaybackState::Stopped);
  // Others see this order: the Stopped state change, then the error handler for errors only, then
  // the finish notification.
  if (reason == MovieFinishReason::PlaybackError && errorHandler_) errorHandler_(this, errorMessage_);
  Ref<Dictionary> info(Dictionary::dictionary());
  info->setObject(Number::numberWithInt(static_cast<int>(reason)), kMoviePlayerPlaybackDidFinishReasonKey);
  if (!error.empty()) info->setObject(String::string(error), kMoviePlayerErrorKey);
  NotificationCenter::defaultCenter().postNotificationName(kMoviePlayerPlaybackDidFinishNotification, this, info);
}

void MoviePlayer::setPlaybackState(MoviePlaybackState state) {
  // Notifications are posted only on a real change, so repeated calls are quiet.
  if (state == playbackState_) return;
  playbackState_ = state;
  if (view_) view_->refreshControls();
  NotificationCenter::defaultCenter().postNotificationName(kMoviePlayerPlaybackStateDidChangeNotification, this);
}

void MoviePlayer::setLoadState(unsigned state) {
  if (state == loadState_) return;
  loadState_ = state;
  NotificationCenter::defaultCenter().postNotificationName(kMoviePlayerLoadStateDidChangeNotification, this);
}

}  // namespace cb
