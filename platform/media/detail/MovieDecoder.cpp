/*
 * Opens the content and decodes it ahead of playback on a thread of its own. It fills a queue of
 * RGBA pictures and a list of sound chunks, shared with the caller under one mutex. run() resolves
 * the address, loads FFmpeg, opens the streams, publishes Info with status Open, then reads
 * packets until the end, a failure or abort. Taking frames or sound frees room and wakes the
 * reader through the condition variable that status changes and waitUntilBuffered also use. The
 * destructor sets abort, which ends that wait and breaks blocking FFmpeg I/O through the interrupt
 * callback, then joins the thread.
 */
#include "platform/media/detail/MovieDecoder.h"

#include "platform/media/detail/LibAV.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace cb::media_detail {
namespace {

// Frames decoded ahead of playback; reading waits when the queue is full.
constexpr size_t kMaxQueuedFrames = 12;
// Sound decoded ahead when there is no video to bound reading.
constexpr double kMaxSoundAhead = 2.0;
// A network read that gets no byte for this long fails instead of hanging.
constexpr const char* kNetworkTimeoutMicroseconds = "10000000";
// Video without usable timing shows each frame this long.
constexpr double kFallbackFrameDuration = 1.0 / 25.0;
// Stereo at most: OpenAL plays mono and stereo buffers.
constexpr int kMaxSoundChannels = 2;

std::string errorText(const LibAV& av, int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.av_strerror(err, text, sizeof(text));
  // av_strerror fills the zeroed buffer with FFmpeg's text for the error code.
  return text;
}

// Exact for the usual millisecond and frame-rate time bases, so a frame
// at 125/1000 s is at 0.125 s and not a hair after it.
double seconds(int64_t ts, AVRational base) { return static_cast<double>(ts) * base.num / base.den; }

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fails on a truncated or non-hex escape and on an escape that decodes to a NUL byte. For example,
// "a%20b" becomes "a b", while "a%2" and "a%00" are refused.
bool percentDecode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 2 >= in.size() || hexValue(in[i + 1]) < 0 || hexValue(in[i + 2]) < 0) return false;
    const char c = static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
    if (c == '\0') return false;
    out->push_back(c);
    i += 2;
  }
  return true;
}

}  // namespace

MovieSource resolveMovieSource(const std::string& url) {
  MovieSource source;
  if (url.empty()) {
    source.error = "no content address";
  } else if (startsWith(url, "http://") || startsWith(url, "https://")) {
    source.address = url;
    // Redirects and playlists stay on the network: no local files, no
    // other protocols through the content.
    source.protocols = "http,https,tcp,tls";
    source.network = true;
  } else if (startsWith(url, "file://")) {
    std::string rest = url.substr(7);
    const size_t path = rest.find('/');
    const std::string host = path == std::string::npos ? rest : rest.substr(0, path);
    std::string decoded;
    // Only an empty host or "localhost" names this machine. An address with no slash after the
    // host has no path and is refused.
    if (path == std::string::npos || (!host.empty() && host != "localhost") ||
        !percentDecode(rest.substr(path), &decoded)) {
      source.error = "not a local file address";
    } else {
      source.address = "file:" + decoded;
      source.protocols = "file";
    }
  } else if (url.find("://") != std::string::npos) {
    source.error = "only files and http(s) addresses are played";
  } else {
    // A plain path; the prefix keeps a colon in the name from reading as a protocol.
    source.address = "file:" + url;
    source.protocols = "file";
  }
  return source;
}

std::string displayAddress(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = shown.find('/', hostStart);
    const size_t at = shown.rfind('@', hostEnd == std::string::npos ? shown.size() : hostEnd);
    if (at != std::string::npos && at >= hostStart) shown.erase(hostStart, at + 1 - hostStart);
  }
  return shown;
}

struct MovieDecoder::Codec {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  int videoIndex = -1;
  int soundIndex = -1;
  AVRational videoBase{1, 1};
  AVRational soundBase{1, 1};
  double frameDuration = kFallbackFrameDuration;
  double nextVideoTime = 0;
  double nextSoundTime = 0;
  double startTime = 0;  // the container's first timestamp: movie time 0
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  int outChannels = 0;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  const LibAV* libs = nullptr;  // set once the libraries are loaded

  // With no libraries loaded, nothing was allocated through them. The FFmpeg free functions used
  // here accept null members.
  ~Codec() {
    if (!libs) return;
    const LibAV& av = *libs;
    av.av_packet_free(&packet);
    av.av_frame_free(&frame);
    av.swr_free(&resampler);
    av.sws_freeContext(scaler);
    av.avcodec_free_context(&video);
    av.avcodec_free_context(&sound);
    av.avformat_close_input(&format);
  }
};

