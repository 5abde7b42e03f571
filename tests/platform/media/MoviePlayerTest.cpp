// The movie player over the generated clip, from a file and from a
// loopback HTTP server, paced by the manual clock through the main loop.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/media/MovieView.h"
#include "tests/platform/media/MovieHarness.h"
#include "tests/support/TempDir.h"

namespace cb {
namespace {

using test::kClipDuration;
using test::kClipFramePeriod;
using test::kClipFrames;
using test::kDisplayFrame;
using test::MovieEvents;
using test::paletteIndexOf;

// Times here derive from the manual clock's exact steps, so they should agree to rounding only.
constexpr double kTimeTolerance = 1e-9;

std::string readClip() {
  // CB_MOVIE_CLIP names the clip's path; the whole file is read as bytes.
  std::ifstream in(CB_MOVIE_CLIP, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Serves the clip at /clip.mkv on 127.0.0.1; /held.mkv answers only once
// released, to stand for a server that stops sending.
class ClipServer {
 public:
  // The clip is read once and every route serves it from memory.
  ClipServer() : clip_(readClip()) {
    server_.Get("/clip.mkv", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(clip_, "video/x-matroska");
    });
    // The handler sets held_ and wakes waiters, then blocks its server thread until release(); the
    // destructor releases before stopping so this call can return and the thread can be joined.
    server_.Get("/held.mkv", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      res.set_content(clip_, "video/x-matroska");
    });
    // Sends the first half of the clip, then nothing until released (a
    // bounded wait: the test releases it at the latest when it ends).
    server_.Get("/stalls.mkv", [this](const httplib::Request&, httplib::Response& res) {
      // The provider is called with growing offsets. Below half it writes up to the midpoint. At
      // or past half it waits up to 60 seconds for release, then writes the rest, and false on
      // timeout ends the response.
      res.set_content_provider(
          clip_.size(), "video/x-matroska", [this](size_t offset, size_t length, httplib::DataSink& sink) {
            const size_t half = clip_.size() / 2;
            if (offset >= half) {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; })) return false;
            }
            const size_t end =
                offset < half ? std::min(offset + length, half) : std::min(offset + length, clip_.size());
            return sink.write(clip_.data() + offset, end - offset);
          });
    });
    // Binding before listening makes the port known before the server thread starts; the spin
    // below means requests made right after construction are served.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ClipServer() {
    // Releasing first lets held or stalled handlers return, so stop can finish and join does not
    // hang.
    release();
    server_.stop();
    thread_.join();
  }
  // A loopback URL on the bound port for the given route.
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Blocks until a request for /held.mkv has reached its handler.
  void waitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  const std::string clip_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Both flags are guarded by mutex_ and signalled through changed_; each only goes from false to
  // true.
  bool held_ = false, released_ = false;
};

