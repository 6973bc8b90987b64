/*
 * Answers the host's two questions for a track. probe says whether VA-API can decode it, giving a
 * reason when it can't, and create makes the decoder. Both reach the display through the same
 * DisplayCache, so the first HEVC request loads libva and opens a node, and later requests reuse
 * that display or that failure.
 */
#include "vaapi/factory.hpp"

#include "vaapi/decoder.hpp"

namespace slx::vaapi {

std::optional<std::string> VaapiFactory::probe(const TrackInfo& track) {
    // Other codecs are refused before the cache is touched, so they never start or settle the one
    // loading attempt.
    if (track.codec != "hevc") return "VA-API is only used for HEVC here, not " + track.codec;
    auto display = VaDisplay::open(cache_, paths_);
    if (!display) return display.error();
    // Records of 12 bytes or fewer are refused. The profile is in the low five bits of byte 1, so
    // 0x61 & 0x1f = 1 is read as Main.
    if (track.extradata.size() <= 12) return "the HEVC stream has no usable configuration";
    switch (track.extradata[1] & 0x1f) {
        case 1:
            if ((*display)->has_main()) return std::nullopt;
            return "this GPU's VA-API driver has no HEVC Main decoder";
        case 2:
            if ((*display)->has_main10()) return std::nullopt;
            return "this GPU's VA-API driver has no HEVC Main 10 decoder";
        default: return "this HEVC profile isn't supported";
    }
}

MediaResult<std::unique_ptr<VideoDecoder>> VaapiFactory::create(const TrackInfo& track) {
    auto display = VaDisplay::open(cache_, paths_);
    // A cached loading failure is wrapped as an unsupported codec and not retried.
    if (!display) return fail_unsupported("video codec `hevc` [VA-API: " + display.error() + "]");
    return VaapiHevcDecoder::create(std::move(*display), track);
}

}  // namespace slx::vaapi
