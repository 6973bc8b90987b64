#pragma once

// The play queue: the entries the player works through, in the order the
// user arranges them, and the play order that Next, Previous and the
// automatic advance walk under the shuffle and repeat rules. It knows nothing
// of playback; it only answers which entry comes now.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

enum class RepeatMode : uint8_t { Off = 0, All = 1, One = 2 };

// A stored repeat byte; values above 2 count as repeat one.
RepeatMode repeat_mode_from_byte(uint8_t value);

// The repeat command's cycle: off, all, one, off.
RepeatMode next_repeat_mode(RepeatMode mode);

struct QueueEntry {
    std::string path;   // a file path or URL
    std::string title;  // shown in the queue; may be empty
    std::optional<uint32_t> library_id;
    uint32_t id = 0;  // unique in the queue, never reused during a run

    bool operator==(const QueueEntry&) const = default;
};

class PlayQueue {
public:
    static constexpr uint64_t initial_rng = 0x9E3779B97F4A7C15;

    // One xorshift64* draw: advances `state` and answers a number below 2^31.
    static uint32_t draw(uint64_t& state);

    // Appends an entry; with shuffle on its id goes to a random place among
    // the entries not yet played. Answers the new id.
    uint32_t push(std::string path, std::string title, std::optional<uint32_t> library_id);
    // Puts an entry right after the anchor (the current entry when none is
    // given), or at the front when there is no such anchor.
    uint32_t insert_after(std::optional<uint32_t> anchor, std::string path, std::string title,
                          std::optional<uint32_t> library_id);
    // Moves an entry right after the anchor (the current entry when none is given).
    void move_next_to(uint32_t id, std::optional<uint32_t> anchor);
    // Moves an entry by `step` places in the display order, clamped to the ends.
    void move_by(uint32_t id, int32_t step);
    // Answers whether the entry that was current was removed.
    bool remove(uint32_t id);
    void clear();
    bool jump_to(uint32_t id);
    // Gives the entry another path (its file moved); false when there is no
    // such entry.
    bool set_path(uint32_t id, std::string path);

    // The user's Next and Previous.
    std::optional<uint32_t> next();
    std::optional<uint32_t> previous();
    // The automatic step when an item has played to its end, and the id it
    // would give without moving.
    std::optional<uint32_t> advance();
    std::optional<uint32_t> peek_next() const;
    // The ids the user's Next gives from here on, in play order, at most
    // `most`, up to the end of this pass.
    std::vector<uint32_t> upcoming(size_t most) const;
    // Moves to `id` the way advance() moves at the end of an item (entering
    // the prepared next pass first); false when `id` is not in the play order.
    bool follow_to(uint32_t id);

    // The entry that plays now; null when there is none.
    const QueueEntry* current() const;
    const QueueEntry* entry(uint32_t id) const;

    // `seed` varies the shuffled order: callers pass the time since start-up.
    void set_shuffle(bool on, uint64_t seed);
    void set_repeat(RepeatMode mode);
    // Prepares the shuffled order of the next repeat-all pass when the current
    // entry is the last of this one.
    void reshuffle();

    const std::vector<QueueEntry>& entries() const { return entries_; }
    std::span<const uint32_t> order() const { return order_; }
    // Index into order() of the current entry.
    std::optional<size_t> current_position() const { return current_; }
    const std::optional<std::vector<uint32_t>>& next_cycle() const { return next_cycle_; }
    bool shuffle() const { return shuffle_; }
    RepeatMode repeat() const { return repeat_; }
    // Bumped by every change of the entries, their order or the shuffle flag;
    // moving the current position leaves it.
    uint32_t changes() const { return changes_; }
    uint32_t last_id() const { return last_id_; }
    uint64_t rng_state() const { return rng_; }

private:
    uint32_t new_entry_id();
    void entries_changed();
    std::optional<size_t> entry_index(uint32_t id) const;
    std::optional<size_t> order_index(uint32_t id) const;
    std::optional<uint32_t> current_id() const;
    void order_as_entries();
    uint64_t draw_below(uint64_t n);
    void shuffle_ids(std::vector<uint32_t>& ids);
    std::optional<size_t> advance_position() const;
    bool enters_next_cycle() const;

    std::optional<size_t> current_;
    std::vector<QueueEntry> entries_;
    std::vector<uint32_t> order_;
    std::optional<std::vector<uint32_t>> next_cycle_;
    uint64_t rng_ = initial_rng;
    uint32_t last_id_ = 0;
    uint32_t changes_ = 0;
    bool shuffle_ = false;
    RepeatMode repeat_ = RepeatMode::Off;
};

}  // namespace slx