// A loopback port nobody listens on: taken from the system, then let go.
int refusedPort() {
  // Binding port 0 lets the system pick a free port; getsockname reads it back, and closing the
  // socket leaves nothing listening there, so connecting is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Each test gets a scoped manual clock, a stepper on that clock and a fresh clip server. stepper
// is declared after time because it takes time.clock, and members are built in declaration order.
class MoviePlayerTest : public testing::Test {
 protected:
  Ref<MoviePlayer> makePlayer(const std::string& url) {
    return Ref<MoviePlayer>(MoviePlayer::playerWithContentURL(url));
  }

  // Steps until the player has opened its content (its first picture is up).
  void stepUntilOpen(MoviePlayer* player) {
    // Up to five display frames for the load state to leave Unknown, then Playable must be set; a
    // failed ASSERT returns only from this helper, not from the calling test.
    for (int i = 0; i < 5 && player->loadState() == kMovieLoadStateUnknown; ++i) stepper.step(player);
    ASSERT_NE(player->loadState() & kMovieLoadStatePlayable, 0u);
  }

  int shownIndex(MoviePlayer* player) {
    auto frame = player->currentFrame();
    // -2 marks no picture at all, apart from -1 for a picture that matches no palette entry.
    return frame ? paletteIndexOf(*frame) : -2;
  }

  test::ScopedManualClock time;
  test::MovieStepper stepper{time.clock};
  ClipServer server;
};

// A named way to build a content URL from the running server, so one test body covers several
// sources.
struct SourceCase {
  const char* name;
  std::function<std::string(ClipServer&)> url;
};

TEST_F(MoviePlayerTest, PlaysTheClipFrameByFrameAtItsPaceToOneFinish) {
  // The same clip as a plain path, as a file URL and over loopback HTTP must play identically.
  const SourceCase cases[] = {
      {"path", [](ClipServer&) { return std::string(CB_MOVIE_CLIP); }},
      {"file URL", [](ClipServer&) { return "file://" + std::string(CB_MOVIE_CLIP); }},
      {"loopback http", [](ClipServer& s) { return s.url("/clip.mkv"); }},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<MoviePlayer> player = makePlayer(c.url(server));
    MovieEvents events(player);
    player->play();
    stepUntilOpen(player);
    EXPECT_EQ(player->naturalSize(), (CGSize{test::kClipWidth, test::kClipHeight}));
    EXPECT_TRUE(player->hasSoundOutput());

    // Every display frame: the picture up is the one whose time has come,
    // and the movie's time moved by exactly the clock's frame.
    std::vector<int> shown;
    int ticks = 0;
    // 200 ticks bounds the loop if playback never stops; the clip needs 120.
    while (player->playbackState() == MoviePlaybackState::Playing && ticks < 200) {
      const double position = player->currentPlaybackTime();
      // Each step moves the movie by exactly one display frame, so after n ticks the position is
      // n/60 s.
      EXPECT_NEAR(position, ticks * kDisplayFrame, kTimeTolerance);
      // The due picture is the clip frame whose start has passed: at 0.25 s, 0.25 / 0.125 gives 2.
      // The tolerance keeps a position exactly on a boundary from flooring one frame short, and
      // min holds the last frame at the end.
      const int due =
          std::min(static_cast<int>(std::floor(position / kClipFramePeriod + kTimeTolerance)), kClipFrames - 1);
      auto frame = player->currentFrame();
      ASSERT_TRUE(frame);
      ASSERT_EQ(frame->width, test::kClipWidth);
      ASSERT_EQ(frame->height, test::kClipHeight);
      EXPECT_NEAR(frame->time, due * kClipFramePeriod, kTimeTolerance) << "at " << position;
      EXPECT_EQ(paletteIndexOf(*frame), due % 8) << "at " << position;
      // Each index is recorded once, when it first appears, so a skipped or out-of-order frame
      // would show in the comparison.
      if (shown.empty() || shown.back() != due) shown.push_back(due);
      stepper.step(player);
      ++ticks;
    }
    std::vector<int> everyFrame(kClipFrames);
    for (int i = 0; i < kClipFrames; ++i) everyFrame[i] = i;
    EXPECT_EQ(shown, everyFrame);
    // It ends on the first display frame at or after the end of the last picture.
    EXPECT_EQ(ticks, static_cast<int>(std::ceil(kClipDuration / kDisplayFrame)));
    EXPECT_NEAR(player->duration(), kClipDuration, kTimeTolerance);
    EXPECT_EQ(paletteIndexOf(*player->currentFrame()), (kClipFrames - 1) % 8) << "the last picture stays up";

    // Thirty more frames after the stop check that the finish is posted once and not again.
    stepper.steps(player, 30);
    EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)}));
    EXPECT_EQ(events.finishErrors, (std::vector<std::string>{""}));
    EXPECT_EQ(events.playbackStates,
              (std::vector<MoviePlaybackState>{MoviePlaybackState::Playing, MoviePlaybackState::Stopped}));
    ASSERT_FALSE(events.loadStates.empty());
    EXPECT_NE(events.loadStates.front() & kMovieLoadStatePlayable, 0u);
    // Whatever states came between, the last one posted has both Playable and PlaythroughOK set.
    EXPECT_EQ(events.loadStates.back(), kMovieLoadStatePlayable | kMovieLoadStatePlaythroughOK);
    EXPECT_TRUE(player->errorMessage().empty());
  }
}

struct FailureCase {
  const char* name;
  std::function<std::string(ClipServer&, const std::string& dir)> url;
  // The part of the URL the message must name.
  const char* shownAddress;  // what the message names ("" to skip)
  const char* reason;        // part of the message
};

