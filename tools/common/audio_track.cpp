/*
 * Opens a media file through the host source and a demuxer, then decodes its first audio track by
 * pulling packets until the demuxer runs dry. Only that track's packets reach a decoder built for
 * it, and after each packet every chunk it gave is drained into the caller's callback. Any error
 * from the source, demuxer or decoder ends decoding and comes back as text.
 */
#include "audio_track.hpp"

#include "codec_audio/chain.hpp"
#include "host/file_source.hpp"

namespace slx::tools {

std::expected<Demuxer, std::string> open_demuxer(const std::string& path) {
    auto source = host::open_media(MediaPath{path});
    if (!source) return std::unexpected(source.error());
    auto demuxer = Demuxer::open(std::move(*source), false);
    if (!demuxer) return std::unexpected(demuxer.error().to_string());
    return std::move(*demuxer);
}

std::expected<TrackInfo, std::string> decode_first_audio_track(const std::string& path,
                                                               const std::function<void(const AudioChunk&)>& use) {
    auto demuxer = open_demuxer(path);
    if (!demuxer) return std::unexpected(demuxer.error());
    // Points into the demuxer's own track list, so it is read only while the demuxer lives and
    // copied out when the track is returned.
    const TrackInfo* track = nullptr;
    for (const auto& t : demuxer->tracks()) {
        if (t.kind == TrackKind::Audio) {
            track = &t;
            break;
        }
    }
    if (!track) return std::unexpected("no audio track");
    auto decoder = chain::new_audio_decoder(*track);
    if (!decoder) return std::unexpected(decoder.error().to_string());
    // Every packet of the track, then every chunk it gave; the first error ends it all.
    const auto step = [&]() -> MediaResult<bool> {
        auto packet = demuxer->read_packet();
        if (!packet) return std::unexpected(packet.error());
        // An empty packet means the stream is over; false ends the outer loop with the track.
        if (!*packet) return false;
        // Packets of any other track are skipped, and true keeps the reading going.
        if ((*packet)->track_id != track->id) return true;
        if (auto decoded = (*decoder)->decode(**packet); !decoded) return std::unexpected(decoded.error());
        // Drains the decoder until it has no chunk left for this packet.
        for (;;) {
            auto chunk = (*decoder)->next_chunk();
            if (!chunk) return std::unexpected(chunk.error());
            if (!*chunk) return true;
            use(**chunk);
        }
    };
    for (;;) {
        const auto more = step();
        if (!more) return std::unexpected(more.error().to_string());
        if (!*more) return *track;
    }
}

}  // namespace slx::tools
