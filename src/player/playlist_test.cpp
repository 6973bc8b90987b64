/*
 * Tests PlayQueue by driving it through its public methods and comparing the display order, play
 * order, current entry and change count with expected values. One test pins the generator's
 * outputs and one shuffled order for fixed seeds. Other tests check what Next, Previous and the
 * automatic advance answer under each repeat mode, and where inserted, moved and removed entries
 * land. expect_invariants checks the structural rules after most operations: unique ids, a play
 * order that is a permutation of them, equal to the display order without shuffle, an in-range
 * current index, and a next pass that is a permutation too. A seeded run of random operations and
 * a queue of 100,000 entries apply the same checks at scale.
 */
#include "player/playlist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace slx {
namespace {

std::vector<uint32_t> ids_of(const PlayQueue& q) {
    std::vector<uint32_t> ids;
    for (const QueueEntry& e : q.entries()) ids.push_back(e.id);
    return ids;
}

std::vector<uint32_t> order_of(const PlayQueue& q) { return {q.order().begin(), q.order().end()}; }

std::optional<uint32_t> current_id(const PlayQueue& q) {
    const QueueEntry* e = q.current();
    return e ? std::optional<uint32_t>(e->id) : std::nullopt;
}

// Without shuffle the two orders must match element for element. After sorting, both orders, and
// any prepared next pass, must hold exactly the same set of ids.
void expect_invariants(const PlayQueue& q) {
    std::vector<uint32_t> ids = ids_of(q), order = order_of(q);
    if (!q.shuffle()) {
        EXPECT_EQ(order, ids);
    }
    std::ranges::sort(ids);
    EXPECT_TRUE(std::ranges::adjacent_find(ids) == ids.end()) << "ids are unique";
    std::ranges::sort(order);
    EXPECT_EQ(order, ids) << "the play order is a permutation of the entries";
    if (q.current_position()) {
        EXPECT_LT(*q.current_position(), q.order().size());
    }
    if (q.next_cycle()) {
        std::vector<uint32_t> cycle = *q.next_cycle();
        std::ranges::sort(cycle);
        EXPECT_EQ(cycle, ids);
    }
}

// Ids come out as 1 to n, in display order, because each push takes the next id and nothing is
// current afterwards.
PlayQueue queue_of(int n) {
    PlayQueue q;
    for (int i = 1; i <= n; ++i) q.push("/m/" + std::to_string(i) + ".flac", "t" + std::to_string(i), std::nullopt);
    return q;
}

// state is a copy, so the queue's own generator is not advanced by this.
std::vector<uint32_t> draws(uint64_t state, int n) {
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(PlayQueue::draw(state));
    return out;
}

// The expected values were computed once from the generator's formulas with
// a few lines of Python:
//   M = 2**64 - 1
//   def draw(s):
//       s ^= s >> 12; s = (s ^ (s << 25)) & M; s ^= s >> 27
//       return s, ((s * 0x2545F4914F6CDD1D) & M) >> 33
// starting from 0x9E3779B97F4A7C15, and from that state ^ (12345 | 1); the
// five-entry order is Fisher-Yates from the back over [1, 2, 3, 4, 5] with
// j = r if r < i + 1 else r % (i + 1).
TEST(PlayQueue, DrawsFollowTheXorshiftStarGenerator) {
    EXPECT_EQ(draws(PlayQueue::initial_rng, 8),
              (std::vector<uint32_t>{0x6c1d9f1, 0x2a62263c, 0x5422f9a1, 0x3eb705c3, 0x486c6b72, 0x4ef36787, 0x6ab32024,
                                     0x33a5ff67}));

    PlayQueue empty;
    empty.set_shuffle(true, 12345);
    // The queue is empty, so shuffling draws nothing and the state is only XOR-ed. 12345 is odd,
    // so OR-ing in 1 leaves it unchanged.
    EXPECT_EQ(empty.rng_state(), PlayQueue::initial_rng ^ 12345);
    EXPECT_EQ(draws(empty.rng_state(), 8), (std::vector<uint32_t>{0x1ddfd35, 0x182e7adc, 0x5ca02e78, 0x50ec6f4f,
                                                                  0x622181d, 0x2c033d66, 0x64fa715d, 0x253d3d6}));

    PlayQueue five = queue_of(5);
    five.set_shuffle(true, 12345);
    EXPECT_EQ(order_of(five), (std::vector<uint32_t>{5, 3, 2, 1, 4}));
    // Nothing was current before shuffling, so nothing is current after it.
    EXPECT_FALSE(five.current_position());
}

TEST(PlayQueue, ShuffleKeepsThePlayingEntryAndOffRestoresTheDisplayOrder) {
    PlayQueue q = queue_of(5);
    ASSERT_TRUE(q.jump_to(3));
    const uint32_t changes = q.changes();
    q.set_shuffle(true, 987654321);
    // Turning shuffle on counts as one change even though no entry was edited.
    EXPECT_EQ(q.changes(), changes + 1);
    EXPECT_EQ(q.order().front(), 3u);
    EXPECT_EQ(q.current_position(), 0u);
    expect_invariants(q);

    q.next();
    const uint32_t playing = *current_id(q);
    // After one Next the playing entry sits somewhere in the shuffled order; turning shuffle off
    // must still keep it current, found by id.
    q.set_shuffle(false, 0);
    EXPECT_EQ(order_of(q), ids_of(q));
    EXPECT_EQ(current_id(q), playing);
    // Asking for the state it already has changes nothing.
    const uint32_t before = q.changes();
    q.set_shuffle(false, 0);
    EXPECT_EQ(q.changes(), before);
}

// Plays to the end of the first shuffled pass and answers the next pass's first id.
uint32_t first_of_next_pass(int entries, uint64_t seed, bool by_advance) {
    // Repeat all is set before shuffle; jumping to the last id of the shuffled order is what
    // prepares the next pass.
    PlayQueue q = queue_of(entries);
    q.set_repeat(RepeatMode::All);
    q.set_shuffle(true, seed);
    const uint32_t last = q.order().back();
    q.jump_to(last);
    EXPECT_TRUE(q.next_cycle());
    // peek_next must already read from the prepared pass; the same id must then come from advance
    // or Next and open the new order at index 0.
    const uint32_t first = *q.peek_next();
    EXPECT_EQ(by_advance ? q.advance() : q.next(), first);
    EXPECT_EQ(q.current_position(), 0u);
    EXPECT_EQ(q.order().front(), first);
    EXPECT_NE(first, last);
    expect_invariants(q);
    return first;
}

TEST(PlayQueue, TheNextShuffledPassNeverStartsWithTheEntryJustPlayed) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        // Even and odd seeds alternate advance and Next between the two queue sizes, so both ways
        // of wrapping are covered.
        first_of_next_pass(3, seed, seed % 2 == 0);
        first_of_next_pass(7, seed, seed % 2 == 1);
    }
    // With two entries the other one always comes next.
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        PlayQueue q = queue_of(2);
        q.set_repeat(RepeatMode::All);
        q.set_shuffle(true, seed);
        const uint32_t last = q.order().back();
        q.jump_to(last);
        // Only two ids means the swap in reshuffle always picks the other one.
        EXPECT_EQ(q.advance(), last == 1 ? 2u : 1u);
    }
}

