/*
 * Wraps libavcodec's VP9 decoder behind a push-and-pull pair of calls. open loads the libav table,
 * finds the decoder, and opens one context on a single thread with one reusable packet and one
 * reusable frame, all freed by the destructor. decode copies each input into the packet and sends
 * it; next_frame receives one decoded frame and turns it into a DecodedVp9Frame with its own plane
 * buffers. libav codes become PackageError kinds through from_averror, and map_package_error turns
 * those into MediaError.
 */
#include "codec_vp9/vp9_package_impl.hpp"

#include <cerrno>
#include <cstring>

#include "core/decoder/libav.hpp"
#include "core/picture/plane_copy.hpp"

namespace slx::vp9 {

namespace {

// The message is fetched for every code, but Eof and Again drop it and carry empty text; any code
// not listed, ENOMEM included, becomes InvalidData.
PackageError from_averror(const libav::Api& av, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.av_strerror(code, text, sizeof text);
    if (code == AVERROR_EOF) return {PackageError::Kind::Eof, {}};
    if (code == AVERROR(EAGAIN)) return {PackageError::Kind::Again, {}};
    if (code == AVERROR_PATCHWELCOME || code == AVERROR(ENOSYS)) return {PackageError::Kind::NotImplemented, text};
    if (code == AVERROR_DECODER_NOT_FOUND || code == AVERROR(ENOTSUP)) return {PackageError::Kind::Unsupported, text};
    return {PackageError::Kind::InvalidData, text};
}

}  // namespace

std::expected<std::unique_ptr<Vp9Package>, PackageError> Vp9Package::open() {
    const auto loaded = libav::api();
    if (!loaded) return std::unexpected(PackageError{PackageError::Kind::Unsupported, loaded.error().message()});
    const libav::Api& av = **loaded;
    const AVCodec* codec = av.avcodec_find_decoder_by_name("vp9");
    if (!codec) return std::unexpected(PackageError{PackageError::Kind::Unsupported, "no VP9 decoder in libavcodec"});
    std::unique_ptr<Vp9Package> p(new Vp9Package);
    p->av_ = &av;
    p->context_ = av.avcodec_alloc_context3(codec);
    p->packet_ = av.av_packet_alloc();
    p->frame_ = av.av_frame_alloc();
    // A failed allocation reports ENOMEM through from_averror, so the caller sees InvalidData; p
    // is still destroyed by its unique_ptr.
    if (!p->context_ || !p->packet_ || !p->frame_) return std::unexpected(from_averror(av, AVERROR(ENOMEM)));
    p->context_->thread_count = 1;
    if (const int r = av.avcodec_open2(p->context_, codec, nullptr); r < 0) return std::unexpected(from_averror(av, r));
    return p;
}

Vp9Package::~Vp9Package() {
    av_->av_frame_free(&frame_);
    av_->av_packet_free(&packet_);
    av_->avcodec_free_context(&context_);
}

std::expected<void, PackageError> Vp9Package::decode(std::span<const uint8_t> bytes, int64_t pts) {
    // av_new_packet takes an int size and adds padding after it, so the byte count must leave room
    // for that padding below INT32_MAX.
    if (bytes.size() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return std::unexpected(PackageError{PackageError::Kind::InvalidData, "packet too large"});
    av_->av_packet_unref(packet_);
    // av_new_packet zeroes the padding the decoder may read past the end.
    if (const int r = av_->av_new_packet(packet_, static_cast<int>(bytes.size())); r < 0)
        return std::unexpected(from_averror(*av_, r));
    if (!bytes.empty()) std::memcpy(packet_->data, bytes.data(), bytes.size());
    packet_->pts = pts;
    const int r = av_->avcodec_send_packet(context_, packet_);
    // The packet is released whether or not the send succeeded, so it holds nothing between calls.
    av_->av_packet_unref(packet_);
    if (r < 0) return std::unexpected(from_averror(*av_, r));
    return {};
}

std::expected<DecodedVp9Frame, PackageError> Vp9Package::next_frame() {
    // Again means the decoder wants more packets and Eof that it has been drained; both come back
    // as errors the caller must tell apart from InvalidData.
    if (const int r = av_->avcodec_receive_frame(context_, frame_); r < 0)
        return std::unexpected(from_averror(*av_, r));
    DecodedVp9Frame out;
    const AVPixFmtDescriptor* desc = av_->av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame_->format));
    // Only formats with a descriptor and little-endian byte order are described; any other frame
    // comes back with zero size, no planes and only its pts.
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_BE)) {
        out.width = static_cast<uint32_t>(frame_->width);
        out.height = static_cast<uint32_t>(frame_->height);
        out.bit_depth = static_cast<uint32_t>(desc->comp[0].depth);
        out.subsampled_x = desc->log2_chroma_w == 1;
        out.subsampled_y = desc->log2_chroma_h == 1;
        out.plane_count = (desc->flags & AV_PIX_FMT_FLAG_RGB) ? 0 : static_cast<size_t>(desc->nb_components);
        // Samples deeper than 8 bits take two bytes each.
        const size_t bytes = out.bit_depth > 8 ? 2 : 1;
        for (size_t p = 0; p < out.plane_count && p < 3; ++p) {
            const unsigned sx = p == 0 ? 0 : desc->log2_chroma_w, sy = p == 0 ? 0 : desc->log2_chroma_h;
            // Chroma sizes round up: a width of 1921 with log2_chroma_w 1 gives (1921 + 1) >> 1 =
            // 961 columns. The row length in bytes then serves as the packed plane's stride.
            const size_t w = (size_t{out.width} + (1u << sx) - 1) >> sx;
            const size_t h = (size_t{out.height} + (1u << sy) - 1) >> sy;
            out.strides[p] = w * bytes;
            out.planes[p] = pack_rows(frame_->data[p], frame_->linesize[p], w * bytes, h);
        }
    }
    if (frame_->pts != AV_NOPTS_VALUE) out.pts = frame_->pts;
    // Unref leaves frame_ empty for the next receive.
    av_->av_frame_unref(frame_);
    return out;
}

std::string describe_package_error(const PackageError& error) {
    switch (error.kind) {
        case PackageError::Kind::Eof: return "Eof";
        case PackageError::Kind::Again: return "Again";
        case PackageError::Kind::InvalidData: return "InvalidData(\"" + error.text + "\")";
        case PackageError::Kind::NotImplemented: return "NotImplemented(\"" + error.text + "\")";
        case PackageError::Kind::Unsupported: return "Unsupported(\"" + error.text + "\")";
    }
    return "?";
}

MediaError map_package_error(const PackageError& error) {
    switch (error.kind) {
        case PackageError::Kind::NotImplemented:
        case PackageError::Kind::Unsupported: return MediaError::unsupported(error.text);
        case PackageError::Kind::Eof:
        case PackageError::Kind::Again:
        case PackageError::Kind::InvalidData: break;
    }
    return MediaError::invalid("vp9: " + describe_package_error(error));
}

}  // namespace slx::vp9
