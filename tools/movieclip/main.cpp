// Writes a short movie of solid colours (and a steady tone) for the movie
// player's tests and for trying the player by hand: every frame is one
// colour of a fixed palette, so a reader can tell which frame it sees.
//
// Frame i shows palette[i % 8]: red, green, blue, white, yellow, cyan,
// magenta, black. Video is MPEG-4 Part 2 at a low quantiser, sound a 440 Hz
// tone in 16-bit PCM, in a Matroska file (or AVI for a ".avi" name).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// The palette order is fixed, so frame i can be recognised from its colour alone.
constexpr Rgb kPalette[] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255},
                            {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 0, 0}};
constexpr int kPaletteSize = sizeof(kPalette) / sizeof(kPalette[0]);

constexpr int kSampleRate = 22050;
constexpr double kToneHz = 440.0;
// This scales full-scale 16-bit samples to a peak of about 8192.
constexpr double kToneLevel = 0.25;
// A fine quantiser keeps solid colours within a few units after the round
// trip through YUV 4:2:0.
constexpr int kQuantiser = 2;

// The default values apply unless the command line overrides them.
struct Options {
  int frames = 16;
  int fps = 8;
  int width = 64;
  int height = 48;
  bool sound = true;
  std::string out;
};

void usage() {
  std::puts(
      "usage: movieclip [--frames N] [--fps N] [--size WxH] [--no-sound] OUT.mkv|OUT.avi\n"
      "  writes N frames (default 16) at N frames a second (default 8), 64x48 by default;\n"
      "  frame i is palette colour i mod 8: red, green, blue, white, yellow, cyan, magenta,\n"
      "  black; with a 440 Hz tone unless --no-sound.");
}

// The function rejects null or empty text, trailing characters after the number, and values
// outside lo..hi. `*out` is changed only on success.
bool parseInt(const char* s, int lo, int hi, int* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (*end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// It always returns false, so callers can write `return fail(...)` or `ok = fail(...)`.
bool fail(const char* what, int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof(text));
  std::fprintf(stderr, "movieclip: %s: %s\n", what, text);
  return false;
}

// Each stream pairs the container stream with the encoder that feeds it. The encoder pointer stays
// null for a stream that was never opened.
struct Stream {
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
};

// Sends one frame (or the flush, with null) and writes what comes out.
bool encode(AVFormatContext* out, Stream& s, AVFrame* frame) {
  // A null frame puts the encoder into draining mode. The loop below then collects packets until
  // AVERROR_EOF.
  int err = avcodec_send_frame(s.codec, frame);
  if (err < 0) return fail("encoding", err);
  AVPacket* packet = av_packet_alloc();
  bool ok = true;
  while (ok) {
    err = avcodec_receive_packet(s.codec, packet);
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) break;
    if (err < 0) {
      ok = fail("encoding", err);
      break;
    }
    // The encoder stamps packets in its own time base. The muxer may change the stream's time base
    // when it writes the header, so every packet is rescaled.
    av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
    packet->stream_index = s.stream->index;
    err = av_interleaved_write_frame(out, packet);
    if (err < 0) ok = fail("writing", err);
  }
  av_packet_free(&packet);
  return ok;
}

bool openVideo(AVFormatContext* out, const Options& o, Stream& s) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!codec) return fail("no MPEG-4 encoder", AVERROR_ENCODER_NOT_FOUND);
  s.stream = avformat_new_stream(out, nullptr);
  s.codec = avcodec_alloc_context3(codec);
  s.codec->width = o.width;
  s.codec->height = o.height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // A time base of one over fps makes each frame's pts simply its index.
  s.codec->time_base = AVRational{1, o.fps};
  s.codec->framerate = AVRational{o.fps, 1};
  // One keyframe per second of video. With no B-frames, packets come out in presentation order.
  s.codec->gop_size = o.fps;
  s.codec->max_b_frames = 0;
  // QSCALE together with global_quality fixes the quantiser for every frame. BITEXACT keeps
  // repeated runs byte-identical.
  s.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  s.codec->global_quality = FF_QP2LAMBDA * kQuantiser;
  // Containers that need codec headers up front, such as Matroska, get them in extradata rather
  // than in the stream.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = avcodec_open2(s.codec, codec, nullptr);
  if (err < 0) return fail("opening the video encoder", err);
  // The time base is copied before the header is written, so encode() can rescale from the codec's
  // time base to the stream's.
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;
  err = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  return err < 0 ? fail("video parameters", err) : true;
}

