// FFmpeg's libraries, opened the first time a movie is read rather than
// linked: they and what they pull in cost a large part of every start-up,
// and most runs never play a movie.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace cb::media_detail {

#define CB_LIBAV_FUNCTIONS(X)      \
  X(av_channel_layout_default)     \
  X(av_channel_layout_uninit)      \
  X(av_dict_free)                  \
  X(av_dict_set)                   \
  X(av_find_best_stream)           \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_unref)                \
  X(av_guess_frame_rate)           \
  X(av_log_set_level)              \
  X(av_packet_alloc)               \
  X(av_packet_free)                \
  X(av_packet_unref)               \
  X(av_read_frame)                 \
  X(av_strerror)                   \
  X(avcodec_alloc_context3)        \
  X(avcodec_find_decoder)          \
  X(avcodec_free_context)          \
  X(avcodec_open2)                 \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame)         \
  X(avcodec_send_packet)           \
  X(avformat_alloc_context)        \
  X(avformat_close_input)          \
  X(avformat_find_stream_info)     \
  X(avformat_open_input)           \
  X(sws_freeContext)               \
  X(sws_getCachedContext)          \
  X(sws_scale)                     \
  X(swr_alloc_set_opts2)           \
  X(swr_convert)                   \
  X(swr_free)                      \
  X(swr_get_out_samples)           \
  X(swr_init)

struct LibAV {
#define CB_LIBAV_MEMBER(name) decltype(&::name) name = nullptr;
  CB_LIBAV_FUNCTIONS(CB_LIBAV_MEMBER)
#undef CB_LIBAV_MEMBER
};

// The libraries' entry points, loaded once (any thread); nullptr with the
// reason in `error` when they cannot be loaded.
const LibAV* loadLibAV(std::string* error);

}  // namespace cb::media_detail
