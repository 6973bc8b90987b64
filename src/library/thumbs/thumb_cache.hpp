#pragma once

// The thumbnails held in memory: a byte budget with least-recently-used
// eviction, the keys still to be written and those whose stored items are to
// be removed. The screens look thumbnails up through shared access, so the
// use stamps and the wanted keys change behind it (main thread only).

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "library/thumbs/thumb.hpp"

namespace slx {

class Library;

class ThumbCache {
public:
    static constexpr uint64_t default_budget = 33554432;

    // Holds the thumbnail under the key, replacing one held before, as the
    // most recently used entry. The key is no longer evicted, wanted nor
    // to be deleted.
    void insert(uint64_t key, Thumb thumb);
    // Drops the least recently used entries that are saved until the bytes
    // fit the budget; the entry used last always stays.
    void trim();
    // The unsaved thumbnails still held, by key, as copies to be written;
    // they become evictable.
    std::vector<std::pair<uint64_t, Thumb>> take_unsaved();
    // The keys worth reading back: every wanted one, and keys in use without
    // an entry while the budget leaves room; ascending.
    std::vector<uint64_t> keys_to_load(const Library& library) const;
    // The entry, stamped as just used; none when it is not held.
    const Thumb* get(uint64_t key) const;
    // A screen missed the key and wants it read back.
    void request(uint64_t key) const;

    // A thumbnail that has no stored item yet (new, or its write failed).
    void mark_unsaved(uint64_t key) { unsaved_.insert(key); }
    // Nothing uses the key any more: it leaves memory and its stored item is
    // removed at the next save.
    void forget(uint64_t key);
    // The keys whose stored items are to be removed, leaving none.
    std::vector<uint64_t> take_deleted() { return std::exchange(deleted_, {}); }
    // A removal that failed waits for the next save.
    void keep_deleted(uint64_t key) { deleted_.push_back(key); }

    bool holds(uint64_t key) const { return entries_.contains(key); }
    bool was_evicted(uint64_t key) const { return evicted_.contains(key); }
    bool has_unsaved() const { return !unsaved_.empty(); }
    bool over_budget() const { return bytes_ > budget(); }
    uint64_t bytes() const { return bytes_; }
    uint64_t budget() const { return budget_ == 0 ? default_budget : budget_; }
    uint64_t evictions() const { return evictions_; }
    // Grows whenever a thumbnail is added, replaced, evicted or forgotten, so
    // screens holding decoded copies know the store changed.
    uint64_t generation() const { return generation_; }
    const std::set<uint64_t>& unsaved() const { return unsaved_; }
    const std::set<uint64_t>& evicted() const { return evicted_; }
    const std::set<uint64_t>& wanted() const { return wanted_; }
    const std::vector<uint64_t>& deleted() const { return deleted_; }
    // Every key held in memory, ascending.
    std::vector<uint64_t> held_keys() const;

private:
    struct Entry {
        Thumb thumb;
        mutable uint64_t stamp = 0;
    };

    std::vector<uint64_t> deleted_;
    std::map<uint64_t, Entry> entries_;
    mutable uint64_t tick_ = 0;
    uint64_t bytes_ = 0;
    uint64_t budget_ = 0;  // 0: default_budget
    std::set<uint64_t> evicted_;
    mutable std::set<uint64_t> wanted_;
    std::set<uint64_t> unsaved_;
    uint64_t evictions_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace slx
