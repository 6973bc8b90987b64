// Choosing audio and subtitle tracks, and the A-B loop. The lists the user
// picks from are the now-playing record's, as the screens show them.

#include <algorithm>
#include <string>

#include "app/app.hpp"
#include "core/arith.hpp"
#include "ui/actions/hint_texts.hpp"

namespace slx {

namespace {

// A loop end is accepted only if it lies more than this many microseconds after the start. For
// example, with a start at 10'000'000, an end at 10'150'000 is refused and an end at 10'300'000 is
// kept.
constexpr int64_t shortest_loop_us = 200'000;

// A linear search by id. On duplicate ids the first match wins. The pointer points into `choices`,
// so it is only usable while that vector is unchanged. An empty id, or an id that is not listed,
// gives nullptr.
const TrackChoice* find_choice(const std::vector<TrackChoice>& choices, std::optional<uint32_t> id) {
    if (!id) return nullptr;
    const auto found = std::ranges::find(choices, *id, &TrackChoice::id);
    return found == choices.end() ? nullptr : &*found;
}

// The entry after `current` in the list, wrapping; the first when `current`
// is not listed.
const TrackChoice& after(const std::vector<TrackChoice>& choices, std::optional<uint32_t> current) {
    const TrackChoice* at = find_choice(choices, current);
    if (!at) return choices.front();
    // The position of the found entry comes from pointer arithmetic on the vector's storage. For
    // example, with three choices and the current one at index 2, next is 3, which is past the
    // end, so the first choice is returned. Callers must pass a non-empty list, since front() is
    // read.
    const size_t next = static_cast<size_t>(at - choices.data()) + 1;
    return next < choices.size() ? choices[next] : choices.front();
}

}  // namespace

// Looks the id up in the now-playing record's list. An id that is not listed gives an empty label.
std::string App::audio_track_name(uint32_t id) const {
    const TrackChoice* choice = find_choice(now_playing.audio_tracks, id);
    return choice ? choice->label : std::string();
}

void App::select_audio_track(uint32_t id, const std::string& name, int64_t now_us) {
    if (playback_.session) {
        // The switch drops the "audio disabled" warnings, shown or not; the
        // count of shown ones must drop with them, or the new track's own
        // failure would be taken as already shown.
        const std::vector<std::string> before = playback_.session->shared->warnings;
        playback_.session->select_audio_track(id, now_us);
        // The shown count is only corrected when the switch changed the number of warnings.
        // shown_end is capped at before.size() so that a shown count larger than the old list
        // cannot step past its end.
        if (playback_.session->shared->warnings.size() != before.size()) {
            const auto shown_end =
                before.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(warnings_shown, before.size()));
            const auto dropped = std::count_if(before.begin(), shown_end,
                                               [](const std::string& w) { return w.starts_with("audio disabled"); });
            // Only the dropped warnings that had already been shown are subtracted, and the count
            // never goes below zero. For example, with warnings_shown 3 and two "audio disabled"
            // entries among the first three, the count becomes 1.
            warnings_shown -= std::min<uint64_t>(warnings_shown, static_cast<uint64_t>(dropped));
        }
    }
    // The message uses the caller's name and is shown even when no session exists.
    show_message("Audio: " + name, now_us);
}

void App::select_subtitle_track(bool on, uint32_t id, int64_t now_us) {
    if (playback_.session) {
        SessionShared& shared = *playback_.session->shared;
        // The session's own track list decides what the session plays, not the now-playing list.
        // Turning subtitles off, or choosing an id the session does not know, leaves the session
        // with no subtitle track.
        const bool known =
            std::ranges::any_of(shared.subtitle_tracks, [&](const SubtitleTrack& t) { return t.id == id; });
        shared.subtitle_track = on && known ? std::optional(id) : std::nullopt;
    }
    // The message is taken from the now-playing list. An id missing from that list reads as
    // "Subtitles off", even when on is true.
    const TrackChoice* choice = on ? find_choice(now_playing.subtitle_tracks, id) : nullptr;
    show_message(choice ? "Subtitles: " + choice->label : std::string("Subtitles off"), now_us);
}

void App::next_audio_track(int64_t now_us) {
    const std::vector<TrackChoice>& choices = now_playing.audio_tracks;
    // Fewer than two tracks leaves nothing to cycle to. This check also keeps after() from reading
    // an empty list.
    if (choices.size() < 2) {
        show_message("Only one audio track in this file.", now_us);
        return;
    }
    // The next track wraps around, and the first is used when the current one is not listed. For
    // example, with tracks [1,2,3] and the current one 3, track 1 is chosen.
    const TrackChoice& next = after(choices, now_playing.audio_track);
    select_audio_track(next.id, next.label, now_us);
}

void App::next_subtitles(int64_t now_us) {
    const std::vector<TrackChoice>& choices = now_playing.subtitle_tracks;
    if (choices.empty()) {
        show_message("No subtitles in this file.", now_us);
        return;
    }
    const std::optional<uint32_t> current = now_playing.subtitle_track;
    // Subtitles cycle from off to the first track, through each track in turn, then back to off.
    // For example, with [4,7]: off, then 4, then 7, then off.
    if (!current) {
        select_subtitle_track(true, choices.front().id, now_us);
        return;
    }
    const TrackChoice* at = find_choice(choices, current);
    // A current id that is not listed turns subtitles off rather than starting again at the first
    // track.
    if (!at || at == &choices.back()) {
        select_subtitle_track(false, 0, now_us);
        return;
    }
    select_subtitle_track(true, (at + 1)->id, now_us);
}

void App::set_loop_point(bool is_start, int64_t now_us) {
    if (!playback_.session) return;
    const int64_t p = position(now_us);
    if (is_start) {
        playback_.loop_a = p;
        // A new start at or after the existing end drops that end, so the stored pair is never
        // left out of order.
        if (playback_.loop_b && *playback_.loop_b <= p) playback_.loop_b.reset();
        show_message("Loop start " + actions::format_duration(p), now_us);
    } else {
        if (!playback_.loop_a) {
            show_message("Set the loop start first (I).", now_us);
            return;
        }
        // The end must exceed the start by more than shortest_loop_us. Refused ends return here,
        // which leaves both the App's points and the session's loop untouched.
        if (p <= sat_add(*playback_.loop_a, shortest_loop_us)) {
            show_message("Loop end must come after the start.", now_us);
            return;
        }
        playback_.loop_b = p;
        show_message("Looping " + actions::format_duration(*playback_.loop_a) + " to " + actions::format_duration(p),
                     now_us);
    }
    // After each accepted change the session loop is rebuilt. Only a complete, ordered pair
    // reaches the session, so a start with no end leaves the session without a loop.
    playback_.session->ab_loop.reset();
    if (playback_.loop_a && playback_.loop_b && *playback_.loop_a < *playback_.loop_b)
        playback_.session->ab_loop = std::pair(*playback_.loop_a, *playback_.loop_b);
}

void App::clear_ab_loop(int64_t now_us) {
    // Both the App's points and the session's copy are cleared. The message is shown even when no
    // loop was set.
    playback_.loop_a.reset();
    playback_.loop_b.reset();
    if (playback_.session) playback_.session->ab_loop.reset();
    show_message("Loop cleared", now_us);
}

}  // namespace slx