TEST_F(MoviePlayerTest, ContentThatCannotBeOpenedGivesOneErrorAndNoPicture) {
  test::TempDir dir;
  { std::ofstream(dir.path() + "/notes.mkv") << "these are not the frames you are looking for\n"; }
  // A port freed just before, so a connection to it is refused.
  const int port = refusedPort();
  const std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/clip.mkv";
  // The not-found URL carries a query so the test can check that the message leaves the query out.
  const FailureCase cases[] = {
      {"missing file", [](ClipServer&, const std::string& d) { return d + "/absent.mkv"; }, "absent.mkv",
       "No such file or directory"},
      {"refused connection", [&](ClipServer&, const std::string&) { return refused; }, "", "Connection refused"},
      {"not found", [](ClipServer& s, const std::string&) { return s.url("/gone.mkv?token=secret"); }, "/gone.mkv",
       "404"},
      {"not a movie", [](ClipServer&, const std::string& d) { return d + "/notes.mkv"; }, "notes.mkv", "Invalid data"},
      {"other scheme", [](ClipServer&, const std::string&) { return std::string("ftp://127.0.0.1/clip.mkv"); },
       "ftp://127.0.0.1/clip.mkv", "only files and http(s)"},
      {"remote file URL", [](ClipServer&, const std::string&) { return std::string("file://elsewhere/clip.mkv"); }, "",
       "not a local file"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = c.url(server, dir.path());
    Ref<MoviePlayer> player = makePlayer(url);
    MovieEvents events(player);
    std::vector<std::string> errors;
    // The handler must receive this player, and it must be called exactly once per failed open.
    player->setErrorHandler([&](MoviePlayer* p, const std::string& message) {
      EXPECT_EQ(p, player.get());
      errors.push_back(message);
    });
    player->play();
    // Ten display frames give the open time to fail; the count is checked after, so a second call
    // would show.
    for (int i = 0; i < 10; ++i) stepper.step(player);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    // For cases with an empty shownAddress, find("") returns 0, so only the reason is really
    // checked.
    EXPECT_NE(errors[0].find(c.shownAddress), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find("secret"), std::string::npos) << "the query stays out of messages";
    EXPECT_EQ(player->errorMessage(), errors[0]);
    EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackError)}));
    EXPECT_EQ(events.finishErrors, errors);
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    // A failed open leaves no picture, and the load state stays Unknown.
    EXPECT_EQ(player->currentFrame(), nullptr);
    EXPECT_EQ(player->loadState(), kMovieLoadStateUnknown);
  }
}

TEST_F(MoviePlayerTest, PauseHoldsThePictureAndPlayGoesOnFromIt) {
  Ref<MoviePlayer> player = makePlayer(CB_MOVIE_CLIP);
  MovieEvents events(player);
  player->play();
  stepUntilOpen(player);
  // 3.5 frame periods is the middle of clip frame 3, so palette entry 3 is up when paused.
  stepper.playTo(player, 3.5 * kClipFramePeriod);
  EXPECT_EQ(shownIndex(player), 3);
  const double pausedAt = player->currentPlaybackTime();
  player->pause();
  // A second of clock time while paused must move neither the movie time nor the picture.
  stepper.steps(player, 60);  // a second of the game's time
  EXPECT_EQ(player->currentPlaybackTime(), pausedAt);
  EXPECT_EQ(shownIndex(player), 3);
  player->play();
  stepper.steps(player, 8);
  EXPECT_NEAR(player->currentPlaybackTime(), pausedAt + 8 * kDisplayFrame, kTimeTolerance);
  // The expected picture comes from the expected position: the position divided by the 1/8 s
  // period, truncated.
  EXPECT_EQ(shownIndex(player), static_cast<int>((pausedAt + 8 * kDisplayFrame) / kClipFramePeriod));
  EXPECT_EQ(events.playbackStates,
            (std::vector<MoviePlaybackState>{MoviePlaybackState::Playing, MoviePlaybackState::Paused,
                                             MoviePlaybackState::Playing}));
  EXPECT_TRUE(events.finishReasons.empty());
}

TEST_F(MoviePlayerTest, StopGoesBackToTheStartWithoutFinishing) {
  Ref<MoviePlayer> player = makePlayer(server.url("/clip.mkv"));
  MovieEvents events(player);
  player->play();
  stepUntilOpen(player);
  stepper.playTo(player, 5.5 * kClipFramePeriod);
  EXPECT_EQ(shownIndex(player), 5);
  // stop() rewinds to 0 and forgets the loaded content, so the load state returns to Unknown and
  // the next play() opens it again.
  player->stop();
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
  EXPECT_EQ(player->currentPlaybackTime(), 0.0);
  EXPECT_EQ(player->loadState(), kMovieLoadStateUnknown);
  // Ten steps after the stop confirm that a stop posts no finish.
  stepper.steps(player, 10);
  EXPECT_TRUE(events.finishReasons.empty());

  player->play();
  stepUntilOpen(player);
  EXPECT_EQ(shownIndex(player), 0);
  // Playing one display frame past the duration makes sure the end was reached.
  stepper.playTo(player, kClipDuration + kDisplayFrame);
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)}));
}

