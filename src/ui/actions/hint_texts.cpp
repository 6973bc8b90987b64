/*
 * Builds the short strings the screens show. Clock and speed texts are assembled digit by digit.
 * tooltip picks a fixed hint and shortcut pair for each control, some of them chosen by fields of
 * NowPlaying or by whether the library shows the visualizer section. section_blurbs indexes a
 * fixed table by section code. Every returned HintText views string literals, so it stays valid
 * for the whole program.
 */
#include "ui/actions/hint_texts.hpp"

#include <array>
#include <cstdlib>

#include "core/arith.hpp"

namespace slx::actions {

namespace {

// Code of the visualizer section, equal to its row in the section_blurbs table.
constexpr uint8_t visualizer_section = 10;

// Writes value as exactly two digits, with a leading zero below ten (7 gives "07"). Callers pass 0
// to 99.
void append_two_digits(std::string& out, int64_t value) {
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

}  // namespace

std::string format_duration(int64_t us) {
    // Negative times clamp to zero, so even the lowest int64_t reads "0:00".
    const int64_t t = us < 0 ? 0 : us;
    // Seconds and minutes are taken modulo 60 of whole units, truncating: 59'999'999 us is 59
    // seconds, "0:59".
    const int64_t seconds = t / 1'000'000 % 60;
    const int64_t minutes = t / 60'000'000 % 60;
    std::string text;
    // From one hour on, hours are unpadded and minutes are padded: 3'661'000'000 gives 1 hour, 1
    // minute and 1 second, "1:01:01". Below an hour the minutes are unpadded, so 61'000'000 gives
    // "1:01". Hours have no upper limit, so int64 max gives "2562047788:00:54".
    if (t >= 3'600'000'000) {
        text = std::to_string(t / 3'600'000'000) + ":";
        append_two_digits(text, minutes);
    } else {
        text = std::to_string(minutes);
    }
    text += ':';
    append_two_digits(text, seconds);
    return text;
}

std::string format_speed(float speed) {
    // Adds a half before a truncating cast so the value rounds to the nearest hundredth: 3.14159f
    // gives 314.659, cast to 314, whole 3, frac 14, "3.14×". 0.999f gives 100.4, cast to 100,
    // "1×".
    const float hundredths = speed * 100.0f + 0.5f;
    // As the tests show, sat_cast clamps to the int32_t range and maps NaN to 0: 1e30f gives
    // 2147483647, shown as "21474836.47×".
    const int64_t a = sat_cast<int32_t>(hundredths);
    // Speeds are never negative; should one come, its sign leads.
    const int64_t magnitude = std::llabs(a);
    const int64_t whole = magnitude / 100;
    const int64_t frac = magnitude % 100;
    std::string text = (a < 0 ? "-" : "") + std::to_string(whole);
    if (frac != 0) {
        text += '.';
        // Drops a trailing zero of the two decimals. frac 50 prints one digit, "1.5×"; frac 5
        // prints "05", "1.05×"; frac 0 prints no point at all, "2×".
        if (frac % 10 == 0) {
            text += char('0' + frac / 10);
        } else {
            append_two_digits(text, frac);
        }
    }
    // Ends with the multiplication sign, written as a Unicode escape.
    return text + "\u00D7";
}

HintText tooltip(ControlKind kind, const NowPlaying& np, bool library_shown, uint8_t section) {
    // Each kind maps to one fixed pair. PlayPause offers Pause whenever is_playing holds for the
    // state, which the tests show is true for Buffering as well as Playing.
    switch (kind) {
        case ControlKind::PlayPause:
            if (is_playing(np.state)) return {"Pause. The track or video stops where it is.", "Space"};
            return {"Play. Carries on from where it stopped.", "Space"};
        case ControlKind::Back10: return {"Go back 10 seconds.", "J"};
        case ControlKind::Forward10: return {"Go forward 10 seconds.", "L"};
        case ControlKind::Mute:
            if (np.muted) return {"Unmute the sound.", "M"};
            return {"Mute the sound.", "M"};
        case ControlKind::Speed:
            return {"Playback speed, from a quarter to four times. [ and ] step it, \\ puts it back to normal.", "[ ]"};
        case ControlKind::Tracks:
            return {"Choose the audio track and the subtitles. A switches audio, S switches subtitles.", "A / S"};
        case ControlKind::Queue: return {"The playlist: what is queued, and what plays next.", "Q"};
        case ControlKind::Open: return {"Open a file to play.", "O"};
        case ControlKind::Fullscreen:
            if (np.fullscreen) return {"Leave fullscreen.", "F"};
            return {"Play the picture fullscreen.", "F"};
        case ControlKind::OpenBig: return {"Choose a file to play, or drop one on this window.", "O"};
        case ControlKind::Previous:
            return {
                "Start this one again. Pressed within 3 seconds of the start (or at the start), it goes to the "
                "previous item.",
                "P"};
        case ControlKind::Next:
            if (np.has_next) return {"Go to the next item in the queue.", "N"};
            return {"There is no next item in the queue.", "N"};
        case ControlKind::Shuffle:
            if (np.shuffle) return {"Shuffle is on: the queue plays in a random order. Click to play in order.", "Z"};
            return {"Shuffle is off. Click to play the queue in a random order.", "Z"};
        case ControlKind::Repeat:
            // repeat 1 reads as repeat all, 2 as repeat one, and any other value as off.
            if (np.repeat == 1) return {"Repeat all: the queue starts over when it ends. Click for repeat one.", "R"};
            if (np.repeat == 2) return {"Repeat one: this item plays again. Click to turn repeat off.", "R"};
            return {"Repeat is off. Click to repeat the whole queue.", "R"};
        case ControlKind::LibraryQueue:
            return {"The queue: what plays next. Drag rows to reorder, Delete removes one.", "5"};
        case ControlKind::VisualizerButton:
            // The button reads as "leave" only when the library is shown and its section is the
            // visualizer. The player passes library_shown false, so it always gets the plain text.
            if (library_shown && section == visualizer_section) return {"Leave the visualizer and go back.", "V"};
            return {"The visualizer: full-screen visuals that move with the music.", "V"};
        case ControlKind::Library:
            if (library_shown) return {"Switch to the player: the picture and its controls.", "B"};
            return {"Switch to the library.", "B"};
        case ControlKind::Favorite:
            if (np.favorite) return {"Remove what is playing from your favorites.", "Ctrl+F"};
            return {"Add what is playing to your favorites.", "Ctrl+F"};
    }
    // Reached only when kind matches none of the cases above. Both views are then empty.
    return {};
}

HintText section_blurbs(uint8_t section) {
    // Indexed by section code, so row order is the code order. The keys do not follow that order:
    // Videos is code 4 but key 8.
    static constexpr std::array<HintText, 12> blurbs{{
        {"Now playing: the cover, the title and what comes next.", "6"},
        {"Albums: your music as covers.", "1"},
        {"Artists: who is in your library and what they made.", "2"},
        {"Tracks: every song, sortable by title, artist, album, length or date added.", "3"},
        {"Videos: your films and clips as posters, with a mark where you stopped.", "8"},
        {"Favorites: the songs and videos you hearted, ready to play as one queue.", "9"},
        {"History: what you played, newest first, by day. Play, queue or heart a row; Delete takes it out of the "
         "history.",
         "0"},
        {"Playlists: the lists you saved. Import M3U, M3U8 and PLS files here too.", "4"},
        {"Queue: what plays next. Drag rows to reorder them.", "5"},
        {"Search your whole library: albums, artists, songs and videos. Accents and case do not matter.", "/"},
        {"The visualizer: full-screen visuals that move with the music.", "V"},
        {"About Solvane: who made it, the version, the links and the licenses.", "F1"},
    }};
    // Codes from 12 up fall back to row 0, Now playing.
    return section < blurbs.size() ? blurbs[section] : blurbs[0];
}

}  // namespace slx::actions
