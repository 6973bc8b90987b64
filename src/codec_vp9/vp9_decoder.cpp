/*
 * Adapts a VP9 track to the VideoDecoder interface around a vp9::Vp9Package. send_packet first
 * reads every frame header in a packet. It refuses unsupported content and inter frames before a
 * key frame, and it takes the last colour description it finds. Only then does decode hand the
 * whole packet to the package and queue the pictures it returns. Any package failure goes through
 * restart, which drops the package and clears started_, while the colour state lives on across
 * restart and reset.
 */
#include "codec_vp9/vp9_decoder.hpp"

#include "codec_vp9/vp9_header.hpp"
#include "codec_vp9/vp9_package_impl.hpp"
#include "core/picture/frame_geometry.hpp"

namespace slx {

namespace {

// Only headers that carry a size are size-checked. The product is widened because each side
// reaches 65536, and 65536 x 65536 is 2^32, which would wrap a 32-bit product to 0.
MediaResult<void> check_supported(const Vp9FrameHeader& h) {
    if (h.unsupported) return fail_unsupported("VP9 profiles 1 and 3 (4:2:2, 4:4:0, 4:4:4) and 12-bit");
    if (h.size_present && uint64_t{h.width} * h.height > max_picture_pixels)
        return fail_unsupported("VP9 picture of " + std::to_string(h.width) + "x" + std::to_string(h.height));
    return {};
}

MediaResult<std::unique_ptr<vp9::Vp9Package>> fresh_state() {
    auto state = vp9::Vp9Package::open();
    if (!state) return std::unexpected(vp9::map_package_error(state.error()));
    return std::move(*state);
}

}  // namespace

MediaResult<std::unique_ptr<VideoDecoder>> Vp9Decoder::create(const TrackInfo& track) {
    if (track.kind != TrackKind::Video || track.codec != "vp9")
        return fail_unsupported("not a VP9 stream: " + track.codec);
    auto state = fresh_state();
    if (!state) return std::unexpected(state.error());
    return std::unique_ptr<VideoDecoder>(new Vp9Decoder(std::move(*state)));
}

Vp9Decoder::Vp9Decoder(std::unique_ptr<vp9::Vp9Package> decoder) : decoder_(std::move(decoder)) {}
Vp9Decoder::~Vp9Decoder() = default;

void Vp9Decoder::restart() {
    // A state that cannot be made now is made again by the next packet.
    auto state = fresh_state();
    decoder_ = state ? std::move(*state) : nullptr;
    started_ = false;
}

MediaResult<void> Vp9Decoder::send_packet(const Packet& packet) {
    // Never empty, because a packet without a usable index comes back whole. So front() exists,
    // and an empty packet fails in peek_header with end of data.
    const auto frames = vp9::split_superframe(packet.data);
    auto first = vp9::peek_header(frames.front());
    if (!first) return std::unexpected(first.error());
    if (auto ok = check_supported(*first); !ok) return ok;
    if (!((first->key_frame && !first->show_existing) || started_))
        return fail_invalid("VP9 inter frame before a key frame");
    // All frames are checked before anything is decoded, so one refused frame refuses the whole
    // packet and leaves the package and started_ untouched.
    for (size_t i = 1; i < frames.size(); ++i) {
        auto h = vp9::peek_header(frames[i]);
        if (!h) return std::unexpected(h.error());
        if (auto ok = check_supported(*h); !ok) return ok;
    }
    // Headers that fail to read or carry no description (color_range 2) are skipped, and the last
    // describing frame wins. Any code other than 1, 2, 3 and 5 leaves matrix_ as it was and lets
    // the picture size decide.
    for (const auto frame : frames) {
        auto h = vp9::peek_header(frame);
        if (!h || h->color_range == 2) continue;
        full_range_ = h->color_range == 1;
        switch (h->color_space) {
            case 1:
            case 3: matrix_ = ColorMatrix::Bt601, size_rule_ = false; break;
            case 2: matrix_ = ColorMatrix::Bt709, size_rule_ = false; break;
            case 5: matrix_ = ColorMatrix::Bt2020, size_rule_ = false; break;
            default: size_rule_ = true; break;
        }
    }
    started_ = true;
    return decode(packet, frames.size());
}

MediaResult<void> Vp9Decoder::decode(const Packet& packet, size_t frame_count) {
    if (!decoder_) {
        auto state = fresh_state();
        if (!state) {
            started_ = false;
            return std::unexpected(state.error());
        }
        decoder_ = std::move(*state);
    }
    if (auto r = decoder_->decode(packet.data, packet.pts); !r) {
        restart();
        return std::unexpected(vp9::map_package_error(r.error()));
    }
    // One picture is asked for per frame in the packet. Eof or Again means that frame gave none,
    // as a hidden frame in a superframe does, so the loop moves on instead of failing.
    for (size_t turn = 0; turn < frame_count; ++turn) {
        auto decoded = decoder_->next_frame();
        if (!decoded) {
            const auto kind = decoded.error().kind;
            if (kind == vp9::PackageError::Kind::Eof || kind == vp9::PackageError::Kind::Again) continue;
            restart();
            return std::unexpected(vp9::map_package_error(decoded.error()));
        }
        // Rejections after decoding restart the package too, but frames this call already queued
        // stay in queue_.
        if (!decoded->subsampled_x || !decoded->subsampled_y || decoded->plane_count != 3) {
            restart();
            return fail_unsupported("VP9 chroma layout other than 4:2:0");
        }
        if (decoded->bit_depth != 8 && decoded->bit_depth != 10) {
            const auto depth = decoded->bit_depth;
            restart();
            return fail_unsupported("VP9 bit depth " + std::to_string(depth));
        }
        VideoFrame f;
        f.format = decoded->bit_depth == 8 ? PixelFormat::Yuv420p8 : PixelFormat::Yuv420p10;
        f.width = decoded->width;
        f.height = decoded->height;
        f.matrix = size_rule_ ? default_matrix(f.width, f.height) : matrix_;
        f.full_range = full_range_;
        for (size_t p = 0; p < 3; ++p) f.planes[p] = std::move(decoded->planes[p]);
        f.strides = decoded->strides;
        f.pts = decoded->pts.value_or(packet.pts);
        queue_.push(std::move(f));
    }
    return {};
}

std::optional<VideoFrame> Vp9Decoder::receive_frame() { return queue_.pop(); }

// matrix_, size_rule_ and full_range_ are kept, so frames after a reset reuse the last described
// colours until a new description arrives.
void Vp9Decoder::reset() {
    queue_.clear();
    restart();
}

MediaResult<void> Vp9Decoder::drain() { return {}; }

size_t Vp9Decoder::queued() const { return 0; }

}  // namespace slx
