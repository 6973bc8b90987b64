#pragma once

// The small texts and stamps of the now-playing record that depend only on
// plain values: a file's display name, audio track labels, the change hash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slx::now_playing_text {

// The path's file name, without an extension of at most six bytes (the dot
// included) unless the dot starts the name: "song.flac" gives "song",
// ".hidden" and "clip.verylongext" stay whole, "a.tar.gz" gives "a.tar".
std::string title_from_path(std::string_view path);

// "English (aac, stereo)", "Audio 1 (opus, 6 ch)": the language's name, or
// "Audio {number}" without a usable language, then the codec and channels.
std::string audio_track_label(uint32_t number, std::string_view language, std::string_view codec,
                              std::optional<uint32_t> channels);

// Changes whenever the queue's change counter, its current entry (0 for
// none) or the library's change counter changes.
uint64_t change_hash(uint64_t queue_changes, uint64_t current_entry, uint64_t library_changes);

}  // namespace slx::now_playing_text
