/*
 * Keeps two lists of the same ids: entries_ in the order the user arranges them, and order_, the
 * play order, with current_ as an index into order_. Without shuffle order_ equals the display
 * order; set_shuffle rebuilds it as a permutation that puts the playing id first. Each method that
 * edits the entries calls entries_changed, which bumps the change counter and drops the prepared
 * next pass. Methods that can leave current_ on the last index of a shuffled repeat-all pass then
 * call reshuffle, which stores that next pass in next_cycle_. next, advance and follow_to install
 * it when they wrap. All random choices come from the xorshift64* state rng_, which set_shuffle
 * mixes with its seed.
 */
#include "player/playlist.hpp"

#include <algorithm>
#include <utility>

namespace slx {

// Bytes 0 to 2 map straight to the enumerators by their underlying values; any larger byte, such
// as 7, reads as One.
RepeatMode repeat_mode_from_byte(uint8_t value) { return value > 2 ? RepeatMode::One : static_cast<RepeatMode>(value); }

RepeatMode next_repeat_mode(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::Off: return RepeatMode::All;
        case RepeatMode::All: return RepeatMode::One;
        case RepeatMode::One: break;
    }
    // Only One falls out of the switch, so the cycle closes back to Off.
    return RepeatMode::Off;
}

// The state is written back before the multiply, so calls on the same variable give successive
// numbers. The multiply only shapes the answer and never feeds back into the state.
uint32_t PlayQueue::draw(uint64_t& state) {
    uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    return static_cast<uint32_t>((x * 0x2545F4914F6CDD1DULL) >> 33);
}

// A draw is taken even when n is 0, so the state still moves. The answer is always r mod n; for
// example, n = 5 and r = 13 give 3.
uint64_t PlayQueue::draw_below(uint64_t n) {
    const uint64_t r = draw(rng_);
    if (n == 0) return 0;
    return r < n ? r : r % n;
}

// Fisher-Yates from the back.
void PlayQueue::shuffle_ids(std::vector<uint32_t>& ids) {
    // Each index i, from the last down to 1, swaps with a position in [0, i]. Lists of zero or one
    // id are left untouched and draw nothing.
    for (size_t i = ids.size(); i-- > 1;) std::swap(ids[i], ids[draw_below(i + 1)]);
}

// The counter is incremented before use, so the first id is 1 and 0 is never given. clear leaves
// last_id_ alone, so ids are not reused.
uint32_t PlayQueue::new_entry_id() { return ++last_id_; }

// A prepared pass taken before an edit could lack new ids or still hold removed ones, so it is
// dropped here. Several callers call reshuffle afterwards to prepare it again.
void PlayQueue::entries_changed() {
    ++changes_;
    next_cycle_.reset();
}

// Both lookups are linear scans. entry_index searches the display order and order_index searches
// the play order.
std::optional<size_t> PlayQueue::entry_index(uint32_t id) const {
    const auto it = std::ranges::find(entries_, id, &QueueEntry::id);
    if (it == entries_.end()) return std::nullopt;
    return static_cast<size_t>(it - entries_.begin());
}

std::optional<size_t> PlayQueue::order_index(uint32_t id) const {
    const auto it = std::ranges::find(order_, id);
    if (it == order_.end()) return std::nullopt;
    return static_cast<size_t>(it - order_.begin());
}

// Answers no id, instead of reading past the end, when current_ is empty or out of range.
std::optional<uint32_t> PlayQueue::current_id() const {
    if (!current_ || *current_ >= order_.size()) return std::nullopt;
    return order_[*current_];
}

void PlayQueue::order_as_entries() {
    order_.clear();
    for (const QueueEntry& e : entries_) order_.push_back(e.id);
}

// Returns early unless repeat is All, shuffle is on, there are at least two ids and current_ is
// the last index. The optional compares unequal to size - 1 when it is empty, so "nothing current"
// also returns here. Any earlier prepared pass is always discarded first.
void PlayQueue::reshuffle() {
    next_cycle_.reset();
    if (repeat_ != RepeatMode::All || !shuffle_ || order_.size() < 2 || current_ != order_.size() - 1) return;
    const uint32_t last = order_[*current_];
    std::vector<uint32_t> cycle = order_;
    shuffle_ids(cycle);
    // The entry that just ended never opens the next pass.
    if (cycle.front() == last) std::swap(cycle.front(), cycle[draw_below(cycle.size() - 1) + 1]);
    next_cycle_ = std::move(cycle);
}

