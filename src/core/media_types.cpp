/*
 * Builds the single audio track record and names the pixel formats.
 */
#include "core/media_types.hpp"

namespace slx {

TrackInfo TrackInfo::new_audio(std::string codec, std::vector<uint8_t> extradata, uint32_t sample_rate,
                               uint16_t channels, std::optional<int64_t> duration) {
    TrackInfo t;
    t.duration = duration;
    t.codec = std::move(codec);
    t.extradata = std::move(extradata);
    // Durations and packet times of such a track are in microseconds, so the time base is
    // 1/1000000.
    t.time_base = TimeBase{1, 1'000'000};
    t.audio = AudioParams{sample_rate, channels};
    t.id = 1;
    t.kind = TrackKind::Audio;
    return t;
}

std::string_view to_string(PixelFormat format) {
    switch (format) {
        case PixelFormat::Yuv420p8: return "Yuv420p8";
        case PixelFormat::Yuv420p10: return "Yuv420p10";
        case PixelFormat::Rgba8: return "Rgba8";
    }
    // Reached only for a value outside the three named formats.
    return "?";
}

}  // namespace slx
