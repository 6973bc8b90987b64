/*
 * Copies a decoded surface into a cropped planar frame: the surface is synced, fetched into the
 * context's reusable image, mapped, bounds-checked and split into three planes, 8-bit from NV12 or
 * 10-bit from P010. The crop window comes from the picture's output format, while the GPU fetch
 * covers the whole coded size. After a successful map the buffer is unmapped on both the fitting
 * and the failing path, and read_back turns every failure into one message. Frames whose signal
 * calls for tone mapping are converted before they are returned.
 */
#include "vaapi/read_back.hpp"

#include <cstring>

#include "core/picture/hdr.hpp"
#include "vaapi/status.hpp"

namespace slx::vaapi {

namespace {

// The window inside the image: luma and chroma sizes, offsets in luma samples.
struct Window {
    size_t width = 0;   // even
    size_t height = 0;  // even
    size_t chroma_width = 0;
    size_t chroma_height = 0;
    size_t left = 0;
    size_t top = 0;
};

// Luma sizes drop an odd last sample while chroma sizes halve the original: a width of 1279 gives
// 1278 luma and 639 chroma columns.
Window window_of(const hevc::OutputFormat& format) {
    return {format.width & ~size_t{1},
            format.height & ~size_t{1},
            format.width / 2,
            format.height / 2,
            format.left,
            format.top};
}

// Whether every row the copy reads lies inside the mapped image; the
// products are taken in size_t so a large pitch cannot wrap.
bool image_holds(const VAImage& image, const Window& w, size_t sample_bytes) {
    const size_t size = image.data_size;
    const size_t pitch_y = image.pitches[0];
    const size_t pitch_c = image.pitches[1];
    // For 8 bits, 30 rows at top 2 with pitch 128 need 32 × 128 bytes plus the luma offset within
    // data_size, and each luma row needs at least width plus left bytes.
    return (w.height + w.top) * pitch_y + image.offsets[0] <= size &&
           (w.chroma_height + w.top / 2) * pitch_c + image.offsets[1] <= size &&
           pitch_y >= (w.width + w.left) * sample_bytes && pitch_c >= (w.chroma_width + w.left / 2) * 2 * sample_bytes;
}

// Reads a 16-bit little-endian value whatever the host byte order.
uint16_t word_at(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

void put_word(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The chroma plane holds Cb and Cr interleaved in two-byte pairs, which are split into separate
// planes packed with stride equal to their width.
void copy_nv12(const uint8_t* mapped, const VAImage& image, const Window& w, VideoFrame& frame) {
    std::vector<uint8_t>& luma = frame.planes[0].bytes();
    std::vector<uint8_t>& cb = frame.planes[1].bytes();
    std::vector<uint8_t>& cr = frame.planes[2].bytes();
    luma.resize(w.width * w.height);
    for (size_t r = 0; r < w.height; ++r)
        std::memcpy(&luma[r * w.width], mapped + image.offsets[0] + (w.top + r) * image.pitches[0] + w.left, w.width);
    cb.resize(w.chroma_width * w.chroma_height);
    cr.resize(w.chroma_width * w.chroma_height);
    for (size_t r = 0; r < w.chroma_height; ++r) {
        // left & ~1 is the byte offset of chroma pair left/2, since each pair takes two bytes.
        const uint8_t* row = mapped + image.offsets[1] + (w.top / 2 + r) * image.pitches[1] + (w.left & ~size_t{1});
        for (size_t i = 0; i < w.chroma_width; ++i) {
            cb[r * w.chroma_width + i] = row[2 * i];
            cr[r * w.chroma_width + i] = row[2 * i + 1];
        }
    }
    frame.strides = {w.width, w.chroma_width, w.chroma_width};
    frame.format = PixelFormat::Yuv420p8;
}

// P010 keeps each 10-bit sample in the top of a 16-bit word; shifting right by 6 moves it to the
// low bits, so a stored 0x8000 becomes 512.
void copy_p010(const uint8_t* mapped, const VAImage& image, const Window& w, VideoFrame& frame) {
    std::vector<uint8_t>& luma = frame.planes[0].bytes();
    std::vector<uint8_t>& cb = frame.planes[1].bytes();
    std::vector<uint8_t>& cr = frame.planes[2].bytes();
    luma.resize(w.width * w.height * 2);
    for (size_t r = 0; r < w.height; ++r) {
        const uint8_t* row = mapped + image.offsets[0] + (w.top + r) * image.pitches[0] + 2 * w.left;
        for (size_t x = 0; x < w.width; ++x) put_word(&luma[2 * (r * w.width + x)], word_at(row + 2 * x) >> 6);
    }
    cb.resize(w.chroma_width * w.chroma_height * 2);
    cr.resize(w.chroma_width * w.chroma_height * 2);
    for (size_t r = 0; r < w.chroma_height; ++r) {
        // A chroma pair takes four bytes here, so column left/2 starts at byte 4 × (left/2).
        const uint8_t* row = mapped + image.offsets[1] + (w.top / 2 + r) * image.pitches[1] + 4 * (w.left / 2);
        for (size_t i = 0; i < w.chroma_width; ++i) {
            put_word(&cb[2 * (r * w.chroma_width + i)], word_at(row + 4 * i) >> 6);
            put_word(&cr[2 * (r * w.chroma_width + i)], word_at(row + 4 * i + 2) >> 6);
        }
    }
    frame.strides = {2 * w.width, 2 * w.chroma_width, 2 * w.chroma_width};
    frame.format = PixelFormat::Yuv420p10;
}

// The copy itself; the mapped image is given back whatever happens.
MediaResult<VideoFrame> copy_image(const VaDisplay& display, const VAImage& image, const Window& window, bool ten_bit) {
    const VaEntryPoints& va = display.va();
    void* mapped = nullptr;
    // A failed map returns before anything is mapped, so there is nothing to unmap.
    HEVC_CHECK(check_status(va, "vaMapBuffer", va.vaMapBuffer(display.handle(), image.buf, &mapped)));
    VideoFrame frame;
    const bool fits = image_holds(image, window, ten_bit ? 2 : 1);
    // When the rows do not fit, nothing is copied and the error is returned only after the unmap.
    if (fits) {
        if (ten_bit) copy_p010(static_cast<const uint8_t*>(mapped), image, window, frame);
        else copy_nv12(static_cast<const uint8_t*>(mapped), image, window, frame);
    }
    va.vaUnmapBuffer(display.handle(), image.buf);
    if (!fits) return fail_invalid("the image is smaller than the picture");
    return frame;
}

MediaResult<VideoFrame> read_surface(VaDecoderState& state, const SurfaceLease& lease,
                                     const hevc::OutputFormat& format) {
    if (!state.has_context()) return fail_invalid("no context");
    const VaDisplay& display = state.display();
    const VaEntryPoints& va = display.va();
    // Waits for decoding into the surface to finish before it is read.
    HEVC_CHECK(check_status(va, "vaSyncSurface", va.vaSyncSurface(display.handle(), lease.surface())));
    const bool ten_bit = format.bit_depth == 10;
    HEVC_TRY(image, state.read_back_image(ten_bit ? VA_FOURCC_P010 : VA_FOURCC_NV12));
    // The whole coded size is fetched; cropping happens during the copy.
    HEVC_CHECK(check_status(
        va, "vaGetImage",
        va.vaGetImage(display.handle(), lease.surface(), 0, 0, state.width(), state.height(), image.image_id)));
    const Window window = window_of(format);
    HEVC_TRY(frame, copy_image(display, image, window, ten_bit));
    frame.width = static_cast<uint32_t>(window.width);
    frame.height = static_cast<uint32_t>(window.height);
    frame.full_range = format.video_signal.video_full_range_flag;
    frame.matrix = hevc::hevc_pic::matrix_of(format.video_signal.matrix_coeffs);
    frame.transfer = transfer_curve(format.video_signal.transfer_characteristics);
    // PQ and HLG pictures leave the GPU path tone-mapped, as the screen's
    // conversion shows them on the software path.
    if (!hdr::wants_tone_map(frame)) return frame;
    return hdr::tone_map_frame(frame);
}

}  // namespace

// Every inner error, VA-API text included, is replaced by one fixed message.
MediaResult<VideoFrame> read_back(VaDecoderState& state, const SurfaceLease& lease, const hevc::OutputFormat& format) {
    auto frame = read_surface(state, lease, format);
    if (!frame) return fail_invalid("reading a decoded picture back from the GPU failed");
    return frame;
}

}  // namespace slx::vaapi