TEST(PlayQueue, PushWhileShuffledGoesAmongTheEntriesNotYetPlayed) {
    bool reached_end = false;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        PlayQueue q = queue_of(6);
        q.set_shuffle(true, seed);
        // Index 2 is current, so the entries not yet played are at indices 3 and up.
        q.jump_to(q.order()[2]);
        const uint32_t playing = *current_id(q);
        const uint32_t id = q.push("/m/new.flac", "new", 9);
        const auto order = order_of(q);
        const size_t at = static_cast<size_t>(std::ranges::find(order, id) - order.begin());
        EXPECT_GT(at, 2u);
        // Across the seeds the new id must land at least once in the last slot, which the draw
        // range includes.
        reached_end |= at == order.size() - 1;
        EXPECT_EQ(current_id(q), playing);
        EXPECT_EQ(q.entries().back().id, id);
        EXPECT_EQ(q.entries().back().library_id, 9u);
        expect_invariants(q);
    }
    EXPECT_TRUE(reached_end);
}

TEST(PlayQueue, UpcomingIsWhatNextPlays) {
    struct Case {
        bool shuffle;
        int steps;  // Next presses before the look; 0 leaves no entry current
        size_t count;
    };
    for (const Case c : {Case{false, 0, 5}, Case{false, 3, 5}, Case{false, 6, 2}, Case{false, 8, 0}, Case{true, 0, 5},
                         Case{true, 1, 5}, Case{true, 5, 3}, Case{true, 8, 0}}) {
        PlayQueue q = queue_of(8);
        q.set_repeat(RepeatMode::All);
        q.set_shuffle(c.shuffle, 4242);
        // With steps 0, nothing is current, so upcoming starts at the first id. With 8 steps the
        // last id is current and nothing is left in the pass.
        for (int i = 0; i < c.steps; ++i) q.next();
        const std::vector<uint32_t> upcoming = q.upcoming(5);
        // The comparison runs Next on a copy, so q itself keeps the state that upcoming looked at.
        PlayQueue played = q;
        std::vector<uint32_t> next;
        while (next.size() < c.count) next.push_back(*played.next());
        EXPECT_EQ(upcoming, next) << c.shuffle << " " << c.steps;
    }
}