// The new entry always goes to the end of the display order; only its place in the play order
// depends on shuffle.
uint32_t PlayQueue::push(std::string path, std::string title, std::optional<uint32_t> library_id) {
    entries_changed();
    const uint32_t id = new_entry_id();
    entries_.push_back({std::move(path), std::move(title), library_id, id});
    if (!shuffle_) {
        order_.push_back(id);
        return id;
    }
    // The slot is start + m, with m in [0, size - start], so it can be any place after the current
    // one, including the end. For example, with 6 ids and current 2, start is 3 and the slot is 3
    // to 6. With nothing current, any place is possible.
    const size_t start = current_ ? *current_ + 1 : 0;
    const uint64_t m = draw_below(order_.size() - start + 1);
    order_.insert(order_.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(start + m, order_.size())), id);
    return id;
}

uint32_t PlayQueue::insert_after(std::optional<uint32_t> anchor, std::string path, std::string title,
                                 std::optional<uint32_t> library_id) {
    // The anchor is resolved before anything changes. A missing anchor, with nothing current, or
    // an id that is not in the queue both lead to an insert at the front.
    if (!anchor) anchor = current_id();
    const std::optional<size_t> anchor_entry = anchor ? entry_index(*anchor) : std::nullopt;
    entries_changed();
    const uint32_t id = new_entry_id();
    QueueEntry entry{std::move(path), std::move(title), library_id, id};
    if (!anchor_entry) {
        entries_.insert(entries_.begin(), std::move(entry));
        order_.insert(order_.begin(), id);
        // The new id now sits before the current one in order_, so the index moves up by one to
        // keep naming the same id.
        if (current_) ++*current_;
        return id;
    }
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(*anchor_entry + 1), std::move(entry));
    const std::optional<size_t> anchor_order = order_index(*anchor);
    // The new id goes right after the anchor's place in the play order, or at the end if the
    // anchor is absent. current_ moves up when the slot is at or before it. For example, anchor at
    // order index 1 and current 3: the slot is 2, so current becomes 4.
    const size_t at = anchor_order ? *anchor_order + 1 : order_.size();
    order_.insert(order_.begin() + static_cast<ptrdiff_t>(at), id);
    if (current_ && *current_ >= at) ++*current_;
    reshuffle();
    return id;
}

void PlayQueue::move_next_to(uint32_t id, std::optional<uint32_t> anchor) {
    if (!anchor) anchor = current_id();
    // A missing anchor, an id equal to its anchor, or either id unknown returns before
    // entries_changed, so changes() stays put.
    if (!anchor || id == *anchor) return;
    const std::optional<size_t> from = entry_index(id);
    if (!from || !entry_index(*anchor)) return;
    entries_changed();
    // The playing entry is kept by id because the erase and the insert shift indices; current_ is
    // found again from it afterwards.
    const std::optional<uint32_t> playing = current_id();

    QueueEntry moved = std::move(entries_[*from]);
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(*from));
    // The anchor's display index is looked up again after the erase, since removing an earlier
    // entry moves it down by one.
    entries_.insert(entries_.begin() + static_cast<ptrdiff_t>(*entry_index(*anchor) + 1), std::move(moved));

    if (const auto at = order_index(id)) order_.erase(order_.begin() + static_cast<ptrdiff_t>(*at));
    const std::optional<size_t> anchor_order = order_index(*anchor);
    order_.insert(order_.begin() + static_cast<ptrdiff_t>(anchor_order ? *anchor_order + 1 : order_.size()), id);

    current_ = playing ? order_index(*playing) : std::nullopt;
    reshuffle();
}