TEST_F(MoviePlayerTest, PlayAfterTheEndPlaysAgainAndFinishesAgain) {
  Ref<MoviePlayer> player = makePlayer(CB_MOVIE_CLIP);
  MovieEvents events(player);
  // One player, two rounds: each play after the end starts over at picture 0 and adds exactly one
  // finish.
  for (int round = 1; round <= 2; ++round) {
    player->play();
    stepUntilOpen(player);
    EXPECT_EQ(shownIndex(player), 0);
    stepper.playTo(player, kClipDuration + kDisplayFrame);
    // The extra steps let a late finish post before the count is checked.
    stepper.steps(player, 10);
    EXPECT_EQ(events.finishReasons.size(), static_cast<size_t>(round));
  }
}

TEST_F(MoviePlayerTest, NewContentIsPreparedAndPlaysOnlyWhenAutoplayIsOn) {
  // An empty URL gives a player with no content, so play leaves it Stopped.
  Ref<MoviePlayer> player = makePlayer("");
  MovieEvents events(player);
  player->play();
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped) << "nothing to play";

  // With autoplay off, new content is only prepared: the first picture shows, but time stays at 0
  // over 30 frames.
  player->setShouldAutoplay(false);
  player->setContentURL(server.url("/clip.mkv"));
  stepUntilOpen(player);
  EXPECT_TRUE(player->isPreparedToPlay());
  EXPECT_EQ(shownIndex(player), 0) << "the first picture is up before playing";
  stepper.steps(player, 30);
  EXPECT_EQ(player->currentPlaybackTime(), 0.0);
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);

  // With autoplay on, new content starts by itself and plays to a finish without a call to play().
  player->setShouldAutoplay(true);
  player->setContentURL(CB_MOVIE_CLIP);
  stepUntilOpen(player);
  stepper.playTo(player, kClipDuration + kDisplayFrame);
  // One finish only: replacing the first, never-played content posted none.
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackEnded)}));
}

// A stream whose server stops sending mid-clip: the movie holds at what it
// has, and once it has waited the player's bound it ends through the error
// path (the handler and a finish with PlaybackError), not for ever.
TEST_F(MoviePlayerTest, AStreamThatStopsSendingEndsWithAnErrorAfterTheBound) {
  Ref<MoviePlayer> player = makePlayer(server.url("/stalls.mkv"));
  MovieEvents events(player);
  std::vector<std::string> errors;
  player->setErrorHandler([&](MoviePlayer*, const std::string& message) { errors.push_back(message); });
  // The stall bound starts at the class default.
  EXPECT_EQ(player->stallTimeout(), MoviePlayer::kDefaultStallTimeout);
  player->play();
  stepUntilOpen(player);
  // Plays what came, one display frame at a time, while the decoder has more.
  while (player->waitUntilBuffered(player->currentPlaybackTime() + kDisplayFrame, 2.0) &&
         player->currentPlaybackTime() < kClipDuration) {
    // The clock advances a display frame while the decoder keeps up within 2 s of real waiting;
    // once data stops past the served half, waitUntilBuffered returns false and the loop ends.
    RunLoop::main().runUntil(time.clock.now() + kDisplayFrame);
  }
  ASSERT_GT(player->currentPlaybackTime(), 0.0) << "the first half played";
  ASSERT_LT(player->currentPlaybackTime(), kClipDuration);
  // From here the clock alone moves: the movie waits for data.
  const double waitingFrom = time.clock.now();
  int frames = 0;
  // The bound in display frames; the loop allows 120 more (two seconds) before giving up on a
  // player that never stops.
  const int bound = static_cast<int>(MoviePlayer::kDefaultStallTimeout / kDisplayFrame);
  while (player->playbackState() == MoviePlaybackState::Playing && frames < bound + 120) {
    RunLoop::main().runUntil(time.clock.now() + kDisplayFrame);
    ++frames;
    // One second into the wait, the load state must report a stall.
    if (frames == 60) {
      EXPECT_NE(player->loadState() & kMovieLoadStateStalled, 0u);
    }
  }
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
  EXPECT_LT(player->currentPlaybackTime(), kClipDuration);
  // The stop must come within two display frames of the bound on either side.
  EXPECT_GE(time.clock.now() - waitingFrom, MoviePlayer::kDefaultStallTimeout - 2 * kDisplayFrame);
  EXPECT_LE(time.clock.now() - waitingFrom, MoviePlayer::kDefaultStallTimeout + 2 * kDisplayFrame);
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::PlaybackError)}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_FALSE(errors[0].empty());
  EXPECT_EQ(player->errorMessage(), errors[0]);
  player = nullptr;  // the reading thread is interrupted while it waits
  // The server is released only after the player is gone, so the stalled handler can return and
  // the server can stop.
  server.release();
}

