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
  struct Job {
    std::string bytes;
    RunLoop* loop;
    std::function<void(std::shared_ptr<const WebBitmap>)> done;
  };
  static Decoder& shared() {
    // Never destroyed: its thread may be decoding while the program ends.
    static Decoder* decoder = new Decoder();
    return *decoder;
  }
  void add(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      started_ = true;
      std::thread([this] { run(); }).detach();
    }
    jobs_.push_back(std::move(job));
    cv_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::shared_ptr<const WebBitmap> picture = decodeImage(job.bytes);
      job.loop->perform([done = std::move(job.done), picture] { done(picture); });
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job> jobs_;
  bool started_ = false;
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

void decodeImageInBackground(std::string bytes, RunLoop& loop,
                             std::function<void(std::shared_ptr<const WebBitmap>)> done) {
  Decoder::shared().add(Decoder::Job{std::move(bytes), &loop, std::move(done)});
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
  image.format = PNG_FORMAT_RGBA;
  auto bitmap = std::make_shared<WebBitmap>(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, bitmap->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return bitmap;
}

}  // namespace cb::ui