MovieDecoder::MovieDecoder(const std::string& contentURL) : contentURL_(contentURL) {
  // The thread starts at once, so opening begins as soon as the decoder exists. status() reports
  // Opening until it finishes.
  thread_ = std::thread([this] { run(); });
}

MovieDecoder::~MovieDecoder() {
  // Setting abort makes the reader's wait return and makes interruptCallback stop any blocking
  // open or read. Notifying under the lock keeps the wakeup from slipping between the reader's
  // check and its wait.
  abort_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  thread_.join();
}

// FFmpeg polls this during blocking I/O. A nonzero result makes the call give up.
int MovieDecoder::interruptCallback(void* self) { return static_cast<MovieDecoder*>(self)->abort_.load() ? 1 : 0; }

MovieDecoder::Status MovieDecoder::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

MovieDecoder::Info MovieDecoder::info() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_;
}

std::string MovieDecoder::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

std::shared_ptr<const MovieFrame> MovieDecoder::takeFrameAt(double position) {
  std::shared_ptr<const MovieFrame> due;
  std::lock_guard<std::mutex> lock(mutex_);
  // Every frame due by now is popped, and only the latest is returned. Late frames are dropped
  // instead of shown one by one. The result is nullptr while none is due.
  while (!frames_.empty() && frames_.front()->time <= position + kTimeTolerance) {
    due = std::move(frames_.front());
    frames_.pop_front();
  }
  // Popping makes room under kMaxQueuedFrames, so the reader is woken.
  if (due) changed_.notify_all();
  return due;
}

std::vector<SoundChunk> MovieDecoder::takeSound() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<SoundChunk> taken;
  // Swapping hands over every queued chunk in one step under the lock.
  taken.swap(sound_);
  if (!taken.empty()) changed_.notify_all();
  return taken;
}

double MovieDecoder::bufferedUntil() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_.hasVideo ? videoEnd_ : soundEnd_;
}

bool MovieDecoder::isBufferFull() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size() >= kMaxQueuedFrames;
}

bool MovieDecoder::waitUntilBuffered(double position, double timeoutSeconds) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The result is false only on timeout. The end or a failure counts as buffered, since nothing
  // more will come. Opening never counts, because the stream ends are not known yet.
  return changed_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
    if (status_ == Status::Ended || status_ == Status::Failed) return true;
    if (status_ == Status::Opening) return false;
    // The end of the last frame is where the next one starts, not yet here.
    return (info_.hasVideo ? videoEnd_ : soundEnd_) > position + kTimeTolerance;
  });
}

void MovieDecoder::finish(Status status, std::string error) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = status;
  error_ = std::move(error);
  changed_.notify_all();
}

void MovieDecoder::run() {
  // The Codec is made and destroyed on this thread, so every FFmpeg object is freed before the
  // destructor's join returns.
  codec_ = std::make_unique<Codec>();
  if (open()) readLoop();
  codec_.reset();
}