void PlayQueue::move_by(uint32_t id, int32_t step) {
    const std::optional<size_t> from = entry_index(id);
    if (!from) return;
    // In 64 bits: a step near the 32-bit limits must not overflow.
    const int64_t wanted = static_cast<int64_t>(*from) + step;
    // The target is clamped to [0, size - 1]. For example, index 1 with step 100 in a four-entry
    // queue goes to 3.
    const size_t to = static_cast<size_t>(std::clamp<int64_t>(wanted, 0, static_cast<int64_t>(entries_.size()) - 1));
    if (to == *from) return;
    entries_changed();
    const auto first = entries_.begin();
    // Each rotate moves the one entry to `to` and shifts the entries between by one place. Moving
    // index 1 to 3 turns [1,2,3,4] into [1,3,4,2].
    if (to < *from)
        std::rotate(first + static_cast<ptrdiff_t>(to), first + static_cast<ptrdiff_t>(*from),
                    first + static_cast<ptrdiff_t>(*from + 1));
    else
        std::rotate(first + static_cast<ptrdiff_t>(*from), first + static_cast<ptrdiff_t>(*from + 1),
                    first + static_cast<ptrdiff_t>(to + 1));
    // A shuffled play order does not follow the display order.
    if (shuffle_) return;
    // Without shuffle the play order is rebuilt from the new display order, and the current entry
    // is found again by id.
    const std::optional<uint32_t> playing = current_id();
    order_as_entries();
    current_ = playing ? order_index(*playing) : std::nullopt;
}

bool PlayQueue::remove(uint32_t id) {
    const std::optional<size_t> at = entry_index(id);
    if (!at) return false;
    entries_changed();
    entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(*at));
    bool removed_current = false;
    if (const std::optional<size_t> p = order_index(id)) {
        order_.erase(order_.begin() + static_cast<ptrdiff_t>(*p));
        // Removing an earlier id shifts current_ down by one. Removing the current id leaves the
        // index as it is, so it now names the following id: with [1,2,3,4] and id 2 current at
        // index 1, removing 2 makes id 3 current.
        if (current_ && *p < *current_) {
            --*current_;
        } else if (current_ && *p == *current_) {
            removed_current = true;
            // The following entry becomes current; past the end the queue
            // starts over only when it repeats.
            if (*p >= order_.size())
                current_ = repeat_ != RepeatMode::Off && !order_.empty() ? std::optional<size_t>(0) : std::nullopt;
        }
    }
    // The current entry may now be the last of the pass, so the next pass is prepared again if the
    // rules call for it.
    reshuffle();
    return removed_current;
}

// Shuffle, repeat, the generator state and last_id_ all survive a clear.
void PlayQueue::clear() {
    entries_changed();
    entries_.clear();
    order_.clear();
    current_.reset();
}

// Only the path changes; neither order is touched.
bool PlayQueue::set_path(uint32_t id, std::string path) {
    const auto index = entry_index(id);
    if (!index) return false;
    entries_[*index].path = std::move(path);
    entries_changed();
    return true;
}

// Only the position moves, so changes() is not bumped. Jumping to the last id of a shuffled
// repeat-all pass prepares the next pass.
bool PlayQueue::jump_to(uint32_t id) {
    const std::optional<size_t> at = order_index(id);
    if (!at) return false;
    current_ = at;
    reshuffle();
    return true;
}

std::optional<uint32_t> PlayQueue::next() {
    // With nothing current, Next starts at the first id of the play order whatever the repeat
    // mode.
    if (!current_) {
        if (order_.empty()) return std::nullopt;
        current_ = 0;
        return order_.front();
    }
    size_t position = *current_ + 1;
    if (position >= order_.size()) {
        // Only repeat All wraps here. Repeat One answers nothing at the end, unlike advance, which
        // would hold the same entry. A prepared pass replaces order_ before index 0 is taken.
        if (repeat_ != RepeatMode::All) return std::nullopt;
        if (next_cycle_) order_ = *std::exchange(next_cycle_, std::nullopt);
        position = 0;
    }
    current_ = position;
    reshuffle();
    return order_[position];
}

std::optional<uint32_t> PlayQueue::previous() {
    if (!current_) return std::nullopt;
    size_t position = *current_;
    // At index 0 without repeat All the position stays put and the same id is answered again. With
    // repeat All it wraps to the last index of this same order.
    if (position > 0) --position;
    else if (repeat_ == RepeatMode::All) position = order_.size() - 1;
    current_ = position;
    reshuffle();
    return order_[position];
}

