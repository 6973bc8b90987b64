/*
 * Adapts the shared tools helper to this tool: its error text goes through fail, with the
 * slx-probe prefix, and the answer becomes an empty optional.
 */
#include "../common/audio_track.hpp"
#include "commands.hpp"

namespace slx::probe {

std::optional<TrackInfo> decode_first_audio_track(const std::string& path,
                                                  const std::function<void(const AudioChunk&)>& use) {
    auto track = tools::decode_first_audio_track(path, use);
    if (!track) {
        fail(track.error());
        return std::nullopt;
    }
    return std::move(*track);
}

}  // namespace slx::probe