bool MovieDecoder::open() {
  const MovieSource source = resolveMovieSource(contentURL_);
  const std::string shown = displayAddress(contentURL_);
  if (!source.error.empty()) {
    finish(Status::Failed, "The movie at \"" + shown + "\" cannot be played: " + source.error);
    return false;
  }
  Codec& c = *codec_;
  std::string whyNot;
  c.libs = loadLibAV(&whyNot);
  if (!c.libs) {
    finish(Status::Failed, "The movie at \"" + shown + "\" cannot be played: " + whyNot);
    return false;
  }
  const LibAV& av = *c.libs;
  c.format = av.avformat_alloc_context();
  c.frame = av.av_frame_alloc();
  c.packet = av.av_packet_alloc();
  if (!c.format || !c.frame || !c.packet) {
    finish(Status::Failed, "The movie at \"" + shown + "\" cannot be opened: out of memory");
    return false;
  }
  c.format->interrupt_callback.callback = &MovieDecoder::interruptCallback;
  c.format->interrupt_callback.opaque = this;
  AVDictionary* options = nullptr;
  av.av_dict_set(&options, "protocol_whitelist", source.protocols.c_str(), 0);
  if (source.network) av.av_dict_set(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
  int err = av.avformat_open_input(&c.format, source.address.c_str(), nullptr, &options);
  av.av_dict_free(&options);
  if (err >= 0) err = av.avformat_find_stream_info(c.format, nullptr);
  if (err < 0) {
    // An open cut short by abort sets no status: the decoder is being destroyed.
    if (!abort_.load())
      finish(Status::Failed, "The movie at \"" + shown + "\" cannot be opened: " + errorText(av, err));
    return false;
  }

  Info info;
  c.videoIndex = av.av_find_best_stream(c.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // The sound stream is chosen in relation to the chosen video stream.
  c.soundIndex = av.av_find_best_stream(c.format, AVMEDIA_TYPE_AUDIO, -1, c.videoIndex, nullptr, 0);
  auto openDecoder = [&](int index) -> AVCodecContext* {
    if (index < 0) return nullptr;
    const AVCodecParameters* parameters = c.format->streams[index]->codecpar;
    const AVCodec* decoder = av.avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return nullptr;
    AVCodecContext* context = av.avcodec_alloc_context3(decoder);
    if (!context || av.avcodec_parameters_to_context(context, parameters) < 0 ||
        av.avcodec_open2(context, decoder, nullptr) < 0) {
      // avcodec_free_context sets the pointer to null, so a stream that fails to open yields
      // nullptr and is treated as absent.
      av.avcodec_free_context(&context);
    }
    return context;
  };
  c.video = openDecoder(c.videoIndex);
  c.sound = openDecoder(c.soundIndex);
  if (c.sound) {
    // More than two channels are mixed down by the resampler. For example, 6-channel sound comes
    // out as stereo 16-bit at the source rate.
    const int channels = std::min(c.sound->ch_layout.nb_channels, kMaxSoundChannels);
    AVChannelLayout outLayout;
    av.av_channel_layout_default(&outLayout, channels);
    if (channels < 1 ||
        av.swr_alloc_set_opts2(&c.resampler, &outLayout, AV_SAMPLE_FMT_S16, c.sound->sample_rate, &c.sound->ch_layout,
                               c.sound->sample_fmt, c.sound->sample_rate, 0, nullptr) < 0 ||
        av.swr_init(c.resampler) < 0) {
      // A sound stream we cannot convert: the picture plays on without it.
      av.swr_free(&c.resampler);
      av.avcodec_free_context(&c.sound);
    } else {
      c.outChannels = channels;
      c.soundBase = c.format->streams[c.soundIndex]->time_base;
      info.hasSound = true;
      info.soundRate = c.sound->sample_rate;
      info.soundChannels = channels;
    }
    av.av_channel_layout_uninit(&outLayout);
  }
  if (c.video) {
    AVStream* stream = c.format->streams[c.videoIndex];
    c.videoBase = stream->time_base;
    const AVRational rate = av.av_guess_frame_rate(c.format, stream, nullptr);
    // A guessed rate of 30000/1001 gives frames of about 0.0334 s when packets carry no duration.
    if (rate.num > 0 && rate.den > 0) c.frameDuration = static_cast<double>(rate.den) / rate.num;
    info.hasVideo = true;
    info.width = c.video->width;
    info.height = c.video->height;
  }
  if (!info.hasVideo && !info.hasSound) {
    finish(Status::Failed, "The movie at \"" + shown + "\" cannot be played: no video or sound it can decode");
    return false;
  }
  // start_time is in AV_TIME_BASE units. A start of 1400000 makes 1.4 s movie time 0.
  if (c.format->start_time != AV_NOPTS_VALUE) c.startTime = static_cast<double>(c.format->start_time) / AV_TIME_BASE;
  if (c.format->duration != AV_NOPTS_VALUE && c.format->duration > 0) {
    info.duration = static_cast<double>(c.format->duration) / AV_TIME_BASE;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  info_ = info;
  status_ = Status::Open;
  changed_.notify_all();
  return true;
}

void MovieDecoder::readLoop() {
  Codec& c = *codec_;
  const LibAV& av = *c.libs;
  const std::string shown = displayAddress(contentURL_);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The reader pauses before each packet. With video, it waits while 12 frames are queued.
      // Without video, it waits while 2 s of sound is queued.
      changed_.wait(lock, [&] {
        if (abort_.load()) return true;
        if (info_.hasVideo) return frames_.size() < kMaxQueuedFrames;
        double queued = 0;
        for (const SoundChunk& chunk : sound_) queued += chunk.duration();
        return queued < kMaxSoundAhead;
      });
    }
    if (abort_.load()) return;
    const int err = av.av_read_frame(c.format, c.packet);
    // A null packet puts each decoder into draining mode, so its last buffered frames still come
    // out.
    if (err == AVERROR_EOF) {
      // Drain what the decoders still hold.
      if (c.video) decodeVideo(nullptr);
      if (c.sound) decodeSound(nullptr);
      finish(Status::Ended, "");
      return;
    }
    if (err < 0) {
      // A read failure ends as Ended, not Failed, carrying the message. Frames decoded so far stay
      // playable.
      if (!abort_.load()) finish(Status::Ended, "Reading the movie at \"" + shown + "\" failed: " + errorText(av, err));
      return;
    }
    bool ok = true;
    if (c.video && c.packet->stream_index == c.videoIndex) ok = decodeVideo(c.packet);
    // A packet belongs to one stream only. The && keeps an earlier failure from being overwritten.
    if (c.sound && c.packet->stream_index == c.soundIndex) ok = decodeSound(c.packet) && ok;
    av.av_packet_unref(c.packet);
    if (!ok) {
      finish(Status::Ended, "Decoding the movie at \"" + shown + "\" failed");
      return;
    }
  }
}

bool MovieDecoder::decodeVideo(const void* packetIn) {
  Codec& c = *codec_;
  const LibAV& av = *c.libs;
  const auto* packet = static_cast<const AVPacket*>(packetIn);
  int err = av.avcodec_send_packet(c.video, packet);
  // A damaged packet is skipped; the stream goes on.
  if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR_EOF) return false;
  for (;;) {
    err = av.avcodec_receive_frame(c.video, c.frame);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
    if (err == AVERROR_INVALIDDATA) continue;
    if (err < 0) return false;
    AVFrame* f = c.frame;
    auto frame = std::make_shared<MovieFrame>();
    frame->width = f->width;
    frame->height = f->height;
    const int64_t ts = f->best_effort_timestamp;
    // Without a timestamp, the frame follows straight on from the previous frame's end.
    frame->time = ts != AV_NOPTS_VALUE ? seconds(ts, c.videoBase) - c.startTime : c.nextVideoTime;
    frame->duration = f->pkt_duration > 0 ? seconds(f->pkt_duration, c.videoBase) : c.frameDuration;
    c.nextVideoTime = frame->time + frame->duration;
    // The scaler is reused while the size and pixel format stay the same, and rebuilt when they
    // change.
    c.scaler = av.sws_getCachedContext(c.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                       f->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!c.scaler || f->width <= 0 || f->height <= 0) {
      av.av_frame_unref(f);
      return false;
    }
    frame->rgba.resize(static_cast<size_t>(f->width) * f->height * 4);
    uint8_t* dst[] = {frame->rgba.data()};
    // Rows are tightly packed, 4 bytes per pixel, matching MovieFrame's layout.
    const int dstStride[] = {f->width * 4};
    av.sws_scale(c.scaler, f->data, f->linesize, 0, f->height, dst, dstStride);
    av.av_frame_unref(f);
    pushFrame(std::move(frame));
  }
}

