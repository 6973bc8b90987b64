/*
 * Decodes AV1 through dav1d into VideoFrames with packed planes. send_packet copies a packet into
 * a dav1d buffer, then alternates sending with fetch_picture. fetch_picture takes every picture
 * that is ready, converts it with av1::picture_to_frame and pushes it onto queue_. receive_frame
 * pops from that queue, drain fetches again, and reset clears the queue and flushes dav1d. The
 * create functions check the track, choose a thread count and open the context.
 */
#include "codec_av1/av1_decoder.hpp"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/picture/band_runner.hpp"
#include "core/picture/frame_geometry.hpp"
#include "core/picture/plane_copy.hpp"

namespace slx {

namespace {

// dav1d's "try again" code: no picture is ready yet, or the data cannot be taken until pictures
// are fetched.
constexpr int try_again = DAV1D_ERR(EAGAIN);
// Rounds of send and fetch in a row that neither consume data nor give a
// picture before a packet is given up on.
constexpr int max_idle_rounds = 64;

// Releases the data buffer on every way out of a send.
struct DataGuard {
    Dav1dData data{};
    ~DataGuard() {
        // Unrefs only while the buffer still holds a reference.
        if (data.ref) dav1d_data_unref(&data);
    }
};

struct PictureGuard {
    Dav1dPicture picture{};
    // The reference is dropped as each loop round ends, after picture_to_frame has copied the
    // planes out.
    ~PictureGuard() { dav1d_picture_unref(&picture); }
};

ColorMatrix matrix_for(const Dav1dSequenceHeader& seq, uint32_t width, uint32_t height) {
    switch (seq.mtrx) {
        case DAV1D_MC_BT709: return ColorMatrix::Bt709;
        case DAV1D_MC_BT470BG:
        case DAV1D_MC_BT601: return ColorMatrix::Bt601;
        case DAV1D_MC_BT2020_NCL:
        case DAV1D_MC_BT2020_CL: return ColorMatrix::Bt2020;
        // Other or unspecified matrices fall back to a choice by size: the tests expect Bt709 for
        // 1920x1080 and Bt601 for 640x480.
        default: return default_matrix(width, height);
    }
}

std::vector<uint8_t> neutral_plane(size_t samples, size_t bytes_per_sample) {
    // Mid-grey chroma is 128 at 8 bits. At 10 bits it is 512, stored as the bytes 0x00 0x02.
    if (bytes_per_sample == 1) return std::vector<uint8_t>(samples, 128);
    std::vector<uint8_t> plane(samples * 2);
    for (size_t i = 0; i < samples; ++i) plane[2 * i] = 0x00, plane[2 * i + 1] = 0x02;  // 512, little-endian
    return plane;
}

}  // namespace

namespace av1 {

MediaResult<std::vector<uint8_t>> copy_plane(const Dav1dPicture& picture, int plane, size_t bytes_per_sample,
                                             size_t row_samples, size_t rows) {
    const auto* src = static_cast<const uint8_t*>(picture.data[plane]);
    if (src == nullptr) return fail_invalid("AV1 picture without data");
    // Luma uses stride[0] and both chroma planes share stride[1]. pack_rows keeps row_samples *
    // bytes_per_sample bytes per row and drops the stride padding.
    return pack_rows(src, picture.stride[plane == 0 ? 0 : 1], row_samples * bytes_per_sample, rows);
}

MediaResult<VideoFrame> picture_to_frame(const Dav1dPicture& picture) {
    VideoFrame f;
    size_t bytes = 1;
    if (picture.p.bpc == 8) {
        f.format = PixelFormat::Yuv420p8;
    } else if (picture.p.bpc == 10) {
        f.format = PixelFormat::Yuv420p10;
        bytes = 2;
    } else {
        return fail_unsupported("AV1 bit depth " + std::to_string(picture.p.bpc));
    }
    // Only 4:2:0 and monochrome (I400) get past this point.
    if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I422 || picture.p.layout == DAV1D_PIXEL_LAYOUT_I444)
        return fail_unsupported("AV1 4:2:2 / 4:4:4");
    if (picture.p.w <= 0 || picture.p.h <= 0) return fail_invalid("AV1 picture without data");
    f.width = static_cast<uint32_t>(picture.p.w);
    f.height = static_cast<uint32_t>(picture.p.h);
    // Chroma sizes round up: a 101x51 picture has 51x26 chroma planes.
    const size_t w = f.width, h = f.height, cw = (w + 1) / 2, ch = (h + 1) / 2;

    auto luma = copy_plane(picture, 0, bytes, w, h);
    if (!luma) return std::unexpected(luma.error());
    f.planes[0] = std::move(*luma);
    f.strides[0] = w * bytes;
    if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I400) {
        f.planes[1] = neutral_plane(cw * ch, bytes);
        // Monochrome pictures get the same neutral plane for both U and V, so their frames read as
        // 4:2:0.
        f.planes[2] = f.planes[1];
    } else {
        for (int p = 1; p <= 2; ++p) {
            auto chroma = copy_plane(picture, p, bytes, cw, ch);
            if (!chroma) return std::unexpected(chroma.error());
            f.planes[p] = std::move(*chroma);
        }
    }
    f.strides[1] = f.strides[2] = cw * bytes;

