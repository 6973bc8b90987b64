// The play history: entries appended per play, at most 10,000, and the play
// counts that always equal what the entries give.

#include <algorithm>

#include "library/library.hpp"

namespace slx {
namespace {

// Adds one play to the key's counts; the first play of a key finds a zero PlayStats made by
// operator[]. last_played keeps the largest time given, not the latest call's, so plays at 100 and
// then 90 leave it at 100.
void count_play(std::map<std::string, PlayStats>& stats, const std::string& key, int64_t played_at) {
    PlayStats& s = stats[key];
    ++s.plays;
    s.last_played = std::max(s.last_played, played_at);
}

}  // namespace

// An id that history_key does not know returns an empty Recorded and takes no sequence number, so
// numbers rise by one per recorded play only.
Library::Recorded Library::record_play(uint32_t id, int64_t played_at, uint32_t listened_ms, bool completed) {
    auto key = history_key(id);
    if (!key) return {};
    const uint64_t seq = next_history_seq++;
    // Counted before the push because the key string is moved into the new entry on the next line.
    count_play(play_stats, key->first, played_at);
    history.push_back({std::move(key->first), seq, played_at, listened_ms, key->second, completed});
    // One push at a time means at most one entry is over the cap; the oldest go and the counts are
    // rebuilt, since the dropped plays must leave them. With 10,001 entries, the first is erased.
    if (history.size() > library::max_history_entries) {
        history.erase(history.begin(), history.end() - library::max_history_entries);
        rebuild_play_stats();
    }
    history_dirty = true;
    ++change_counter;
    return {true, seq};
}

bool Library::remove_history_entry(uint64_t seq) {
    // A sequence number that matches no entry returns false with no flag set and the counter
    // unmoved.
    if (std::erase_if(history, [seq](const HistoryEntry& e) { return e.seq == seq; }) == 0) return false;
    // Rebuilt rather than decremented because the key's last_played may have to fall back to an
    // older entry's time, as with {2, 100} becoming {1, 90}.
    rebuild_play_stats();
    history_dirty = true;
    ++change_counter;
    return true;
}

void Library::clear_history() {
    // An empty history is left without marking it dirty or moving the counter.
    if (history.empty()) return;
    history.clear();
    play_stats.clear();
    history_dirty = true;
    ++change_counter;
}

// Recomputes every count from the entries, so the counts always match what the history holds after
// any trimming or removal.
void Library::rebuild_play_stats() {
    play_stats.clear();
    for (const HistoryEntry& e : history) count_play(play_stats, e.key, e.played_at);
}

bool Library::update_history_entry(uint64_t seq, uint32_t listened_ms, bool completed) {
    // Searched from the newest end; change_counter is not moved here.
    const auto it = std::ranges::find(history.rbegin(), history.rend(), seq, &HistoryEntry::seq);
    if (it == history.rend()) return false;
    // Unchanged values still return true but leave history_dirty as it was.
    if (it->listened_ms != listened_ms || it->completed != completed) {
        it->listened_ms = listened_ms;
        it->completed = completed;
        history_dirty = true;
    }
    return true;
}

// Maps each key to a readable item of the chosen kind. When several items share a key, the later
// write wins, and since items rise by id that is the highest id. Unreadable items are skipped, so
// their rows carry no id.
std::vector<HistoryRow> Library::history_rows(bool videos) const {
    std::map<std::string, uint32_t> ids;
    if (videos) {
        for (const VideoEntry& v : this->videos) {
            if (!v.unreadable) ids[library::favorite_key(v.path, v.duration)] = v.id;
        }
    } else {
        for (const Track& t : tracks) {
            if (!t.unreadable) ids[library::favorite_key(t.path, t.duration)] = t.id;
        }
    }
    std::vector<HistoryRow> rows;
    // Walks the oldest-first vector backwards, so rows come newest first. A row's plays starts at
    // 1 and is replaced by the key's total when counts exist.
    for (auto e = history.rbegin(); e != history.rend(); ++e) {
        if (e->is_video != videos) continue;
        HistoryRow row{e->key, e->seq, e->played_at, e->listened_ms, e->is_video, e->completed, std::nullopt, 1};
        if (const auto id = ids.find(e->key); id != ids.end()) row.id = id->second;
        if (const auto s = play_stats.find(e->key); s != play_stats.end()) row.plays = s->second.plays;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Goes through the key, so two items sharing a key share one count. An unknown id or a key never
// played gives none, which play_count turns into 0.
std::optional<PlayStats> Library::play_stats_of(uint32_t id) const {
    const auto key = history_key(id);
    if (!key) return std::nullopt;
    const auto it = play_stats.find(key->first);
    if (it == play_stats.end()) return std::nullopt;
    return it->second;
}

uint32_t Library::play_count(uint32_t id) const {
    const auto stats = play_stats_of(id);
    return stats ? stats->plays : 0;
}

}  // namespace slx
