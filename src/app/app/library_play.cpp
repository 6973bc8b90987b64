// Playing from the library: a target's reachable tracks and videos replace
// the queue (in order or shuffled), go right after the current entry, or
// join the queue's end.

#include <algorithm>
#include <span>

#include "app/app.hpp"
#include "library/browse/queries.hpp"

namespace slx {

namespace {

std::vector<library::TrackRow> rows_of(const Library& lib, std::span<const uint32_t> ids) {
    std::vector<library::TrackRow> rows;
    auto walk = library::track_rows(lib, ids);
    while (auto row = walk.next()) rows.push_back(std::move(*row));
    return rows;
}

size_t count_rows(const Library& lib, std::span<const uint32_t> ids) {
    size_t count = 0;
    auto walk = library::track_rows(lib, ids);
    while (walk.next()) ++count;
    return count;
}

// Where a target starts, counted in its resolved ids.
size_t start_index(const Library& lib, LibraryTarget target, uint32_t item_index) {
    if (target.kind == TargetKind::ViewFrom) return target.id;
    if (target.kind != TargetKind::PlaylistFrom || item_index == 0) return 0;
    const Playlist* playlist = lib.find_playlist(target.id);
    if (!playlist) return 0;
    // Only playlist items with a track id are counted, so the start becomes a position among
    // resolved ids. For example, items [track, none, track, track] with item_index 3 give before 3
    // and a start of 2.
    const size_t before = std::min<size_t>(item_index, playlist->items.size());
    return static_cast<size_t>(std::ranges::count_if(
        std::span(playlist->items).first(before), [](const PlaylistItem& item) { return item.track_id.has_value(); }));
}

// The magnitude of a frame time, which no value can overflow.
uint64_t magnitude(int64_t us) { return us < 0 ? 0 - static_cast<uint64_t>(us) : static_cast<uint64_t>(us); }

}  // namespace

// With no session, an Idle state, or any state ordered at or after Failed, nothing is playing, and
// added entries may start at once.
bool App::playback_idle() const {
    return !playback_.session || now_playing.state == PlaybackState::Idle || now_playing.state >= PlaybackState::Failed;
}

void App::library_play(HostState& host, PlayMode mode, LibraryTarget target, uint32_t item_index, int64_t now_us) {
    const std::vector<uint32_t> ids = ui.lib.target_tracks(target, library, now_playing);
    const size_t start = start_index(library, target, item_index);
    const std::vector<library::TrackRow> rows = rows_of(library, ids);
    // No rows can mean no ids at all or ids whose rows could not be walked; the two cases get
    // different messages.
    if (rows.empty()) {
        show_message(
            ids.empty() ? "Nothing to play there." : "Those files aren't reachable right now. Scan their folder again.",
            now_us);
        return;
    }
    // The screen follows the first item: the player for a video.
    const bool starts_with_video = !library.find_track(rows[std::min(start, rows.size() - 1)].id);
    PlayQueue& queue = playback_.queue;

    if (mode == PlayMode::Play || mode == PlayMode::Shuffle) {
        // The start is moved from a position in ids to a position in rows by counting the rows the
        // earlier ids yield, clamped to the last row. For example, with start 3 and one of the
        // first three ids yielding no row, first is 2.
        const size_t first =
            start == 0
                ? 0
                : std::min(count_rows(library, std::span(ids).first(std::min(start, ids.size()))), rows.size() - 1);
        save_position(host, true);
        // Shuffle is turned off while the queue is cleared and refilled in listed order. It is
        // turned back on, seeded with the frame time, only after the chosen entry is current.
        const bool was_shuffled = queue.shuffle();
        if (was_shuffled) queue.set_shuffle(false, 0);
        queue.clear();
        std::vector<uint32_t> entries;
        entries.reserve(rows.size());
        for (const library::TrackRow& row : rows) entries.push_back(queue.push(row.path, row.title, row.id));
        // Shuffle picks its first entry from the frame time. For example, now_us 1'234'567 with 10
        // rows chooses entry 7.
        const size_t chosen = mode == PlayMode::Shuffle ? magnitude(now_us) % rows.size() : first;
        queue.jump_to(entries[chosen]);
        if (was_shuffled || mode == PlayMode::Shuffle) queue.set_shuffle(true, static_cast<uint64_t>(now_us));
        pick_screen = starts_with_video;
        queue_changed();
        play_queue_item(host, entries[chosen]);
        if (mode == PlayMode::Shuffle) show_message("Shuffling", now_us);
        return;
    }

    std::optional<uint32_t> first_entry;
    if (mode == PlayMode::PlayNext) {
        // Each row goes after the one before it, so they keep their order.
        std::optional<uint32_t> anchor = queue.current() ? std::optional(queue.current()->id) : std::nullopt;
        for (const library::TrackRow& row : rows) {
            anchor = queue.insert_after(anchor, row.path, row.title, row.id);
            if (!first_entry) first_entry = anchor;
        }
    } else {
        for (const library::TrackRow& row : rows) {
            const uint32_t entry = queue.push(row.path, row.title, row.id);
            if (!first_entry) first_entry = entry;
        }
    }
    queue_changed();
    // Added entries start playing only when nothing plays; otherwise only the count is reported.
    if (playback_idle()) {
        pick_screen = false;
        play_queue_item(host, *first_entry);
        return;
    }
    const std::string count = std::to_string(rows.size());
    show_message(mode == PlayMode::PlayNext ? "Playing " + count + " next" : "Added " + count + " to the queue",
                 now_us);
}

}  // namespace slx
