// A page's life against the work it leaves behind: the picture decoder drops
// the waiting pictures of a page that stops or goes away, its queue stays
// bounded, no decode comes back to a run loop that is gone, and what a freed
// page left on its loop does not touch it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/web/WebContent.h"
#include "platform/ui/web/WebImage.h"
#include "tests/platform/ui/web/WebFixtures.h"

namespace cb::ui {
namespace {

constexpr double kDecoderWait = 60;  // seconds; every wait returns at its event

// Holds the decoder's thread: it decodes a picture whose result goes to a
// loop that does not let the thread go (its wake-up waits) until released.
class DecoderHold {
 public:
  DecoderHold() {
    loop_.setWakeHandler([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      left_ = true;
      changed_.notify_all();
    });
    decodeImageInBackground(
        test::solidPNG(2, 2, 9, 9, 9), loop_, [](std::shared_ptr<const WebBitmap>) {}, this);
    std::unique_lock<std::mutex> lock(mutex_);
    held = changed_.wait_for(lock, std::chrono::duration<double>(kDecoderWait), [this] { return held_; });
  }
  ~DecoderHold() {
    release();
    cancelImageDecodes(this);  // the decoder is done with the loop
  }
  // Lets the thread go and waits until it has left this loop.
  void release() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!held_ || released_) return;
    released_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return left_; });
  }
  bool held = false;

 private:
  RunLoop loop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false, left_ = false;
};

// Waits until the decoder has worked through everything queued before now
// (it takes its jobs in turn).
bool decoderCaughtUp() {
  RunLoop marker;
  bool done = false;
  decodeImageInBackground(
      test::solidPNG(1, 1, 1, 1, 1), marker, [&](std::shared_ptr<const WebBitmap>) { done = true; }, &marker);
  const bool caughtUp = marker.runUntil([&] { return done; }, kDecoderWait);
  cancelImageDecodes(&marker);  // the decoder may still be handing the result over
  return caughtUp;
}

// A page of `count` small pictures on a loop of its own, answered from a table.
struct PicturePage {
  explicit PicturePage(int count) : loader(loop.get()) {
    handler = std::make_shared<test::TableHandler>();
    std::string html = "<body>";
    for (int i = 0; i < count; ++i) {
      std::string url = "http://pictures.example/p" + std::to_string(i) + ".png";
      handler->bodies[url] = test::solidPNG(4, 4, 200, static_cast<uint8_t>(i), 0);
      html += "<img src='" + url + "'>";
    }
    handler->bodies["http://pictures.example/page.html"] = html + "</body>";
    loader.registerProtocol(handler);
    content = adopt(new WebContent(nullptr, loop.get()));
    content->setLoader(&loader);
    content->setDelegate(&delegate);
  }
  // Loads the page and lets it hand every picture it got to the decoder.
  bool loadAndQueuePictures(size_t count) {
    WebRequest request;
    request.url = "http://pictures.example/page.html";
    content->loadRequest(request);
    if (!loop->runUntil([&] { return handler->taken.size() == count + 1; }, kDecoderWait)) return false;
    while (loop->runOnce() > 0) {
    }
    return true;
  }
  // Counts what reaches the page's loop from other threads (decoded pictures).
  void countPostsFromOtherThreads() {
    loop->setWakeHandler([this, self = std::this_thread::get_id()] {
      if (std::this_thread::get_id() != self) postsFromOtherThreads.fetch_add(1);
    });
  }
  size_t shownPictures() const {
    size_t shown = 0;
    if (content->page())
      for (const auto& [url, picture] : content->page()->images()) shown += picture != nullptr;
    return shown;
  }

  AutoreleasePool pool;
  std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
  WebLoader loader;
  std::shared_ptr<test::TableHandler> handler;
  Ref<test::RecordingDelegate> delegateObject = adopt(new test::RecordingDelegate());
  test::RecordingDelegate& delegate = *delegateObject;
  Ref<WebContent> content;
  std::atomic<int> postsFromOtherThreads{0};
};

