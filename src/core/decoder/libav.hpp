#pragma once

// libavcodec opened at run time, on the first decoder that needs it: linked
// in, it would map about a hundred libraries into every run of the program,
// one that never decodes included.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "core/error.hpp"

namespace slx::libav {

// The entry points the decoders use; libavutil's are found through
// libavcodec, which depends on it.
#define SLX_LIBAV_FUNCTIONS(X)      \
    X(avcodec_find_decoder)         \
    X(avcodec_find_decoder_by_name) \
    X(avcodec_alloc_context3)       \
    X(avcodec_free_context)         \
    X(avcodec_open2)                \
    X(avcodec_send_packet)          \
    X(avcodec_receive_frame)        \
    X(avcodec_flush_buffers)        \
    X(av_packet_alloc)              \
    X(av_packet_free)               \
    X(av_packet_unref)              \
    X(av_new_packet)                \
    X(av_frame_alloc)               \
    X(av_frame_free)                \
    X(av_frame_unref)               \
    X(av_strerror)                  \
    X(av_mallocz)                   \
    X(av_log_set_level)             \
    X(av_sample_fmt_is_planar)      \
    X(av_get_bytes_per_sample)      \
    X(av_get_packed_sample_fmt)     \
    X(av_channel_layout_default)    \
    X(av_pix_fmt_desc_get)

struct Api {
#define SLX_LIBAV_MEMBER(name) decltype(&::name) name = nullptr;
    SLX_LIBAV_FUNCTIONS(SLX_LIBAV_MEMBER)
#undef SLX_LIBAV_MEMBER
};

// The library of the major version the program was built against, opened
// once and never closed, with the library's own log silenced (every failure
// reaches the caller as an error value). Unsupported, with the loader's
// reason, when it cannot be opened or lacks an entry point.
MediaResult<const Api*> api();

// Opens `library` and binds every entry point; api() with the soname.
MediaResult<Api> bind(const char* library);

}  // namespace slx::libav
