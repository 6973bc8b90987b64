#pragma once

#include <memory>

#include "core/decoder/output_queue.hpp"
#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

struct Dav1dContext;
struct Dav1dPicture;

namespace slx {

// AV1 through dav1d. Pictures are copied into packed planes; monochrome
// streams get neutral chroma planes.
class Av1Decoder final : public VideoDecoder {
public:
    // Threads from the installed pool's worker count (1 to 8; 1 without a pool).
    static MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track);
    // One decoder thread: for decoding on the caller's thread.
    static MediaResult<std::unique_ptr<VideoDecoder>> create_single(const TrackInfo& track);
    ~Av1Decoder() override;

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override;

    // The decoder's thread count for a pool of the given worker count (0: no pool).
    static int thread_count(size_t pool_workers);

private:
    explicit Av1Decoder(Dav1dContext* context) : context_(context) {}
    static MediaResult<std::unique_ptr<VideoDecoder>> create_with(const TrackInfo& track, int threads);
    static MediaResult<Dav1dContext*> open_context(int threads);
    MediaResult<void> fetch_picture();

    FrameQueue queue_;
    Dav1dContext* context_;
};

namespace av1 {

// Copies `rows` rows of `row_samples` samples of plane `plane` of the picture
// into a packed vector.
MediaResult<std::vector<uint8_t>> copy_plane(const Dav1dPicture& picture, int plane, size_t bytes_per_sample,
                                             size_t row_samples, size_t rows);

// The frame for a decoded picture: packed planes, neutral chroma for
// monochrome, pixel format, colour matrix and range.
MediaResult<VideoFrame> picture_to_frame(const Dav1dPicture& picture);

}  // namespace av1
}  // namespace slx