// Pictures still waiting when their page stops, is replaced or goes away are
// never decoded; when the page's run loop goes too, the decoder does not
// reach the freed loop (the address sanitizer reports it if it does).
TEST(WebImageDecoderTest, AStoppedPagesWaitingPicturesAreNotDecoded) {
  enum class End { StopLoading, Replaced, Destroyed, DestroyedWithItsLoop };
  for (End end : {End::StopLoading, End::Replaced, End::Destroyed, End::DestroyedWithItsLoop}) {
    SCOPED_TRACE(static_cast<int>(end));
    constexpr int kPictures = 6;
    PicturePage page(kPictures);
    DecoderHold hold;
    ASSERT_TRUE(hold.held);
    ASSERT_TRUE(page.loadAndQueuePictures(kPictures));
    ASSERT_TRUE(page.content->isLoading());  // the page waits for its pictures
    switch (end) {
      case End::StopLoading: page.content->stopLoading(); break;
      case End::Replaced:
        page.content->loadHTMLString("<body>next</body>", "http://pictures.example/next.html");
        ASSERT_TRUE(page.loop->runUntil([&] { return page.delegate.ended(); }, kDecoderWait));
        break;
      case End::Destroyed: page.content.reset(); break;
      case End::DestroyedWithItsLoop:
        page.content.reset();
        page.loop.reset();
        break;
    }
    if (page.loop) page.countPostsFromOtherThreads();
    hold.release();
    ASSERT_TRUE(decoderCaughtUp());
    EXPECT_EQ(page.postsFromOtherThreads.load(), 0);
  }
}

// More pictures than the decoder queues at once: the rest are not shown, the
// page still finishes, and the queue never grew past its bound.
TEST(WebImageDecoderTest, TheQueueStaysWithinItsBound) {
  constexpr int kPictures = 100;
  PicturePage page(kPictures);
  {
    DecoderHold hold;
    ASSERT_TRUE(hold.held);
    ASSERT_TRUE(page.loadAndQueuePictures(kPictures));
  }
  ASSERT_TRUE(page.loop->runUntil([&] { return page.delegate.ended(); }, kDecoderWait));
  EXPECT_EQ(page.delegate.events, (std::vector<std::string>{"start", "finish"}));
  EXPECT_EQ(page.content->page()->images().size(), static_cast<size_t>(kPictures));
  EXPECT_EQ(page.shownPictures(), kMaxQueuedDecodes);
}

// A page freed while its loop still holds its work (a decoded picture, the
// reset of its script time, a timer's firing) is not touched by it (the
// address sanitizer reports it if it is).
TEST(WebPageLifetimeTest, WorkLeftOnTheLoopDoesNotTouchAFreedPage) {
  PicturePage page(3);
  {
    DecoderHold hold;  // the pictures are decoded only once the loads have run
    ASSERT_TRUE(hold.held);
    ASSERT_TRUE(page.loadAndQueuePictures(3));
  }
  ASSERT_TRUE(decoderCaughtUp());  // the pictures wait on the page's loop
  const size_t before = page.loop->pendingTaskCount();
  EXPECT_EQ(page.content->stringByEvaluatingJavaScript("setTimeout(function () {}, 0); 'ran'"), "ran");
  EXPECT_GT(page.loop->pendingTaskCount() + page.loop->timerCount(), before);
  page.content.reset();
  AutoreleasePool::drainCurrent();
  for (int pass = 0; pass < 5; ++pass) page.loop->runOnce();
  EXPECT_EQ(page.delegate.events, std::vector<std::string>{"start"});
}

size_t decoderTestThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The decoder's thread ends with the program: joined while the statics go,
// not left running into the end of the process.
TEST(WebImageDecoderTest, TheThreadIsJoinedAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Made before the decoder, so destroyed after it.
        struct CountAtExit {
          size_t before = decoderTestThreadCount();
          ~CountAtExit() { _exit(decoderTestThreadCount() == before ? 0 : 1); }
        };
        static CountAtExit count;
        RunLoop loop;
        bool done = false;
        decodeImageInBackground(test::solidPNG(2, 2, 1, 2, 3), loop,
                                [&](std::shared_ptr<const WebBitmap>) { done = true; });
        if (!loop.runUntil([&] { return done; }, kDecoderWait)) _exit(2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace cb::ui