// Works out only the index that advance would move to and changes nothing. Repeat One answers the
// current index itself.
std::optional<size_t> PlayQueue::advance_position() const {
    if (!current_ || *current_ >= order_.size()) return std::nullopt;
    const size_t c = *current_;
    const bool last = c + 1 == order_.size();
    switch (repeat_) {
        case RepeatMode::Off:
            if (last) return std::nullopt;
            return c + 1;
        case RepeatMode::One: return c;
        case RepeatMode::All: break;
    }
    // At the end of a shuffled pass the next pass (prepared, or else the
    // same order again) starts at its first id.
    if (shuffle_ && last && order_.size() >= 2) return 0;
    return (c + 1) % order_.size();
}

// Whether the advance leaves this pass for the prepared next one.
bool PlayQueue::enters_next_cycle() const {
    // An empty prepared pass does not count, so peek_next and advance then index into order_.
    return current_ && *current_ + 1 == order_.size() && next_cycle_ && !next_cycle_->empty();
}

std::optional<uint32_t> PlayQueue::peek_next() const {
    const std::optional<size_t> position = advance_position();
    if (!position) return std::nullopt;
    // Reads from the prepared pass when advance would enter it, so the peeked id always matches
    // what advance gives.
    return (enters_next_cycle() ? *next_cycle_ : order_)[*position];
}

std::vector<uint32_t> PlayQueue::upcoming(size_t most) const {
    // The look never wraps or reads the prepared pass. With nothing current it starts at index 0,
    // the first id Next would give.
    const size_t first = std::min(current_ ? *current_ + 1 : 0, order_.size());
    const size_t count = std::min(order_.size() - first, most);
    const auto start = order_.begin() + static_cast<ptrdiff_t>(first);
    return {start, start + static_cast<ptrdiff_t>(count)};
}

std::optional<uint32_t> PlayQueue::advance() {
    const std::optional<size_t> position = advance_position();
    if (!position) return std::nullopt;
    // The pass is swapped in before current_ is set, because position 0 refers to the new order.
    if (enters_next_cycle()) order_ = *std::exchange(next_cycle_, std::nullopt);
    current_ = position;
    reshuffle();
    return order_[*position];
}

bool PlayQueue::follow_to(uint32_t id) {
    if (!order_index(id)) return false;
    // The id is checked against the current order, but its index is looked up after the new pass
    // is installed, since the two orders differ.
    if (enters_next_cycle()) order_ = *std::exchange(next_cycle_, std::nullopt);
    current_ = order_index(id);
    reshuffle();
    return true;
}

const QueueEntry* PlayQueue::entry(uint32_t id) const {
    const std::optional<size_t> at = entry_index(id);
    return at ? &entries_[*at] : nullptr;
}

const QueueEntry* PlayQueue::current() const {
    const std::optional<uint32_t> id = current_id();
    return id ? entry(*id) : nullptr;
}

void PlayQueue::set_shuffle(bool on, uint64_t seed) {
    if (shuffle_ == on) return;
    entries_changed();
    shuffle_ = on;
    const std::optional<uint32_t> playing = current_id();
    if (on) {
        // OR-ing 1 into the seed makes the XOR change rng_ even for a seed of 0. The playing id
        // goes first and current becomes 0, so the whole shuffled remainder lies ahead. For
        // example, playing 3 of 5 gives [3, then the other four shuffled].
        rng_ ^= seed | 1;
        std::vector<uint32_t> others;
        others.reserve(entries_.size());
        for (const QueueEntry& e : entries_)
            if (e.id != playing) others.push_back(e.id);
        shuffle_ids(others);
        order_.clear();
        if (playing) order_.push_back(*playing);
        order_.insert(order_.end(), others.begin(), others.end());
        current_ = playing ? std::optional<size_t>(0) : std::nullopt;
    } else {
        order_as_entries();
        current_ = playing ? order_index(*playing) : std::nullopt;
    }
    reshuffle();
}

void PlayQueue::set_repeat(RepeatMode mode) {
    // reshuffle then prepares or drops the next pass to suit the new mode.
    repeat_ = mode;
    reshuffle();
}

}  // namespace slx
