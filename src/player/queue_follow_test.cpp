/*
 * Checks `QueueFollower::follow` against a real `Session` over an in-memory source. The
 * `MinuteSession` fixture gives a ready, one-minute item with a held clock, a queue a, b, c with a
 * playing, and an opener that records each path and fails for paths listed in `missing`. The cases
 * cover the prepare threshold and its crossfade widening, and repeat-one preparing the same entry.
 * They also cover open failures and failed next items leaving the queue, re-preparing after a seek
 * dropped the hand-over, entering a shuffled next pass, and naming the entry to start after an
 * ended item.
 */
#include "player/queue_follow.hpp"

#include <gtest/gtest.h>

#include "testing/session_support.hpp"

namespace slx {
namespace {

constexpr int64_t one_minute = 60'000'000;

// A session that looks ready and a minute long, held at `clock`, over a
// queue of entries a, b, c with a playing.
struct MinuteSession {
    MinuteSession() : session(test::memory_source({}), std::make_shared<test::TestDecoders>()) {
        for (const char* name : {"a", "b", "c"}) queue.push(name, std::string("title ") + name, std::nullopt);
        // `next` makes a the current entry, so `peek_next` has something to follow.
        session.entry_id = *queue.next();
        session.shared->ready = true;
        session.shared->duration = one_minute;
    }
    // `now` is 0, but the held clock makes `clock_position` answer `clock_base` regardless.
    FollowOutcome follow() { return follower.follow(queue, session, 0, opener); }
    void hold_clock(int64_t at) {
        session.clock_base = at;
        session.clock_held = true;
    }