bool openSound(AVFormatContext* out, Stream& s) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
  if (!codec) return fail("no PCM encoder", AVERROR_ENCODER_NOT_FOUND);
  s.stream = avformat_new_stream(out, nullptr);
  s.codec = avcodec_alloc_context3(codec);
  s.codec->sample_fmt = AV_SAMPLE_FMT_S16;
  s.codec->sample_rate = kSampleRate;
  av_channel_layout_default(&s.codec->ch_layout, 1);
  // A time base of one over the sample rate makes each frame's pts its first sample index.
  s.codec->time_base = AVRational{1, kSampleRate};
  s.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  int err = avcodec_open2(s.codec, codec, nullptr);
  if (err < 0) return fail("opening the sound encoder", err);
  s.stream->time_base = s.codec->time_base;
  err = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  return err < 0 ? fail("sound parameters", err) : true;
}

bool writeVideoFrame(AVFormatContext* out, const Options& o, Stream& s, SwsContext* rgbToYuv, int index) {
  const Rgb colour = kPalette[index % kPaletteSize];
  // The solid colour is drawn in RGBA and then converted, so sws_scale produces the planar YUV
  // 4:2:0 the encoder expects.
  std::vector<uint8_t> rgba(static_cast<size_t>(o.width) * o.height * 4);
  for (size_t p = 0; p < rgba.size(); p += 4) {
    rgba[p] = colour.r;
    rgba[p + 1] = colour.g;
    rgba[p + 2] = colour.b;
    rgba[p + 3] = 255;
  }
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = o.width;
  frame->height = o.height;
  int err = av_frame_get_buffer(frame, 0);
  // If the buffer allocation fails, the conversion is skipped and the failure is reported below.
  // The frame is freed on both paths.
  if (err >= 0) {
    const uint8_t* src[] = {rgba.data()};
    const int srcStride[] = {o.width * 4};
    sws_scale(rgbToYuv, src, srcStride, 0, o.height, frame->data, frame->linesize);
    frame->pts = index;
  }
  const bool ok = err < 0 ? fail("frame buffer", err) : encode(out, s, frame);
  av_frame_free(&frame);
  return ok;
}

// One frame's worth of tone, continuing the phase from the samples before.
bool writeSoundFrame(AVFormatContext* out, const Options& o, Stream& s, int index) {
  // Integer division spreads the samples evenly and keeps the total exact. At 8 fps, frames 0 to 2
  // get 2756 samples each and frame 3 gets 2757, so four frames hold exactly 11025 samples.
  const int64_t first = static_cast<int64_t>(index) * kSampleRate / o.fps;
  const int64_t next = static_cast<int64_t>(index + 1) * kSampleRate / o.fps;
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_SAMPLE_FMT_S16;
  frame->sample_rate = kSampleRate;
  av_channel_layout_copy(&frame->ch_layout, &s.codec->ch_layout);
  frame->nb_samples = static_cast<int>(next - first);
  int err = av_frame_get_buffer(frame, 0);
  if (err >= 0) {
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < frame->nb_samples; ++i) {
      // Time is taken from the absolute sample index, so the sine continues without a phase jump
      // across frame boundaries.
      const double t = static_cast<double>(first + i) / kSampleRate;
      samples[i] = static_cast<int16_t>(std::lround(std::sin(2.0 * M_PI * kToneHz * t) * kToneLevel * 32767.0));
    }
    frame->pts = first;
  }
  const bool ok = err < 0 ? fail("sound buffer", err) : encode(out, s, frame);
  av_frame_free(&frame);
  return ok;
}

