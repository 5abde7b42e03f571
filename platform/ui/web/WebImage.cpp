/*
 * Decodes PNG bytes into RGBA bitmaps, either at once or in turn on one background thread shared
 * by every caller. Queued jobs are bounded in count and total bytes; the thread takes them first
 * in, first out, decodes without holding the lock and posts each result to the job's run loop.
 * Each job carries an owner tag, so cancel() can drop that owner's queued jobs and wait out a
 * result being handed over. The decoder is made on first use, and its thread is stopped and joined
 * when the function statics are destroyed.
 */
#include "platform/ui/web/WebImage.h"

#include <png.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace cb::ui {

namespace {

// One thread decodes the pictures of every page, in turn, off the main thread.
class Decoder {
 public:
  // One queued decode: the PNG bytes, the loop that gets the result, the tag cancel() matches on,
  // and the callback.
  struct Job {
    std::string bytes;
    RunLoop* loop;
    const void* owner;
    std::function<void(std::shared_ptr<const WebBitmap>)> done;
  };
  static Decoder& shared() {
    // Kept past the end, so that a page freed late still finds it; its
    // thread ends and is joined when the statics go.
    static Decoder* decoder = new Decoder();
    static struct Stopper {
      // Destroyed with the other function statics, so the thread is stopped and joined at program
      // end.
      ~Stopper() { decoder->stop(); }
    } stopper;
    return *decoder;
  }
  // The thread is swapped out under the lock and joined outside it, because run() needs the mutex
  // to wake, see quitting_ and return.
  void stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quitting_ = true;
      jobs_.clear();
      queuedBytes_ = 0;
      inHandCancelled_ = true;  // the loops may be gone already
      thread.swap(thread_);
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
  }
  bool add(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    // queuedBytes_ never exceeds kMaxQueuedDecodeBytes, so the subtraction cannot wrap: with 60
    // MiB queued, a 5 MiB job is more than the 4 MiB left and is refused. After stop() every job
    // is refused.
    if (quitting_ || jobs_.size() >= kMaxQueuedDecodes || job.bytes.size() > kMaxQueuedDecodeBytes - queuedBytes_)
      return false;
    // The first accepted job starts the thread.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    queuedBytes_ += job.bytes.size();
    jobs_.push_back(std::move(job));
    wake_.notify_all();
    return true;
  }
  void cancel(const void* owner) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->owner != owner) {
        ++it;
        continue;
      }
      queuedBytes_ -= it->bytes.size();
      it = jobs_.erase(it);
    }
    // Only the job now in hand can still reach a loop; if it belongs to another owner there is
    // nothing to wait for.
    if (inHandOwner_ != owner) return;
    // If run() has not yet checked this flag after decoding, it drops the result; if it is already
    // handing over, the wait below lasts until perform() has returned.
    inHandCancelled_ = true;
    // A result being handed over right now reaches the loop before this returns; none after.
    wake_.wait(lock, [&] { return inHandOwner_ != owner || !handingOver_; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quitting_ || !jobs_.empty(); });
      if (quitting_) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      queuedBytes_ -= job.bytes.size();
      inHandOwner_ = job.owner;
      inHandCancelled_ = false;
      // Decoding runs unlocked, so add() and cancel() are not held up by a large picture.
      lock.unlock();
      std::shared_ptr<const WebBitmap> picture = decodeImage(job.bytes);
      lock.lock();
      if (!inHandCancelled_) {
        // Set while the lock is released for perform(), so a cancel() for this owner waits instead
        // of returning before the result reaches the loop.
        handingOver_ = true;
        lock.unlock();
        job.loop->perform([done = std::move(job.done), picture] { done(picture); });
        job = Job{};  // what `done` holds goes now, not with the next job
        lock.lock();
        handingOver_ = false;
      }
      inHandOwner_ = nullptr;
      wake_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  size_t queuedBytes_ = 0;
  const void* inHandOwner_ = nullptr;
  bool inHandCancelled_ = false;
  bool handingOver_ = false;
  bool quitting_ = false;
  std::thread thread_;
};

}  // namespace

bool imageSize(std::string_view bytes, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  const bool ok =
      image.width > 0 && image.height > 0 && image.width <= kMaxImageSide && image.height <= kMaxImageSide;
  if (ok) {
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
  }
  png_image_free(&image);
  return ok;
}

bool decodeImageInBackground(std::string bytes, RunLoop& loop,
                             std::function<void(std::shared_ptr<const WebBitmap>)> done, const void* owner) {
  return Decoder::shared().add(Decoder::Job{std::move(bytes), &loop, owner, std::move(done)});
}

void cancelImageDecodes(const void* owner) {
  if (owner) Decoder::shared().cancel(owner);
}

std::shared_ptr<const WebBitmap> decodeImage(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
  if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide || image.height > kMaxImageSide) {
    png_image_free(&image);
    return nullptr;
  }
  // Four bytes per pixel, the layout WebBitmap holds; a row stride of 0 lets libpng use width × 4.
  image.format = PNG_FORMAT_RGBA;
  auto bitmap = std::make_shared<WebBitmap>(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return bitmap;
}

}  // namespace cb::ui