TEST(PlayQueue, RemoveKeepsOrMovesTheCurrentEntry) {
    const struct {
        const char* name;
        RepeatMode repeat;
        uint32_t playing;  // 0: nothing plays
        uint32_t removed;
        bool answer;
        std::optional<uint32_t> current_after;
    } cases[] = {
        {"playing last, repeat off", RepeatMode::Off, 4, 4, true, std::nullopt},
        {"playing last, repeat all", RepeatMode::All, 4, 4, true, 1},
        {"playing last, repeat one", RepeatMode::One, 4, 4, true, 1},
        {"playing in the middle", RepeatMode::Off, 2, 2, true, 3},
        {"before the playing one, repeat off", RepeatMode::Off, 3, 1, false, 3},
        {"before the playing one, repeat all", RepeatMode::All, 3, 1, false, 3},
        {"before the playing one, repeat one", RepeatMode::One, 3, 1, false, 3},
        {"after the playing one", RepeatMode::All, 2, 4, false, 2},
        {"nothing playing", RepeatMode::Off, 0, 2, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayQueue q = queue_of(4);
        q.set_repeat(c.repeat);
        if (c.playing) q.jump_to(c.playing);
        const uint32_t changes = q.changes();
        EXPECT_EQ(q.remove(c.removed), c.answer);
        EXPECT_EQ(current_id(q), c.current_after);
        EXPECT_EQ(q.changes(), changes + 1);
        EXPECT_EQ(q.entry(c.removed), nullptr);
        expect_invariants(q);
    }

    // Removing the only entry leaves an empty order, so even repeat all has nothing to wrap to.
    PlayQueue only = queue_of(1);
    only.set_repeat(RepeatMode::All);
    only.jump_to(1);
    EXPECT_TRUE(only.remove(1));
    EXPECT_FALSE(only.current_position());

    PlayQueue q = queue_of(3);
    q.jump_to(2);
    const uint32_t changes = q.changes();
    // An unknown id is no change at all: the answer is false, the counter is untouched and the
    // current entry stays.
    EXPECT_FALSE(q.remove(77));
    EXPECT_EQ(q.changes(), changes);
    EXPECT_EQ(current_id(q), 2u);
}

TEST(PlayQueue, MoveByClampsToTheEnds) {
    const struct {
        uint32_t id;
        int32_t step;
        std::vector<uint32_t> display;
    } cases[] = {
        {1, -1, {1, 2, 3, 4}},
        {4, 1, {1, 2, 3, 4}},
        {2, 100, {1, 3, 4, 2}},
        {3, -1, {1, 3, 2, 4}},
        {3, std::numeric_limits<int32_t>::min(), {3, 1, 2, 4}},
        {2, std::numeric_limits<int32_t>::max(), {1, 3, 4, 2}},
        {9, 1, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " by " << c.step);
        PlayQueue q = queue_of(4);
        q.jump_to(2);
        const uint32_t changes = q.changes();
        q.move_by(c.id, c.step);
        EXPECT_EQ(ids_of(q), c.display);
        // The counter moves only when the display order really changed. Clamped no-op moves and
        // the unknown id 9 leave it.
        EXPECT_EQ(q.changes(), changes + (c.display == std::vector<uint32_t>{1, 2, 3, 4} ? 0 : 1));
        EXPECT_EQ(current_id(q), 2u);
        expect_invariants(q);
    }

    // With shuffle the play order stays as it was.
    PlayQueue q = queue_of(4);
    q.set_shuffle(true, 5);
    const auto order = order_of(q);
    q.move_by(1, 2);
    EXPECT_EQ(order_of(q), order);
    // Id 1 moves two places in the display only, while the shuffled play order stays as it was.
    EXPECT_EQ(ids_of(q), (std::vector<uint32_t>{2, 3, 1, 4}));
}

TEST(PlayQueue, RepeatOneHoldsTheAdvanceButNotTheUsersNext) {
    PlayQueue q = queue_of(3);
    q.set_repeat(RepeatMode::One);
    q.jump_to(2);
    EXPECT_EQ(q.peek_next(), 2u);
    // Repeat one holds the automatic advance on 2, but the user's Next still moves on. At the last
    // id, Next answers nothing and leaves 3 current.
    EXPECT_EQ(q.advance(), 2u);
    EXPECT_EQ(q.next(), 3u);
    EXPECT_EQ(q.next(), std::nullopt);
    EXPECT_EQ(current_id(q), 3u);
}

TEST(PlayQueue, NextPreviousAndAdvanceByRepeatMode) {
    const struct {
        RepeatMode repeat;
        uint32_t from;
        std::optional<uint32_t> next, previous, advance;
    } cases[] = {
        {RepeatMode::Off, 1, 2, 1, 2}, {RepeatMode::Off, 3, std::nullopt, 2, std::nullopt},
        {RepeatMode::All, 1, 2, 3, 2}, {RepeatMode::All, 3, 1, 2, 1},
        {RepeatMode::One, 1, 2, 1, 1}, {RepeatMode::One, 3, std::nullopt, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << int(c.repeat) << " from " << c.from);
        for (int op = 0; op < 3; ++op) {
            PlayQueue q = queue_of(3);
            q.set_repeat(c.repeat);
            q.jump_to(c.from);
            const uint32_t changes = q.changes();
            const auto got = op == 0 ? q.next() : op == 1 ? q.previous() : q.advance();
            EXPECT_EQ(got, op == 0 ? c.next : op == 1 ? c.previous : c.advance) << "operation " << op;
            // When an operation answers nothing, the current entry must be left at `from`;
            // otherwise it must equal the answer.
            EXPECT_EQ(current_id(q), got ? got : std::optional<uint32_t>(c.from));
            EXPECT_EQ(q.changes(), changes) << "moving the position is not a change";
        }
    }

    PlayQueue empty;
    EXPECT_EQ(empty.next(), std::nullopt);
    EXPECT_EQ(empty.previous(), std::nullopt);
    EXPECT_EQ(empty.advance(), std::nullopt);
    EXPECT_EQ(empty.current(), nullptr);

    PlayQueue fresh = queue_of(3);
    // With nothing current, Previous and advance answer nothing, while Next starts at the first
    // id.
    EXPECT_EQ(fresh.previous(), std::nullopt);
    EXPECT_EQ(fresh.advance(), std::nullopt);
    EXPECT_EQ(fresh.next(), 1u);
}

TEST(PlayQueue, InsertAfterPlacesTheEntryBehindItsAnchor) {
    const struct {
        const char* name;
        uint32_t playing;  // 0: nothing plays
        std::optional<uint32_t> anchor;
        std::vector<uint32_t> display;
        std::optional<size_t> position_after;
    } cases[] = {
        {"nothing playing", 0, std::nullopt, {5, 1, 2, 3, 4}, std::nullopt},
        {"after the playing entry", 2, std::nullopt, {1, 2, 5, 3, 4}, 1},
        {"after another entry", 3, 1, {1, 5, 2, 3, 4}, 3},
        {"an anchor not in the queue", 3, 42, {5, 1, 2, 3, 4}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayQueue q = queue_of(4);
        if (c.playing) q.jump_to(c.playing);
        EXPECT_EQ(q.insert_after(c.anchor, "/m/n.flac", "n", std::nullopt), 5u);
        EXPECT_EQ(ids_of(q), c.display);
        EXPECT_EQ(q.current_position(), c.position_after);
        expect_invariants(q);
    }

    // With shuffle the new entry plays right after its anchor.
    PlayQueue q = queue_of(5);
    q.set_shuffle(true, 77);
    q.jump_to(q.order()[1]);
    const uint32_t id = q.insert_after(std::nullopt, "/m/n.flac", "n", std::nullopt);
    // Index 1 is current and the new id takes index 2, so it is what plays next.
    EXPECT_EQ(q.order()[2], id);
    EXPECT_EQ(q.peek_next(), id);
}

TEST(PlayQueue, MoveNextToPutsTheEntryBehindTheAnchor) {
    PlayQueue q = queue_of(5);
    q.jump_to(2);
    q.move_next_to(5, std::nullopt);
    EXPECT_EQ(ids_of(q), (std::vector<uint32_t>{1, 2, 5, 3, 4}));
    EXPECT_EQ(q.peek_next(), 5u);
    // Moving the playing entry 2 behind 4 keeps it current, because current_ is found again by id.
    q.move_next_to(2, 4);
    EXPECT_EQ(ids_of(q), (std::vector<uint32_t>{1, 5, 3, 4, 2}));
    EXPECT_EQ(current_id(q), 2u);

    const uint32_t changes = q.changes();
    // Moving an entry after itself, after an unknown anchor, or moving an unknown id changes
    // nothing.
    q.move_next_to(3, 3);
    q.move_next_to(3, 99);
    q.move_next_to(99, 3);
    EXPECT_EQ(q.changes(), changes);
    PlayQueue idle = queue_of(3);
    idle.move_next_to(1, std::nullopt);
    // Nothing is current and no anchor is given, so the move does nothing; the count is still 3,
    // from the three pushes.
    EXPECT_EQ(idle.changes(), 3u);
    expect_invariants(q);
}

TEST(PlayQueue, ClearKeepsIdsAndModes) {
    PlayQueue q = queue_of(3);
    q.set_repeat(RepeatMode::All);
    q.set_shuffle(true, 3);
    q.jump_to(2);
    q.clear();
    EXPECT_TRUE(q.entries().empty());
    EXPECT_TRUE(q.order().empty());
    EXPECT_FALSE(q.current_position());
    EXPECT_TRUE(q.shuffle());
    EXPECT_EQ(q.repeat(), RepeatMode::All);
    // Ids are not reused after a clear, so the next push gets 4, and the old id 2 is gone from the
    // play order.
    EXPECT_EQ(q.push("/a", "", std::nullopt), 4u);
    EXPECT_FALSE(q.jump_to(2));
}

TEST(PlayQueue, RepeatModesCycleAndReadFromStoredBytes) {
    EXPECT_EQ(next_repeat_mode(RepeatMode::Off), RepeatMode::All);
    EXPECT_EQ(next_repeat_mode(RepeatMode::All), RepeatMode::One);
    EXPECT_EQ(next_repeat_mode(RepeatMode::One), RepeatMode::Off);
    const std::pair<uint8_t, RepeatMode> stored[] = {
        {0, RepeatMode::Off}, {1, RepeatMode::All}, {2, RepeatMode::One}, {3, RepeatMode::One}, {255, RepeatMode::One}};
    for (const auto& [byte, mode] : stored) EXPECT_EQ(repeat_mode_from_byte(byte), mode) << int(byte);

    // Turning repeat all on at the last entry of a shuffled pass prepares the next pass.
    PlayQueue q = queue_of(4);
    q.set_shuffle(true, 11);
    q.jump_to(q.order().back());
    EXPECT_FALSE(q.next_cycle());
    q.set_repeat(RepeatMode::All);
    EXPECT_TRUE(q.next_cycle());
    q.set_repeat(RepeatMode::One);
    EXPECT_FALSE(q.next_cycle());
}

TEST(PlayQueue, RandomOperationsKeepTheInvariants) {
    std::mt19937_64 random(20261213);
    PlayQueue q;
    // About one pick in eight, or any pick on an empty queue, is a number below last_id + 3. That
    // can name a removed id, 0, or an id never given out.
    const auto some_id = [&]() -> uint32_t {
        // Mostly ids in the queue, sometimes ones that are not.
        if (q.entries().empty() || random() % 8 == 0) return static_cast<uint32_t>(random() % (q.last_id() + 3));
        return q.entries()[random() % q.entries().size()].id;
    };
    const auto maybe_id = [&]() -> std::optional<uint32_t> {
        if (random() % 3 == 0) return std::nullopt;
        return some_id();
    };
    for (int step = 0; step < 10'000; ++step) {
        const uint32_t changes = q.changes();
        switch (random() % 15) {
            case 0:
            case 1: q.push("p", "t", std::nullopt); break;
            case 2: q.insert_after(maybe_id(), "p", "t", 1); break;
            case 3: q.move_next_to(some_id(), maybe_id()); break;
            case 4: q.move_by(some_id(), static_cast<int32_t>(random() % 11) - 5); break;
            case 5: q.remove(some_id()); break;
            case 6:
                // Only one in twenty of these steps clears, so the queue can grow between clears.
                if (random() % 20 == 0) q.clear();
                break;
            case 7: q.jump_to(some_id()); break;
            case 8: q.next(); break;
            case 9: q.previous(); break;
            case 10: {
                const auto peeked = q.peek_next();
                // The peek must predict the advance exactly, and the advance alone must not count
                // as a change.
                EXPECT_EQ(q.advance(), peeked);
                EXPECT_EQ(q.changes(), changes);
                break;
            }
            case 11: q.set_shuffle(!q.shuffle(), random()); break;
            case 12: q.set_repeat(static_cast<RepeatMode>(random() % 3)); break;
            case 13: q.reshuffle(); break;
            case 14: EXPECT_EQ(q.current() == nullptr, !q.current_position()); break;
        }
        expect_invariants(q);
        // The run stops at the first failing step, naming it, so later steps do not bury the
        // cause.
        if (testing::Test::HasFailure()) FAIL() << "after step " << step;
    }
}

TEST(PlayQueue, LargeQueuesStayConsistent) {
    PlayQueue q = queue_of(100'000);
    q.set_shuffle(true, 42);
    // Nothing was current when shuffle was turned on, so the jump finds id 50,000 at whatever
    // place the shuffle gave it.
    q.jump_to(50'000);
    for (int i = 0; i < 100; ++i) {
        q.advance();
        if (const auto playing = current_id(q)) q.remove(*playing);
        // These ids were never given out, so these removals do nothing. The size check below needs
        // each of the 100 rounds to remove exactly one entry.
        q.remove(static_cast<uint32_t>(200'000 + i));
    }
    // The largest step clamps to the last display place on this large queue.
    q.move_by(1, std::numeric_limits<int32_t>::max());
    q.set_shuffle(false, 0);
    EXPECT_EQ(q.entries().size(), 99'900u);
    expect_invariants(q);
}

}  // namespace
}  // namespace slx
