// "library/playlists": the next playlist id and every playlist with its
// items' paths, titles and whole-second durations. Track ids are not stored.

#include <algorithm>
#include <cmath>

#include "library/persist/keep_files.hpp"

namespace slx::persist {
namespace {

constexpr std::string_view playlists_magic = "SLXP";
constexpr uint8_t playlists_version = 1;
// An id, an empty name and an item count.
constexpr uint64_t min_playlist_bytes = 10;
// An empty path and the two flag bytes.
constexpr uint64_t min_item_bytes = 4;
// Just below UINT32_MAX, so any clamped value fits the u32 field.
constexpr double max_stored_secs = 4'000'000'000.0;

// Layout: path, a flag byte, the title when that flag is nonzero, a second flag byte, then whole
// seconds as a u32 when that flag is nonzero.
Result<PlaylistItem> read_item(ByteCursor& in) {
    PlaylistItem item;
    uint8_t has = 0;
    SLX_READ(item.path, read_str(in));
    SLX_READ(has, read_u8(in));
    if (has != 0) SLX_READ(item.title, read_str(in));
    SLX_READ(has, read_u8(in));
    if (has != 0) SLX_READ(item.duration_secs, read_u32(in));
    return item;
}

Result<Playlist> read_playlist(ByteCursor& in) {
    Playlist playlist;
    uint32_t count = 0;
    SLX_READ(playlist.id, read_u32(in));
    SLX_READ(playlist.name, read_str(in));
    // Checked against the four-byte minimum per item before resize, so a forged count cannot
    // allocate more items than the remaining bytes could hold.
    SLX_READ(count, read_count(in, min_item_bytes));
    playlist.items.resize(count);
    for (PlaylistItem& item : playlist.items) SLX_READ(item, read_item(in));
    return playlist;
}

// Truncates to whole seconds: 12.7 gives 12 and 5e9 gives 4e9. The negated test also sends NaN,
// zero and negatives to 0.
uint32_t stored_secs(double secs) {
    if (!(secs > 0)) return 0;
    return static_cast<uint32_t>(std::min(secs, max_stored_secs));
}

}  // namespace

Result<void> read_playlists(Library& library, std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    // The accepted version range is 1 to 1.
    if (auto header = read_header(in, playlists_magic, not_a_playlist_file, playlists_version, playlists_version);
        !header) {
        return std::unexpected(header.error());
    }
    const auto next_id = read_u32(in);
    if (!next_id) return std::unexpected(next_id.error());
    const auto count = read_count(in, min_playlist_bytes);
    if (!count) return std::unexpected(count.error());
    std::vector<Playlist> playlists;
    playlists.reserve(*count);
    // An empty file's next id is at least 1. With playlists, each id + 1 raises it, and UINT32_MAX
    // + 1 wraps to 0, which raises nothing.
    uint32_t next = std::max<uint32_t>(*next_id, *count == 0 ? 1 : 0);
    for (uint32_t i = 0; i < *count; ++i) {
        auto playlist = read_playlist(in);
        if (!playlist) return std::unexpected(playlist.error());
        next = std::max<uint32_t>(next, playlist->id + 1);
        playlists.push_back(std::move(*playlist));
    }
    // The library is touched only after the whole file has parsed, so any refusal above leaves it
    // as it was.
    library.next_playlist_id = next;
    library.playlists = std::move(playlists);
    library.resolve_playlist_items();
    library.playlists_dirty = false;
    ++library.change_counter;
    return {};
}

std::vector<uint8_t> write_playlists(Library& library) {
    // Cleared before the bytes are built, since building them cannot fail. If storing them fails,
    // the caller sets the flag again.
    library.playlists_dirty = false;
    std::vector<uint8_t> out;
    write_header(out, playlists_magic, playlists_version);
    write_u32(out, library.next_playlist_id);
    // Counts are stored as u32, the same width read_count reads back.
    write_u32(out, static_cast<uint32_t>(library.playlists.size()));
    for (const Playlist& playlist : library.playlists) {
        write_u32(out, playlist.id);
        write_str(out, playlist.name);
        write_u32(out, static_cast<uint32_t>(playlist.items.size()));
        for (const PlaylistItem& item : playlist.items) {
            write_str(out, item.path);
            write_u8(out, item.title ? 1 : 0);
            if (item.title) write_str(out, *item.title);
            write_u8(out, item.duration_secs ? 1 : 0);
            if (item.duration_secs) write_u32(out, stored_secs(*item.duration_secs));
        }
    }
    return out;
}

}  // namespace slx::persist
