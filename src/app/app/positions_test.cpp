/*
 * Tests how the queue, session position and resume items are kept across App instances. One
 * harness writes the items, and a second harness opened on the same folder plays the restart,
 * while checks read the stored bytes directly. The cases cover close and restart, the 5 s cadence
 * of resume and position writes, and deletion near the end, at 0 or after ending. They also cover
 * rejected resume items, emptied and failed queues, and damaged stored queues. The helpers play a
 * file until its resume decision is taken and hold the clock at a chosen position.
 */
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/queue_snapshot.hpp"
#include "app/stored_position.hpp"
#include "core/byte_append.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// One second in microseconds, the unit of session clocks.
constexpr int64_t second_us = 1'000'000;

// Reads a stored item. It gives no value for an item that is missing or was deleted.
std::optional<storage::Bytes> item(const test::AppHarness& h, std::string_view key) {
    return storage::read(h.host.storage, key);
}

// Writes raw bytes under a key and fails the test if the write fails. The ASSERT returns only from
// this helper.
void put(const test::AppHarness& h, std::string_view key, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(storage::write_atomic(h.host.storage, key, bytes));
}

// Plays a file as its own queue entry and runs frames until its resume
// decision is taken.
uint32_t play_file(test::AppHarness& h, const std::string& path) {
    // push returns the new entry's id, and the file name serves as its title.
    const uint32_t id =
        h.app.playback().queue.push(path, std::filesystem::path(path).filename().string(), std::nullopt);
    h.app.play_queue_item(h.host, id);
    // Waits for the resume decision, since save_position does nothing before it.
    EXPECT_TRUE(h.frame_until([&] { return h.app.persistence().resume_checked; }));
    return id;
}

// Holds the session at `position`: a seek holds the clock there.
void hold_at(test::AppHarness& h, int64_t position) {
    h.app.playback().session->seek(position);
    h.app.playback().session->pause(h.host.now_us());
}

TEST(AppPositions, CloseAndRestartComeBackToTheStoredEntryAndPosition) {
    test::TempFolder media;
    const std::string first = test::testdata("app/long.flac");
    const std::string second = media.path() + "/second.flac";
    std::filesystem::copy_file(first, second);

    test::AppHarness a;
    a.frame();
    a.app.playback().queue.push(first, "long.flac", std::nullopt);
    const uint32_t second_id = a.app.playback().queue.push(second, "second.flac", std::nullopt);
    // Shuffle is turned on with 5 as its seed.
    a.app.playback().queue.set_shuffle(true, 5);
    a.app.playback().queue.set_repeat(RepeatMode::All);
    a.app.play_queue_item(a.host, second_id);
    ASSERT_TRUE(a.frame_until([&] { return a.app.persistence().resume_checked; }));
    hold_at(a, 3 * second_us);
    // The desktop's close order.
    a.app.save_position(a.host, true);
    a.app.persist_queue(a.host, a.host.now_us(), true);

    const auto queue_bytes = item(a, "library/queue");
    ASSERT_TRUE(queue_bytes);
    ASSERT_GE(queue_bytes->size(), 10u);
    // The first ten bytes of the queue item are compared with a fixed prefix.
    EXPECT_EQ(std::vector<uint8_t>(queue_bytes->begin(), queue_bytes->begin() + 10),
              (std::vector<uint8_t>{'S', 'L', 'Q', '1', 1, 1, 1, 0, 0, 0}));
    // The position item is the current index 1 (the second entry) in four bytes, followed by 3000,
    // the 3 s hold in milliseconds, appended over 8 bytes.
    std::vector<uint8_t> position{1, 0, 0, 0};
    append_le(position, uint64_t{3000}, 8);
    EXPECT_EQ(item(a, "session/position"), position);

    test::AppHarness b(false, a.folder.path());
    // Waits up to 500 frames for the restored entry to open and its resume decision to be taken.
    ASSERT_TRUE(b.frame_until([&] { return b.app.playback().session && b.app.persistence().resume_checked; }, 500));
    b.frame();
    ASSERT_EQ(b.app.playback().queue.entries().size(), 2u);
    ASSERT_TRUE(b.app.playback().queue.current());
    EXPECT_EQ(b.app.playback().queue.current()->title, "second.flac");
    EXPECT_EQ(b.app.playback().queue.current()->path, second);
    EXPECT_TRUE(b.app.playback().queue.shuffle());
    EXPECT_EQ(b.app.playback().queue.repeat(), RepeatMode::All);
    // A restored entry opens paused, and its toast says "Restored", which comes from the session
    // position rather than the resume item.
    EXPECT_EQ(b.app.playback().session->status(), SessionStatus::Paused);
    EXPECT_EQ(b.app.playback().session->clock_position(b.host.now_us()), 3 * second_us);
    EXPECT_EQ(b.app.ui.toast, "Restored at 0:03");
    // The restored queue is not written back while it stays the same.
    EXPECT_EQ(item(b, "library/queue"), queue_bytes);
}

