// "library/history": the distinct keys in the order of their first use, then
// every entry, oldest first, naming its key by position.

#include <algorithm>

#include "library/persist/keep_files.hpp"

namespace slx::persist {
namespace {

constexpr std::string_view history_magic = "SLXH";
constexpr uint8_t history_version = 1;
// Floor for the key count: an empty key still costs its 2-byte length.
constexpr uint64_t min_history_key_bytes = 2;
// Key index, played at, listened and the flags byte.
constexpr uint64_t entry_bytes = 13;
constexpr uint8_t completed_bit = 1;
constexpr uint8_t video_bit = 2;

// Times outside the u32 range are pinned to its ends: -5 stores 0, and 5000000000 stores
// 4294967295.
uint32_t stored_time(int64_t played_at) { return static_cast<uint32_t>(std::clamp<int64_t>(played_at, 0, UINT32_MAX)); }

}  // namespace

Result<void> read_history(Library& library, std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    uint32_t key_count = 0;
    uint32_t entry_count = 0;
    SLX_READ(std::ignore, read_header(in, history_magic, not_a_history_file, history_version, history_version));
    SLX_READ(key_count, read_count(in, min_history_key_bytes));
    // read_count has bounded key_count by the bytes left, so sizing the vector up front stays
    // within that.
    std::vector<std::string> keys(key_count);
    for (std::string& key : keys) SLX_READ(key, read_str(in));
    SLX_READ(entry_count, read_count(in, entry_bytes));
    // Only the newest entries are kept; the older ones are still checked.
    const uint32_t first_kept = entry_count > library::max_history_entries
                                    ? entry_count - static_cast<uint32_t>(library::max_history_entries)
                                    : 0;
    std::vector<HistoryEntry> entries;
    // Room for the kept entries only: with 1200 entries and a cap of 1000, first_kept is 200 and
    // 1000 entries are kept.
    entries.reserve(entry_count - first_kept);
    for (uint32_t seq = 0; seq < entry_count; ++seq) {
        uint32_t index = 0;
        uint32_t played_at = 0;
        uint32_t listened = 0;
        uint8_t flags = 0;
        SLX_READ(index, read_u32(in));
        SLX_READ(played_at, read_u32(in));
        SLX_READ(listened, read_u32(in));
        SLX_READ(flags, read_u8(in));
        // The index is checked before the skip, so a bad index in a dropped entry still refuses
        // the whole file.
        if (index >= key_count) return std::unexpected(missing_file);
        if (seq < first_kept) continue;
        // seq is the entry's position in the file, so kept entries keep the numbers they had
        // before older ones were dropped.
        entries.push_back(
            {keys[index], seq, played_at, listened, (flags & video_bit) != 0, (flags & completed_bit) != 0});
    }
    // Counted over every entry in the file, dropped ones included, so new entries continue after
    // the last one read.
    library.next_history_seq = entry_count;
    library.history = std::move(entries);
    // Nothing in the library changes until every entry has been read. Then the stats are rebuilt
    // from the kept entries and change_counter moves on.
    library.rebuild_play_stats();
    library.history_dirty = false;
    ++library.change_counter;
    return {};
}

std::vector<uint8_t> write_history(Library& library) {
    library.history_dirty = false;
    // Each key gets the position of its first use: history keys a, b, a give keys [a, b] and
    // indices [0, 1, 0]. The views point into library.history, which this function does not
    // change.
    std::map<std::string_view, uint32_t> index_of;
    std::vector<std::string_view> keys;
    std::vector<uint32_t> indices;
    indices.reserve(library.history.size());
    for (const HistoryEntry& e : library.history) {
        const auto [it, added] = index_of.try_emplace(e.key, static_cast<uint32_t>(keys.size()));
        if (added) keys.push_back(e.key);
        indices.push_back(it->second);
    }
    std::vector<uint8_t> out;
    write_header(out, history_magic, history_version);
    write_u32(out, static_cast<uint32_t>(keys.size()));
    for (const std::string_view key : keys) write_str(out, key);
    // Every entry is written; the cap applies only when reading.
    write_u32(out, static_cast<uint32_t>(library.history.size()));
    for (size_t i = 0; i < library.history.size(); ++i) {
        const HistoryEntry& e = library.history[i];
        write_u32(out, indices[i]);
        write_u32(out, stored_time(e.played_at));
        write_u32(out, e.listened_ms);
        write_u8(out, static_cast<uint8_t>((e.is_video ? video_bit : 0) | (e.completed ? completed_bit : 0)));
    }
    return out;
}

}  // namespace slx::persist
