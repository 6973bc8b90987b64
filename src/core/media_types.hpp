#pragma once

// The plain value records that containers, decoders and the player share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plane_bytes.hpp"
#include "core/time.hpp"

namespace slx {

enum class TrackKind : uint8_t { Video = 0, Audio = 1, Subtitle = 2 };

struct VideoSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const VideoSize&) const = default;
};

struct AudioParams {
    // The highest rate a real stream has; a damaged header can declare any.
    static constexpr uint32_t max_rate = 768'000;

    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    bool operator==(const AudioParams&) const = default;
};

// One stream of a container.
struct TrackInfo {
    std::optional<int64_t> duration;  // microseconds
    std::string codec;                // short lower-case name: "h264", "aac", "subrip" ...
    std::vector<uint8_t> extradata;   // avcC, hvcC, AudioSpecificConfig, OpusHead, STREAMINFO ...
    std::optional<std::string> language;
    TimeBase time_base;
    std::optional<VideoSize> video;
    std::optional<AudioParams> audio;
    uint32_t id = 0;
    TrackKind kind = TrackKind::Audio;

    // The single track of an audio-only file, timed in microseconds.
    static TrackInfo new_audio(std::string codec, std::vector<uint8_t> extradata, uint32_t sample_rate,
                               uint16_t channels, std::optional<int64_t> duration);
};

// One compressed access unit. Times are microseconds.
struct Packet {
    std::vector<uint8_t> data;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;  // 0 or less: unknown
    int64_t trim_end = 0;  // decoded audio at the end that lies past the end of the stream
    uint32_t track_id = 0;
    bool key_frame = false;
};

enum class PixelFormat : uint8_t { Yuv420p8 = 0, Yuv420p10 = 1, Rgba8 = 2 };
std::string_view to_string(PixelFormat format);

enum class ColorMatrix : uint8_t { Bt601 = 0, Bt709 = 1, Bt2020 = 2 };

// The transfer curve of a frame's samples, as far as the screen needs to know.
enum class TransferCurve : uint8_t { Other = 0, Pq = 1, Hlg = 2 };

// From a stream's transfer_characteristics code (ITU-T H.273).
inline TransferCurve transfer_curve(uint8_t transfer_characteristics) {
    switch (transfer_characteristics) {
        case 16: return TransferCurve::Pq;
        case 18: return TransferCurve::Hlg;
        default: return TransferCurve::Other;
    }
}

// One decoded picture. For the 4:2:0 formats the chroma planes hold
// ceil(height/2) rows of ceil(width/2) samples; strides count bytes.
struct VideoFrame {
    std::array<PlaneBytes, 3> planes;
    std::array<size_t, 3> strides{};
    int64_t pts = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool full_range = false;
    PixelFormat format = PixelFormat::Yuv420p8;
    ColorMatrix matrix = ColorMatrix::Bt601;
    // Not part of the planes: it only tells the conversion for the screen
    // to tone-map a PQ or HLG picture.
    TransferCurve transfer = TransferCurve::Other;
};

// The matrix decoders assume when the stream does not name a usable one.
inline ColorMatrix default_matrix(uint32_t width, uint32_t height) {
    return (width >= 1280 || height >= 720) ? ColorMatrix::Bt709 : ColorMatrix::Bt601;
}

// One block of decoded sound: interleaved samples, nominally -1..1.
struct AudioChunk {
    std::vector<float> samples;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    int64_t pts = 0;

    size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

}  // namespace slx