// The steps run in a fixed order: pick the container from the file name, open the encoders, open
// the file, write the header, interleave video and sound frames, flush both encoders, then write
// the trailer. Each step runs only if all earlier ones succeeded, while the cleanup at the end
// always runs.
bool writeClip(const Options& o) {
  AVFormatContext* out = nullptr;
  int err = avformat_alloc_output_context2(&out, nullptr, nullptr, o.out.c_str());
  if (err < 0 || !out) return fail("choosing a container from the name", err < 0 ? err : AVERROR(EINVAL));
  out->flags |= AVFMT_FLAG_BITEXACT;
  Stream video, sound;
  SwsContext* rgbToYuv = nullptr;
  bool ok = openVideo(out, o, video) && (!o.sound || openSound(out, sound));
  if (ok) {
    // Point sampling is enough, because every frame is a single colour.
    rgbToYuv = sws_getContext(o.width, o.height, AV_PIX_FMT_RGBA, o.width, o.height, AV_PIX_FMT_YUV420P, SWS_POINT,
                              nullptr, nullptr, nullptr);
    err = avio_open(&out->pb, o.out.c_str(), AVIO_FLAG_WRITE);
    ok = err < 0 ? fail(o.out.c_str(), err) : true;
  }
  if (ok) {
    err = avformat_write_header(out, nullptr);
    ok = err < 0 ? fail("writing the header", err) : true;
  }
  for (int i = 0; ok && i < o.frames; ++i) {
    // Each video frame is followed by its matching sound frame, so the muxer receives the two
    // streams interleaved. The loop stops at the first failure.
    ok = writeVideoFrame(out, o, video, rgbToYuv, i) && (!o.sound || writeSoundFrame(out, o, sound, i));
  }
  // Flushing with a null frame writes out any packets the encoders still hold before the trailer.
  if (ok) ok = encode(out, video, nullptr) && (!o.sound || encode(out, sound, nullptr));
  if (ok) {
    err = av_write_trailer(out);
    ok = err < 0 ? fail("writing the trailer", err) : true;
  }
  sws_freeContext(rgbToYuv);
  avcodec_free_context(&video.codec);
  avcodec_free_context(&sound.codec);
  // `pb` is set only if avio_open succeeded, so it is closed only in that case.
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Only library errors are printed, which keeps normal runs quiet.
  av_log_set_level(AV_LOG_ERROR);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // `v` is the following argument, or null at the end of the list. parseInt rejects a null
    // value, so a trailing option with no value is reported.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--help") {
      usage();
      return 0;
    } else if (a == "--frames") {
      if (!parseInt(v, 1, 100000, &o.frames)) {
        std::fprintf(stderr, "movieclip: --frames takes a whole number from 1 to 100000\n");
        return 2;
      }
      ++i;
    } else if (a == "--fps") {
      if (!parseInt(v, 1, 120, &o.fps)) {
        std::fprintf(stderr, "movieclip: --fps takes a whole number from 1 to 120\n");
        return 2;
      }
      ++i;
    } else if (a == "--size") {
      int w = 0, h = 0;
      const std::string size = v ? v : "";
      const size_t x = size.find('x');
      // Even sizes: the 4:2:0 chroma planes are half size.
      if (x == std::string::npos || !parseInt(size.substr(0, x).c_str(), 2, 4096, &w) ||
          !parseInt(size.substr(x + 1).c_str(), 2, 4096, &h) || w % 2 || h % 2) {
        std::fprintf(stderr, "movieclip: --size takes WxH, even numbers from 2 to 4096\n");
        return 2;
      }
      o.width = w;
      o.height = h;
      ++i;
    } else if (a == "--no-sound") {
      o.sound = false;
    } else if (!a.empty() && a[0] != '-' && o.out.empty()) {
      o.out = a;
    } else {
      usage();
      return 2;
    }
  }
  if (o.out.empty()) {
    usage();
    return 2;
  }
  return writeClip(o) ? 0 : 1;
}
