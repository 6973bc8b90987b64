/*
 * Builds now-playing strings from plain values (a title from a path, an audio track label) and a
 * hash that follows three counters; the functions keep no state.
 */
#include "app/now_playing_text.hpp"

#include "core/fnv1a.hpp"
#include "player/language_name.hpp"

namespace slx::now_playing_text {

// Only '/' separates directories. For "clip.webm6" the dot is at 4 in a 10-byte name, 10 − 4 = 6,
// so the extension is stripped.
std::string title_from_path(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // dot == 0 keeps names like ".hidden" whole; a path ending in '/' gives an empty title.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 6) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string audio_track_label(uint32_t number, std::string_view language, std::string_view codec,
                              std::optional<uint32_t> channels) {
    std::string label =
        language.empty() || language == "und" ? "Audio " + std::to_string(number) : language_name(language);
    label += " (";
    label += codec;
    // An empty optional equals neither 1 nor 2 and adds nothing; a present 0 reaches the last
    // branch and gives ", 0 ch".
    if (channels == 1u) label += ", mono";
    else if (channels == 2u) label += ", stereo";
    else if (channels) label += ", " + std::to_string(*channels) + " ch";
    label += ')';
    return label;
}

uint64_t change_hash(uint64_t queue_changes, uint64_t current_entry, uint64_t library_changes) {
    uint64_t hash = fnv1a::offset_basis;
    // The three words are mixed whole, in the fixed order queue, entry, library.
    for (const uint64_t word : {queue_changes, current_entry, library_changes}) hash = fnv1a::mix(hash, word);
    return hash;
}

}  // namespace slx::now_playing_text
