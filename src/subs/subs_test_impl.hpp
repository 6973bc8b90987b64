/*
 * Helpers for subtitle tests that build cues and tracks directly and reduce a cue list to its
 * texts for comparison.
 */
#pragma once

// Small builders the subtitle tests share.

#include <string>
#include <vector>

#include "subs/cue.hpp"
#include "subs/track.hpp"

namespace slx::test {

inline Cue text_cue(std::string text, int64_t start, int64_t end) {
    return Cue{std::move(text), std::nullopt, start, end, nullptr};
}

// Gives the cue an ASS layout of one line holding a single run with the whole text, so tests can
// set its layer.
inline Cue layered_cue(std::string text, int64_t start, int64_t end, int32_t layer) {
    AssLayout layout;
    layout.lines = {{StyledRun{text}}};
    layout.layer = layer;
    return Cue{std::move(text), layout, start, end, nullptr};
}

// The decoder state is taken by value and moved in; the default leaves it std::monostate.
inline SubtitleTrack track_of(SubtitleCodec codec, decltype(SubtitleTrack::decoder_state) state = {}) {
    SubtitleTrack track;
    track.codec = codec;
    track.decoder_state = std::move(state);
    return track;
}

inline std::vector<std::string> texts(const std::vector<Cue>& cues) {
    std::vector<std::string> out;
    for (const Cue& c : cues) out.push_back(c.text);
    return out;
}

}  // namespace slx::test
