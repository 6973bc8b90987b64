#include "core/decoder/avcc_check.hpp"

#include <algorithm>
#include <array>

#include "core/byte_cursor.hpp"

namespace slx::decoder {
namespace {

// Profiles whose avcC record may carry the chroma format and bit depths.
constexpr std::array<uint8_t, 5> high_profiles = {100, 110, 122, 144, 244};

// Skips count parameter sets, each a 16-bit length and its bytes.
MediaResult<void> skip_parameter_sets(ByteCursor& cursor, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const auto len = cursor.read_u16();
        if (!len) return std::unexpected(len.error());
        if (auto ok = cursor.skip(*len); !ok) return ok;
    }
    return {};
}

// The luma bit-depth byte of the High-profile extension, if the record has one.
std::optional<uint8_t> luma_depth_byte(const std::vector<uint8_t>& avcc) {
    ByteCursor cursor(avcc);
    if (!cursor.skip(5)) return std::nullopt;
    const auto sps_count = cursor.read_u8();
    if (!sps_count || !skip_parameter_sets(cursor, *sps_count & 0x1F)) return std::nullopt;
    const auto pps_count = cursor.read_u8();
    if (!pps_count || !skip_parameter_sets(cursor, *pps_count)) return std::nullopt;
    if (cursor.remaining() < 2 || !cursor.skip(1)) return std::nullopt;
    const auto depth = cursor.read_u8();
    return depth ? std::optional(*depth) : std::nullopt;
}

}  // namespace

MediaResult<void> check_avcc_bit_depth(const TrackInfo& track) {
    const auto& avcc = track.extradata;
    if (track.codec != "h264" || avcc.size() < 7) return {};
    if (std::find(high_profiles.begin(), high_profiles.end(), avcc[1]) == high_profiles.end()) return {};
    const auto depth = luma_depth_byte(avcc);
    if (depth && (*depth & 7) != 0) return fail_unsupported("bit depth above 8 or lossless coding");
    return {};
}

}  // namespace slx::decoder