    if (picture.seq_hdr) {
        f.full_range = picture.seq_hdr->color_range != 0;
        f.matrix = matrix_for(*picture.seq_hdr, f.width, f.height);
    } else {
        // Without a sequence header, the frame is limited range Bt709.
        f.full_range = false;
        f.matrix = ColorMatrix::Bt709;
    }
    // This is the pts that send_packet stored in the data's timestamp.
    f.pts = picture.m.timestamp;
    return f;
}

}  // namespace av1

int Av1Decoder::thread_count(size_t pool_workers) {
    if (pool_workers == 0) return 1;
    // 0 workers give 1 thread and 12 give 8.
    return static_cast<int>(std::clamp<size_t>(pool_workers, 1, 8));
}

MediaResult<std::unique_ptr<VideoDecoder>> Av1Decoder::create(const TrackInfo& track) {
    return create_with(track, thread_count(par::workers()));
}

MediaResult<std::unique_ptr<VideoDecoder>> Av1Decoder::create_single(const TrackInfo& track) {
    return create_with(track, 1);
}

MediaResult<std::unique_ptr<VideoDecoder>> Av1Decoder::create_with(const TrackInfo& track, int threads) {
    if (track.kind != TrackKind::Video || track.codec != "av1")
        return fail_unsupported("not an AV1 stream: " + track.codec);
    auto context = open_context(threads);
    if (!context) return std::unexpected(context.error());
    return std::unique_ptr<VideoDecoder>(new Av1Decoder(*context));
}

MediaResult<Dav1dContext*> Av1Decoder::open_context(int threads) {
    Dav1dSettings s;
    dav1d_default_settings(&s);
    s.n_threads = threads;
    // With one thread, a frame delay of 1 makes each picture ready right after its data. A value
    // of 0 leaves the delay to dav1d.
    s.max_frame_delay = threads < 2 ? 1 : 0;
    // dav1d refuses frames larger than max_picture_pixels.
    s.frame_size_limit = max_picture_pixels;
    Dav1dContext* context = nullptr;
    const int r = dav1d_open(&context, &s);
    if (r < 0 || context == nullptr)
        return fail_invalid("dav1d: opening the decoder failed (" + std::to_string(r) + ")");
    return context;
}

Av1Decoder::~Av1Decoder() {
    dav1d_close(&context_);
    queue_.clear();
}

MediaResult<void> Av1Decoder::fetch_picture() {
    for (;;) {
        PictureGuard got;
        const int r = dav1d_get_picture(context_, &got.picture);
        // No picture is ready: the normal way out of the loop.
        if (r == try_again) return {};
        if (r < 0) return fail_invalid("dav1d: getting a picture failed (" + std::to_string(r) + ")");
        auto frame = av1::picture_to_frame(got.picture);
        if (!frame) return std::unexpected(frame.error());
        queue_.push(std::move(*frame));
    }
}

MediaResult<void> Av1Decoder::send_packet(const Packet& packet) {
    // An empty packet sends nothing; drain only fetches pictures that are already ready.
    if (packet.data.empty()) return {};
    DataGuard buffer;
    uint8_t* dst = dav1d_data_create(&buffer.data, packet.data.size());
    if (dst == nullptr) return fail_invalid("dav1d: allocating the packet failed");
    std::memcpy(dst, packet.data.data(), packet.data.size());
    buffer.data.m.timestamp = packet.pts;

    int idle_rounds = 0;
    for (;;) {
        const size_t size_before = buffer.data.sz;
        const size_t frames_before = queue_.size();
        // dav1d may take all, some or none of the bytes. On try_again it wants pictures taken out
        // first, so fetch_picture follows every send.
        const int r = dav1d_send_data(context_, &buffer.data);
        if (r != 0 && r != try_again) return fail_invalid("dav1d: sending data failed (" + std::to_string(r) + ")");
        if (auto fetched = fetch_picture(); !fetched) return fetched;
        // The packet is done once dav1d has taken every byte.
        if (buffer.data.sz == 0) return {};
        // A round counts as progress when bytes were taken or a frame was queued. 64 idle rounds
        // in a row end the packet with an error, so it cannot loop forever.
        const bool progress = buffer.data.sz != size_before || queue_.size() != frames_before;
        idle_rounds = progress ? 0 : idle_rounds + 1;
        if (idle_rounds == max_idle_rounds) return fail_invalid("dav1d: the decoder takes no more data");
    }
}

std::optional<VideoFrame> Av1Decoder::receive_frame() { return queue_.pop(); }

void Av1Decoder::reset() {
    queue_.clear();
    // The queue is cleared before the flush so that no frame from before the reset is handed out.
    dav1d_flush(context_);
}

MediaResult<void> Av1Decoder::drain() { return fetch_picture(); }

size_t Av1Decoder::queued() const { return 0; }

}  // namespace slx