bool MovieDecoder::decodeSound(const void* packetIn) {
  Codec& c = *codec_;
  const LibAV& av = *c.libs;
  const auto* packet = static_cast<const AVPacket*>(packetIn);
  int err = av.avcodec_send_packet(c.sound, packet);
  if (err < 0 && err != AVERROR_INVALIDDATA && err != AVERROR_EOF) return false;
  for (;;) {
    err = av.avcodec_receive_frame(c.sound, c.frame);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return true;
    if (err == AVERROR_INVALIDDATA) continue;
    if (err < 0) return false;
    AVFrame* f = c.frame;
    SoundChunk chunk;
    chunk.rate = c.sound->sample_rate;
    chunk.channels = c.outChannels;
    const int64_t ts = f->best_effort_timestamp;
    chunk.time = ts != AV_NOPTS_VALUE ? seconds(ts, c.soundBase) - c.startTime : c.nextSoundTime;
    // This is an upper bound on the output samples per channel. The buffer is trimmed below to
    // what swr_convert actually wrote.
    const int capacity = av.swr_get_out_samples(c.resampler, f->nb_samples);
    if (capacity > 0) {
      chunk.samples.resize(static_cast<size_t>(capacity) * chunk.channels);
      auto* out = reinterpret_cast<uint8_t*>(chunk.samples.data());
      const int got =
          av.swr_convert(c.resampler, &out, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
      chunk.samples.resize(got > 0 ? static_cast<size_t>(got) * chunk.channels : 0);
    }
    av.av_frame_unref(f);
    // The sound clock advances even for an empty chunk, which is then dropped.
    c.nextSoundTime = chunk.time + chunk.duration();
    if (!chunk.samples.empty()) pushSound(std::move(chunk));
  }
}

void MovieDecoder::pushFrame(std::shared_ptr<MovieFrame> frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The end is kept as a maximum, so an out-of-order timestamp never moves bufferedUntil back.
  videoEnd_ = std::max(videoEnd_, frame->time + frame->duration);
  frames_.push_back(std::move(frame));
  // This wakes waitUntilBuffered, which is waiting for the buffered end to pass its position.
  changed_.notify_all();
}

void MovieDecoder::pushSound(SoundChunk chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  soundEnd_ = std::max(soundEnd_, chunk.time + chunk.duration());
  sound_.push_back(std::move(chunk));
  changed_.notify_all();
}

}  // namespace cb::media_detail