TEST(AppPositions, ResumeItemsAreSavedEveryFiveSecondsAndResumed) {
    test::AppHarness h;
    play_file(h, test::testdata("app/long.flac"));
    hold_at(h, 12 * second_us);
    // Restarting the timer here makes the 5 s window begin now.
    h.app.persistence().last_resume_store = h.host.now_us();
    // 4.99 s is short of the interval, so the next save writes nothing.
    h.clock->advance(std::chrono::microseconds(4'990'000));
    h.app.save_position(h.host, false);
    EXPECT_FALSE(item(h, "resume:long.flac"));
    // Another 10 ms reaches exactly 5 s. The check is strictly less-than, so this save writes 12 s
    // as 12000 ms.
    h.clock->advance(std::chrono::microseconds(10'000));
    h.app.save_position(h.host, false);
    std::vector<uint8_t> twelve;
    append_le(twelve, uint64_t{12000}, 8);
    EXPECT_EQ(item(h, "resume:long.flac"), twelve);

    // The same file handed to a new App before its first frame jumps there.
    test::AppHarness again(false, h.folder.path());
    again.app.playback().queue.push(test::testdata("app/long.flac"), "long.flac", std::nullopt);
    again.app.play_queue_item(again.host, again.app.playback().queue.entries()[0].id);
    ASSERT_TRUE(again.frame_until([&] { return again.app.persistence().resume_checked; }));
    EXPECT_EQ(again.app.ui.toast, "Resumed at 0:12");
    // clock_base at 12 s shows that the seek from the resume item was applied.
    EXPECT_EQ(again.app.playback().session->clock_base, 12 * second_us);
}

TEST(AppPositions, ResumeItemsCloseToTheEndOrEndedAreDeleted) {
    test::AppHarness h;
    play_file(h, test::testdata("app/long.flac"));
    std::vector<uint8_t> twelve;
    append_le(twelve, uint64_t{12000}, 8);

    put(h, "resume:long.flac", twelve);
    hold_at(h, 26 * second_us);  // within the 5 s margin of 30 s
    // 26 s plus the 5 s margin is 31 s, past the 30 s duration, so the item is deleted.
    h.app.save_position(h.host, true);
    EXPECT_FALSE(item(h, "resume:long.flac"));

    put(h, "resume:long.flac", twelve);
    // A position of 0 deletes the item.
    hold_at(h, 0);
    h.app.save_position(h.host, true);
    EXPECT_FALSE(item(h, "resume:long.flac"));

    put(h, "resume:long.flac", twelve);
    // Plays from 29.8 s until the session ends. An ended session deletes the item even though its
    // position is near the end.
    h.app.playback().session->seek(29'800'000);
    h.app.playback().session->play();
    ASSERT_TRUE(h.frame_until([&] { return h.app.playback().session->ended; }));
    h.app.save_position(h.host, true);
    EXPECT_FALSE(item(h, "resume:long.flac"));
}

TEST(AppPositions, OutOfRangeResumeItemsResumeNothing) {
    // Each row is stored before the file is played. No toast and a seek_generation still at 0 show
    // that resume_decision did not seek.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"largest", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"past the end", {0x30, 0x75, 0, 0, 0, 0, 0, 0}},  // 30,000 ms
        {"seven bytes", {0xE0, 0x2E, 0, 0, 0, 0, 0}},
        {"nine bytes", {0xE0, 0x2E, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::AppHarness h;
        put(h, "resume:long.flac", row.bytes);
        play_file(h, test::testdata("app/long.flac"));
        EXPECT_FALSE(h.app.ui.toast);
        EXPECT_EQ(h.app.playback().session->shared->seek_generation, 0u);
    }
}

TEST(AppPositions, EmptyingTheQueueDeletesTheStoredQueueAndPosition) {
    test::AppHarness h;
    // Starting playback changes the queue, so one frame later both items exist.
    play_file(h, test::testdata("wav/sine-s16.wav"));
    h.frame();
    ASSERT_TRUE(item(h, "library/queue"));
    ASSERT_TRUE(item(h, "session/position"));
    // Clearing changes the queue mark, so the next frame deletes both items.
    h.app.playback().queue.clear();
    h.frame();
    EXPECT_FALSE(item(h, "library/queue"));
    EXPECT_FALSE(item(h, "session/position"));
}

TEST(AppPositions, AnEntryThatFailedIsToldOnTheLibraryAndNotRestoredAsCurrent) {
    test::TempFolder media;
    const std::string broken = media.path() + "/broken.mp3";
    // A file of 4096 'x' bytes with an mp3 name, so opening it fails.
    std::ofstream(broken, std::ios::binary) << std::string(4096, 'x');
    test::AppHarness a;
    a.frame();
    a.app.set_face(LibFace::Library);
    a.app.open_paths(a.host, {broken, test::testdata("wav/sine-s16.wav")}, false);
    ASSERT_TRUE(a.frame_until([&] { return a.app.now_playing.state == PlaybackState::Failed; }));
    a.frame();
    ASSERT_TRUE(a.app.now_playing.error_text);
    EXPECT_EQ(a.app.ui.toast, a.app.now_playing.error_text);
    const auto stored = item(a, "library/queue");
    ASSERT_TRUE(stored);
    const auto snapshot = queue_snapshot::decode(*stored);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->entries.size(), 2u);
    // Both entries are stored, but current is unset because the failed entry is not restorable.
    EXPECT_EQ(snapshot->current, std::nullopt);

    test::AppHarness b(false, a.folder.path());
    // With no current entry restored, nothing is opened even after 20 frames.
    for (int i = 0; i < 20; ++i) b.frame();
    EXPECT_EQ(b.app.playback().queue.entries().size(), 2u);
    EXPECT_FALSE(b.app.playback().queue.current());
    EXPECT_FALSE(b.app.playback().session);
}

TEST(AppPositions, PositionsAreStoredEveryFiveSecondsWhilePlaying) {
    test::AppHarness h;
    play_file(h, test::testdata("app/long.flac"));
    ASSERT_TRUE(h.frame_until([&] { return h.app.now_playing.state == PlaybackState::Playing; }));
    // Deletes the position item so the next periodic write can be seen.
    storage::write_atomic(h.host.storage, "session/position", {});
    const int64_t last = h.app.persistence().last_position_store;
    // Waits up to 600 frames. The new write must come at least 5 s after the one before.
    ASSERT_TRUE(h.frame_until([&] { return item(h, "session/position").has_value(); }, 600));
    EXPECT_GE(h.app.persistence().last_position_store - last, 5 * second_us);
}

// A stored position that does not fit the stored queue starts its entry at 0.
TEST(AppPositions, UnfitStoredPositionsStartTheRestoredEntryAtZero) {
    // One stored entry at index 0, current.
    QueueSnapshot stored;
    stored.entries = {{"a", test::testdata("app/long.flac"), std::nullopt}};
    stored.current = 0;
    // Index 1 does not match the snapshot's current index 0, so the position is ignored.
    std::vector<uint8_t> other_index{1, 0, 0, 0};
    append_le(other_index, uint64_t{3000}, 8);
    // Seven bytes of position after the index; the next case has nine.
    std::vector<uint8_t> short_item{0, 0, 0, 0};
    append_le(short_item, uint64_t{3000}, 7);
    std::vector<uint8_t> long_item{0, 0, 0, 0};
    append_le(long_item, uint64_t{3000}, 8);
    long_item.push_back(0);
    for (const auto& position : {other_index, short_item, long_item}) {
        SCOPED_TRACE(position.size());
        test::AppHarness h;
        put(h, "library/queue", queue_snapshot::encode(stored));
        put(h, "session/position", position);
        ASSERT_TRUE(h.frame_until([&] { return h.app.playback().session && h.app.persistence().resume_checked; }, 500));
        EXPECT_EQ(h.app.playback().session->clock_position(h.host.now_us()), 0);
        EXPECT_FALSE(h.app.ui.toast);
        // The entry starts paused at 0, and because a target below 1 µs is skipped, no toast is
        // shown.
        EXPECT_EQ(h.app.playback().session->status(), SessionStatus::Paused);
    }
}

TEST(AppPositions, DamagedStoredQueuesRestoreNothing) {
    QueueSnapshot good;
    good.entries = {{"a", test::testdata("wav/sine-s16.wav"), std::nullopt}};
    good.current = 0;
    auto bytes = queue_snapshot::encode(good);
    // The last row has only library id 42 and an empty path. That id resolves to nothing, so
    // restored_entry drops the entry and nothing is restored.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t entries;
    } rows[] = {
        {"whole", bytes, 1},
        {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 0},
        {"only a library id that resolves to nothing",
         queue_snapshot::encode(QueueSnapshot{0, {{"t", "", 42}}, false, 0}), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::AppHarness h;
        put(h, "library/queue", row.bytes);
        h.frame();
        EXPECT_EQ(h.app.playback().queue.entries().size(), row.entries);
        // queue_restored is set even when nothing came back, so later queue changes are persisted.
        EXPECT_TRUE(h.app.persistence().queue_restored);
        // What could not be restored stays stored until the queue changes.
        EXPECT_EQ(item(h, "library/queue"), row.bytes);
    }
}

}  // namespace
}  // namespace slx