    PlayQueue queue;
    Session session;
    QueueFollower follower;
    std::vector<std::string> opened;
    std::set<std::string> missing;
    MediaOpener opener = [this](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
        opened.push_back(path);
        // The failure text is returned through `SkippedEntry::problem` as a string, as the failure
        // test reads it back.
        if (missing.contains(path)) return std::unexpected(path + ": No such file or directory (os error 2)");
        return test::memory_source({});
    };
};

TEST(QueueFollow, TheNextEntryIsPreparedOnceTwelveSecondsBeforeTheEnd) {
    struct Case {
        int64_t clock;
        bool crossfade;
        bool demux_done;
        bool prepared;
    };
    // With 60,000,000 µs long, a clock of 48,000,000 leaves exactly the 12 s lead and does not
    // prepare; one µs later it does. With crossfade the lead becomes 17 s, and a fully read file
    // prepares even at 0.
    const Case cases[] = {
        {one_minute - 12'000'000, false, false, false},   {one_minute - 12'000'000 + 1, false, false, true},
        {one_minute - 17'000'000 + 1, true, false, true},                          // plus the 5 s crossfade
        {one_minute - 17'000'000, true, false, false},    {0, false, true, true},  // the whole file is read
    };
    for (const Case& c : cases) {
        MinuteSession f;
        f.hold_clock(c.clock);
        f.session.audio_settings.crossfade = c.crossfade;
        f.session.shared->demux_done = c.demux_done;
        f.follow();
        EXPECT_EQ(f.session.next.has_value(), c.prepared) << c.clock;
        if (!c.prepared) continue;
        // `order()[1]` is b, the entry after the playing a.
        EXPECT_EQ(f.session.next->entry_id, f.queue.order()[1]);
        EXPECT_EQ(f.opened, std::vector<std::string>{"b"});
        // Once per item while the session holds it.
        f.follow();
        EXPECT_EQ(f.opened.size(), 1u);
    }
}

TEST(QueueFollow, RepeatOnePreparesTheSameEntry) {
    MinuteSession f;
    // With repeat-one, `peek_next` answers the playing entry, which is prepared again.
    f.queue.set_repeat(RepeatMode::One);
    f.session.shared->demux_done = true;
    f.follow();
    ASSERT_TRUE(f.session.next);
    EXPECT_EQ(f.session.next->entry_id, f.session.entry_id);
}

TEST(QueueFollow, AFileThatDoesNotOpenLeavesTheQueueAndTheOneAfterIsPreparedNext) {
    MinuteSession f;
    f.missing = {"b"};
    f.session.shared->demux_done = true;
    // The first call removes b but prepares nothing; the second peeks c.
    const FollowOutcome first = f.follow();
    ASSERT_EQ(first.skipped.size(), 1u);
    EXPECT_EQ(first.skipped[0].title, "title b");
    EXPECT_EQ(std::get<std::string>(first.skipped[0].problem), "b: No such file or directory (os error 2)");
    EXPECT_EQ(f.queue.entries().size(), 2u);
    EXPECT_FALSE(f.session.next);
    f.follow();
    ASSERT_TRUE(f.session.next);
    EXPECT_EQ(f.opened, (std::vector<std::string>{"b", "c"}));
}

TEST(QueueFollow, ANextItemThatFailedLeavesTheQueue) {
    MinuteSession f;
    f.session.shared->demux_done = true;
    f.follow();
    const uint32_t b = f.session.next->entry_id;
    // The session is made to have dropped its prepared item, as it would when that item fails,
    // before the failure event is queued.
    f.session.next.reset();
    f.session.events.push_back({SessionEvent::NextItemFailed{MediaError::unsupported("unrecognised container"), b}});
    const FollowOutcome out = f.follow();
    ASSERT_EQ(out.skipped.size(), 1u);
    EXPECT_EQ(out.skipped[0].entry_id, b);
    EXPECT_EQ(std::get<MediaError>(out.skipped[0].problem).to_string(), "unsupported: unrecognised container");
    EXPECT_FALSE(f.queue.entry(b));
    // The entry after it is prepared in the same follow-up.
    ASSERT_TRUE(f.session.next);
    EXPECT_EQ(f.opened.back(), "c");
}

TEST(QueueFollow, AnItemASeekDroppedIsPreparedAgain) {
    // A seek that calls a gapless switch or a crossfade off drops the
    // prepared item; without it the item would end with nothing to follow.
    MinuteSession f;
    f.session.shared->demux_done = true;
    f.follow();
    ASSERT_TRUE(f.session.next);
    // With a hand-over marked as started, `seek` drops the prepared item and clears the flag.
    f.session.handover_started = true;
    f.session.seek(one_minute - 5'000'000);
    ASSERT_FALSE(f.session.next);
    // `next_entry` is still b but `session.next` is empty, so the record is cleared and b is
    // opened a second time.
    f.follow();
    ASSERT_TRUE(f.session.next);
    EXPECT_EQ(f.opened, (std::vector<std::string>{"b", "b"}));
    // Had it ended first, the entry after it starts.
    f.session.next.reset();
    // Clearing `next` clears `next_entry`; being ended blocks preparing, so the queue advances
    // instead.
    f.session.ended = true;
    EXPECT_EQ(f.follow().start_entry, f.queue.order()[1]);
}

TEST(QueueFollow, AHandOverAtTheEndOfAShuffledPassEntersTheNextPass) {
    MinuteSession f;
    // Shuffle with the fixed seed 7 keeps the orders the same on every run.
    f.queue.set_shuffle(true, 7);
    f.queue.set_repeat(RepeatMode::All);
    ASSERT_TRUE(f.queue.jump_to(f.queue.order().back()));
    // The second `next_cycle` result is taken as the order the queue should hold once the
    // hand-over enters the next pass.
    ASSERT_TRUE(f.queue.next_cycle());
    const std::vector<uint32_t> next_pass = *f.queue.next_cycle();
    f.session.events.push_back({SessionEvent::NextItemStarted{next_pass[0]}});
    const FollowOutcome out = f.follow();
    EXPECT_EQ(out.item_changed, next_pass[0]);
    EXPECT_EQ(std::vector<uint32_t>(f.queue.order().begin(), f.queue.order().end()), next_pass);
    EXPECT_EQ(f.queue.current_position(), 0u);
}

TEST(QueueFollow, AnEndedItemWithNothingPreparedNamesTheEntryToStart) {
    MinuteSession f;
    f.session.ended = true;
    // `advance` moves the position from 0 to 1 and answers b.
    const FollowOutcome out = f.follow();
    EXPECT_EQ(out.start_entry, f.queue.order()[1]);
    EXPECT_EQ(f.queue.current_position(), 1u);
    // At the end of the queue it names none and the queue stays.
    f.queue.jump_to(f.queue.order()[2]);
    // At the last position `advance` answers nothing and leaves the position at 2.
    EXPECT_FALSE(f.follow().start_entry);
    EXPECT_EQ(f.queue.current_position(), 2u);
}

}  // namespace
}  // namespace slx