// The full-screen controls: Done ends the playback as the user's choice,
// play/pause follows and steers the player, the bar shows how far it is.
TEST_F(MoviePlayerTest, FullScreenControlsDonePlayPauseAndPosition) {
  Ref<MoviePlayer> player = makePlayer(CB_MOVIE_CLIP);
  // Controls exist only once a control style is set.
  EXPECT_EQ(player->view()->doneButton(), nullptr) << "no controls by default";
  player->setControlStyle(MovieControlStyle::Fullscreen);
  MovieView* view = player->view();
  // The frame is set before the layout checks, so the controls are placed within 480 by 320.
  view->setFrame(CGRectMake(0, 0, 480, 320));
  ui::Button* done = view->doneButton();
  ui::Button* playPause = view->playPauseButton();
  MoviePositionBar* bar = view->positionBar();
  ASSERT_TRUE(done && playPause && bar);
  // Holding Done keeps it alive after it leaves the view at the end, so its superview can still be
  // checked.
  Ref<ui::Button> kept(done);
  EXPECT_EQ(done->currentTitle(), "Done");
  EXPECT_EQ(playPause->currentTitle(), "Play");
  // Done at the top left, play/pause and the bar along the bottom.
  EXPECT_EQ(view->hitTest(CGPointMake(20, 20)), done);
  // hitTest finds each control in place: (20,20) is Done, and (20,300) near the bottom is
  // play/pause.
  EXPECT_EQ(view->hitTest(CGPointMake(20, 300)), playPause);
  EXPECT_LT(done->frame().origin.y, 40.0f);
  EXPECT_GT(bar->frame().origin.y, 280.0f);
  EXPECT_GT(bar->frame().size.width, 300.0f);

  MovieEvents events(player);
  player->play();
  stepUntilOpen(player);
  EXPECT_EQ(playPause->currentTitle(), "Pause");
  stepper.playTo(player, kClipDuration / 2);
  // Progress is position over duration; halfway through the clip it is about 0.5.
  EXPECT_NEAR(bar->progress(), player->currentPlaybackTime() / kClipDuration, 0.02);
  EXPECT_NEAR(bar->progress(), 0.5, 0.02);

  // Sending touch-up-inside acts as a tap; here it pauses the player and the title flips to Play.
  playPause->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Paused);
  EXPECT_EQ(playPause->currentTitle(), "Play");
  const double pausedAt = player->currentPlaybackTime();
  stepper.steps(player, 30);
  EXPECT_EQ(player->currentPlaybackTime(), pausedAt);
  playPause->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Playing);
  stepper.steps(player, 6);

  // Done stops playback and finishes with reason UserExited and no error.
  done->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
  EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
  stepper.steps(player, 10);
  EXPECT_EQ(events.finishReasons, (std::vector<int>{static_cast<int>(MovieFinishReason::UserExited)}));
  EXPECT_TRUE(player->errorMessage().empty());
  // Played again, from the start; without the style the controls go.
  player->play();
  stepUntilOpen(player);
  // After Done, playing again starts near the beginning, within 0.1 s.
  EXPECT_LT(player->currentPlaybackTime(), 0.1);
  player->setControlStyle(MovieControlStyle::None);
  EXPECT_EQ(view->doneButton(), nullptr);
  // Clearing the style takes the buttons out of the view, not only out of the accessors.
  EXPECT_EQ(done->superview(), nullptr);
}

TEST_F(MoviePlayerTest, APlayerLetGoWhileItsServerHoldsTheAnswerDoesNotWait) {
  // The player's open blocks on a request that the server holds unanswered.
  Ref<MoviePlayer> player = makePlayer(server.url("/held.mkv"));
  player->play();
  // Once the request is in the handler, the player is surely waiting on it; five frames then show
  // nothing loaded.
  server.waitUntilHeld();
  for (int i = 0; i < 5; ++i) RunLoop::main().runUntil(time.clock.now() + kDisplayFrame);
  EXPECT_EQ(player->loadState(), kMovieLoadStateUnknown);
  player = nullptr;  // the reading thread is interrupted and joined here
  // The answer is released only after the player was let go, so that teardown could not have
  // waited for it.
  server.release();
}

}  // namespace
}  // namespace cb
