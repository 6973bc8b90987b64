/*
 * Keeps thumbnails in a map by art key, with a running byte total and use stamps drawn from one
 * tick that insert and get advance. trim evicts the oldest saved entries. take_unsaved hands out
 * copies to write, then trims, since those entries have become evictable. forget queues stored
 * items for removal.
 */
#include "library/thumbs/thumb_cache.hpp"

#include <algorithm>

#include "library/library.hpp"

namespace slx {
namespace {

// A guess at one thumbnail's size while nothing is held.
constexpr uint64_t unknown_thumb_bytes = 65536;

}  // namespace

void ThumbCache::insert(uint64_t key, Thumb thumb) {
    ++tick_;
    ++generation_;
    bytes_ += thumb.rgb.size();
    // On replacement the old size comes off again, so bytes_ stays the sum of the held pixels:
    // inserting 300 bytes, then 48 bytes under the same key, leaves 48.
    auto [it, added] = entries_.try_emplace(key);
    if (!added) bytes_ -= it->second.thumb.rgb.size();
    it->second = Entry{std::move(thumb), tick_};
    evicted_.erase(key);
    wanted_.erase(key);
    // A cover that comes back before its removal was carried out stays.
    std::erase(deleted_, key);
}

void ThumbCache::trim() {
    while (bytes_ > budget() && entries_.size() > 1) {
        auto oldest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            // Unsaved entries are never candidates, nor is the one whose stamp equals the current
            // tick (the last inserted or looked up). With no candidate left, the loop stops while
            // still over budget.
            if (unsaved_.contains(it->first) || it->second.stamp == tick_) continue;
            if (oldest == entries_.end() || it->second.stamp < oldest->second.stamp) oldest = it;
        }
        if (oldest == entries_.end()) return;
        bytes_ -= oldest->second.thumb.rgb.size();
        evicted_.insert(oldest->first);
        entries_.erase(oldest);
        ++evictions_;
        ++generation_;
    }
}

std::vector<std::pair<uint64_t, Thumb>> ThumbCache::take_unsaved() {
    std::vector<std::pair<uint64_t, Thumb>> out;
    // Clearing unsaved_ first makes every held entry evictable for the trim below; keys no longer
    // held are dropped.
    for (const uint64_t key : std::exchange(unsaved_, {})) {
        const auto it = entries_.find(key);
        if (it != entries_.end()) out.emplace_back(key, it->second.thumb);
    }
    trim();
    return out;
}

std::vector<uint64_t> ThumbCache::keys_to_load(const Library& library) const {
    std::vector<uint64_t> keys(wanted_.begin(), wanted_.end());
    const uint64_t room = bytes_ >= budget() ? 0 : budget() - bytes_;
    if (room > 0) {
        const uint64_t estimate =
            entries_.empty() ? unknown_thumb_bytes : std::max<uint64_t>(entries_.begin()->second.thumb.rgb.size(), 1);
        uint64_t wanted_more = room / estimate;
        for (const uint64_t key : library.art_in_use()) {
            if (wanted_more == 0) break;
            if (entries_.contains(key)) continue;
            keys.push_back(key);
            --wanted_more;
        }
    }
    // Merges keys that are both wanted and in use.
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

const Thumb* ThumbCache::get(uint64_t key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    // Stamping goes through the mutable tick, so lookups on a const cache still change the
    // eviction order.
    it->second.stamp = ++tick_;
    return &it->second.thumb;
}

void ThumbCache::request(uint64_t key) const { wanted_.insert(key); }

void ThumbCache::forget(uint64_t key) {
    ++generation_;
    const auto it = entries_.find(key);
    if (it != entries_.end()) {
        bytes_ -= it->second.thumb.rgb.size();
        entries_.erase(it);
    }
    evicted_.erase(key);
    unsaved_.erase(key);
    wanted_.erase(key);
    // The key is queued even when nothing was held, once per call; a later insert of the key
    // removes every copy.
    deleted_.push_back(key);
}

std::vector<uint64_t> ThumbCache::held_keys() const {
    std::vector<uint64_t> keys;
    keys.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) keys.push_back(key);
    return keys;
}

}  // namespace slx
