#include "codec_audio/chain.hpp"
#include "commands.hpp"

namespace slx::probe {

std::optional<TrackInfo> decode_first_audio_track(const std::string& path,
                                                  const std::function<void(const AudioChunk&)>& use) {
    auto demuxer = open_media(path);
    if (!demuxer) return std::nullopt;
    const TrackInfo* track = first_track(*demuxer, TrackKind::Audio);
    if (!track) {
        fail("no audio track");
        return std::nullopt;
    }
    auto decoder = chain::new_audio_decoder(*track);
    if (!decoder) {
        fail(decoder.error().to_string());
        return std::nullopt;
    }
    // Every packet of the track, then every chunk it gave; the first error ends it all.
    const auto step = [&]() -> MediaResult<bool> {
        auto packet = demuxer->read_packet();
        if (!packet) return std::unexpected(packet.error());
        if (!*packet) return false;
        if ((*packet)->track_id != track->id) return true;
        if (auto decoded = (*decoder)->decode(**packet); !decoded) return std::unexpected(decoded.error());
        for (;;) {
            auto chunk = (*decoder)->next_chunk();
            if (!chunk) return std::unexpected(chunk.error());
            if (!*chunk) return true;
            use(**chunk);
        }
    };
    for (;;) {
        const auto more = step();
        if (!more) {
            fail(more.error().to_string());
            return std::nullopt;
        }
        if (!*more) return *track;
    }
}

}  // namespace slx::probe
