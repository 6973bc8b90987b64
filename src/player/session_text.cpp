/*
 * Decides whether two tagged items are consecutive tracks of one gapless album, comparing albums
 * after trimming and case folding. It also joins the non-empty cue texts with line feeds.
 */
#include "player/session_text.hpp"

#include "core/text_case.hpp"
#include "core/utf8.hpp"

namespace slx {

bool continues_album(const MediaTags& current, const MediaTags& next) {
    if (!current.gapless || !next.gapless || !current.album || !next.album) return false;
    const std::string a = text_case::lower(utf8::trim(*current.album));
    const std::string b = text_case::lower(utf8::trim(*next.album));
    if (a.empty() || a != b) return false;
    // If either track number is missing, a matching album and gapless flags on both items are
    // enough.
    if (!current.track.number || !next.track.number) return true;
    const uint64_t disc = current.disc.number.value_or(1);
    const uint64_t next_disc = next.disc.number.value_or(1);
    const uint64_t track = *current.track.number;
    const uint64_t next_track = *next.track.number;
    // A missing disc counts as disc 1. Track 12 of disc 1 followed by track 1 of disc 2 continues;
    // 64-bit math keeps track + 1 from wrapping.
    return (next_disc == disc && next_track == track + 1) || (next_disc == disc + 1 && next_track == 1);
}

std::optional<std::string> cues::join_text(const std::vector<Cue>& list) {
    std::optional<std::string> joined;
    for (const Cue& cue : list) {
        if (cue.text.empty()) continue;
        if (joined) {
            *joined += '\n';
            *joined += cue.text;
        } else {
            joined = cue.text;
        }
    }
    return joined;
}

}  // namespace slx
