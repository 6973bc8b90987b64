// The library screen's commands as the App carries them out, over the
// scanned test tree: what each does to the queue, the library, the stored
// items and the host's requests, and the exact message it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "app/about_links.hpp"
#include "host/storage_items.hpp"
#include "host/walk.hpp"
#include "library/persist/index_file.hpp"
#include "library/persist/keep_files.hpp"
#include "library/videos/videos.hpp"
#include "testing/command_harness.hpp"
#include "testing/library_tree.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// Used as an id that names nothing in the scanned tree.
constexpr uint32_t unknown_id = 0xFFFF'FFF0;

// The tree scanned once for the whole run; each test starts from a copy.
const Library& scanned_tree() {
    // Built once, on the first call, by a full scan that runs until the first root is connected,
    // the scan is idle and no walked results are waiting.
    static const Library scanned = [] {
        test::AppHarness h;
        h.frame();
        walk::start_scan(h.host, test::library_tree());
        const bool done = h.frame_until([&] {
            h.wait_for_walks();
            return !h.app.library.roots.empty() && h.app.library.roots[0].connected &&
                   h.app.library_work.scan.phase == ScanPhase::Idle && h.app.library_work.walked.empty();
        });
        EXPECT_TRUE(done);
        // The library is returned by value, so the harness that scanned it can go away.
        return h.app.library;
    }();
    return scanned;
}

class LibraryActions : public ::testing::Test {
protected:
    // The first frame runs before the scanned library is copied in, and the requests left over are
    // cleared so each test sees only its own.
    void SetUp() override {
        h.frame();
        h.app.library = scanned_tree();
        h.app.host_requests.clear();
    }

    Library& lib() { return h.app.library; }
    const PlayQueue& queue() { return h.app.queue(); }

    const Album& album(std::string_view name) {
        // Looked up by name; a missing album is reported with its name.
        const auto it = std::ranges::find(lib().albums, name, &Album::name);
        EXPECT_NE(it, lib().albums.end()) << name;
        return *it;
    }
    // The first `n` tracks of an album.
    std::vector<uint32_t> tracks(std::string_view album_name, size_t n) {
        const std::vector<uint32_t>& ids = album(album_name).track_ids;
        // n is capped at the album's size.
        return {ids.begin(), ids.begin() + static_cast<ptrdiff_t>(std::min(n, ids.size()))};
    }
    uint32_t video_id() { return lib().videos.front().id; }

    // The library screen shows these ids.
    void show(std::vector<uint32_t> ids) {
        // A fresh view holding just these ids, in this order, stands in as the screen's list.
        h.app.ui.lib.view.emplace();
        h.app.ui.lib.view->item_ids = std::move(ids);
    }

    // run goes through the harness. run_at clears the toast first, so its result is this command's
    // message alone at a chosen time, or nothing if it showed none.
    std::optional<std::string> run(LibraryCommand command) { return h.run(cmd::Library{command}); }
    std::optional<std::string> run_at(LibraryCommand command, int64_t now_us) {
        h.app.ui.toast.reset();
        h.app.handle_command(h.host, cmd::Library{command}, now_us);
        return h.app.ui.toast;
    }

    // The queue's library ids in insertion order, and the current one.
    std::vector<uint32_t> queued() {
        std::vector<uint32_t> ids;
        // Entries from outside the library show as 0.
        for (const QueueEntry& e : queue().entries()) ids.push_back(e.library_id.value_or(0));
        return ids;
    }
    std::optional<uint32_t> current() {
        const QueueEntry* entry = queue().current();
        return entry ? entry->library_id : std::nullopt;
    }
    // The library id of the entry the session plays.
    std::optional<uint32_t> playing() {
        if (!h.app.playback().session) return std::nullopt;
        // The session plays an entry by id, and that entry may no longer be in the queue.
        const QueueEntry* entry = queue().entry(h.app.playback().session->entry_id);
        return entry ? entry->library_id : std::nullopt;
    }
    void start_playing(std::string_view album_name) {
        run(LibraryCommand::play(PlayMode::Play, {TargetKind::Album, album(album_name).id}));
        // Refreshes after the play command, so the session exists before the test goes on.
        h.refresh();
        ASSERT_TRUE(h.app.playback().session);
    }

    // Creates a playlist, fills it with the ids and returns its id.
    uint32_t playlist(std::string name, const std::vector<uint32_t>& ids) {
        const uint32_t id = lib().create_playlist(name);
        lib().add_to_playlist(id, ids);
        return id;
    }

    // True when the store under key holds something.
    bool stored(std::string_view key) { return h.stored(key).has_value(); }

    test::CommandHarness h;
};

// --- Play ---------------------------------------------------------------------------

TEST_F(LibraryActions, PlayFromTheShownListSkipsWhatHasNoRow) {
    const std::vector<uint32_t> t = tracks("Album 1 of Aurora Lane", 3);
    // Five ids: three tracks, one id that names nothing, and a video at the end.
    const std::vector<uint32_t> shown{t[0], unknown_id, t[1], t[2], video_id()};
    show(shown);
    // ViewFrom 3 starts at shown[3], which is t[2], and the play shows no message.
    EXPECT_EQ(run(LibraryCommand::play(PlayMode::Play, {TargetKind::ViewFrom, 3})), std::nullopt);
    // The unknown id is skipped and the video is kept.
    EXPECT_EQ(queued(), (std::vector<uint32_t>{t[0], t[1], t[2], video_id()}));
    // The fourth id is the third row; the screen follows the row at place 3, a video.
    EXPECT_EQ(current(), t[2]);
    EXPECT_EQ(playing(), t[2]);
    EXPECT_TRUE(h.app.pick_screen);
}

TEST_F(LibraryActions, PlayAPlaylistFromAnItemCountsOnlyMatchedItems) {
    const std::vector<uint32_t> t = tracks("Album 1 of Aurora Lane", 4);
    const uint32_t id = playlist("Mix", t);
    // The items become t0, a missing file, t1, t2 and t3.
    lib().playlists.back().items.insert(lib().playlists.back().items.begin() + 1,
                                        PlaylistItem{"gone/x.mp3", std::nullopt, std::nullopt, std::nullopt});
    // Item index 4 is t[3]. The missing item counts in the index, but only the four matched items
    // are queued.
    run(LibraryCommand::play(PlayMode::Play, {TargetKind::PlaylistFrom, id}, 4));
    EXPECT_EQ(queued(), t);
    EXPECT_EQ(current(), t[3]);
    EXPECT_FALSE(h.app.pick_screen);
}

TEST_F(LibraryActions, PlayWhileShufflingRebuildsInOrderThenShufflesAgain) {
    start_playing("Album 1 of Aurora Lane");
    // Shuffle is on, seeded with 7, before the new play.
    h.app.playback().queue.set_shuffle(true, 7);
    const std::vector<uint32_t> t = album("Album 2 of Basalt").track_ids;
    // The new play rebuilds the queue in album order and turns shuffle back on, starting at the
    // first track.
    run(LibraryCommand::play(PlayMode::Play, {TargetKind::Album, album("Album 2 of Basalt").id}));
    EXPECT_EQ(queued(), t);
    EXPECT_TRUE(queue().shuffle());
    EXPECT_EQ(current(), t[0]);
    EXPECT_EQ(playing(), t[0]);
}

TEST_F(LibraryActions, ShuffleStartsAtTheFrameTimeModuloTheRows) {
    const std::vector<uint32_t> t = tracks("Album 1 of Aurora Lane", 5);
    show(t);
    // 1,000,003 mod 5 = 3; a negative time counts by its size.
    EXPECT_EQ(run_at(LibraryCommand::play(PlayMode::Shuffle, {TargetKind::View, 0}), 1'000'003), "Shuffling");
    EXPECT_EQ(queued(), t);
    EXPECT_TRUE(queue().shuffle());
    EXPECT_EQ(current(), t[3]);
    EXPECT_EQ(run_at(LibraryCommand::play(PlayMode::Shuffle, {TargetKind::View, 0}), INT64_MIN), "Shuffling");
    // For INT64_MIN the size is 2^63, and 2^63 mod 5 is 3, so this play also starts at t[3].
    EXPECT_EQ(current(), t[(uint64_t{1} << 63) % 5]);
}

TEST_F(LibraryActions, PlayNextKeepsTheRowsInOrderAfterTheCurrentEntry) {
    start_playing("Album 1 of Aurora Lane");
    // Jumps to the second entry, so the new rows go in at order position 2.
    h.app.playback().queue.jump_to(queue().entries()[1].id);
    const std::vector<uint32_t> before = queued();
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 3);
    show(t);
    EXPECT_EQ(run(LibraryCommand::play(PlayMode::PlayNext, {TargetKind::View, 0})), "Playing 3 next");
    std::vector<uint32_t> expected = before;
    // The old order with the three rows at positions 2 to 4, in the order they were shown.
    expected.insert(expected.begin() + 2, t.begin(), t.end());
    std::vector<uint32_t> order;
    // Checked in play order, which PlayNext changes, rather than in entry order.
    for (const uint32_t entry : queue().order()) order.push_back(*queue().entry(entry)->library_id);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(current(), before[1]);
}

TEST_F(LibraryActions, PlayNextOrAddToAnIdleQueuePlaysTheFirst) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 3);
    show(t);
    for (const PlayMode mode : {PlayMode::PlayNext, PlayMode::AddToQueue}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Each mode starts from an empty queue, no session and the picking screen up.
        h.app.playback().queue.clear();
        h.app.playback().session.reset();
        h.app.pick_screen = true;
        // With nothing playing, both modes start the first added row and show no message.
        EXPECT_EQ(run(LibraryCommand::play(mode, {TargetKind::View, 0})), std::nullopt);
        EXPECT_EQ(queued(), t);
        EXPECT_EQ(playing(), t[0]);
        EXPECT_FALSE(h.app.pick_screen);
    }
}

TEST_F(LibraryActions, AddToQueueStartsOnlyAfterAFailure) {
    start_playing("Album 1 of Aurora Lane");
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 2);
    show(t);
    const std::optional<uint32_t> was_playing = playing();
    // An ended track keeps its session, so adding only queues.
    h.app.now_playing.state = PlaybackState::Ended;
    EXPECT_EQ(run(LibraryCommand::play(PlayMode::AddToQueue, {TargetKind::View, 0})), "Added 2 to the queue");
    EXPECT_EQ(playing(), was_playing);
    h.app.now_playing.state = PlaybackState::Failed;
    // Every mode from 3 up adds to the queue.
    EXPECT_EQ(run({LibraryCommandTag::Play, 200, 0, static_cast<uint32_t>(TargetKind::View), 0, 0}), std::nullopt);
    // The 11 entries from the first album's play, plus two rows added in each of the two runs.
    EXPECT_EQ(queue().entries().size(), 11u + 4u);
    EXPECT_EQ(playing(), t[0]);
    EXPECT_EQ(queued().back(), t[1]);
}

TEST_F(LibraryActions, NothingToPlay) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 2);
    // Clearing the file path makes these two tracks unreachable.
    for (Track& track : lib().tracks) {
        if (track.id == t[0] || track.id == t[1]) track.file_path.clear();
    }
    struct Case {
        LibraryTarget target;
        std::vector<uint32_t> shown;
        const char* message;
    };
    // Unknown ids, an empty view and an unknown target kind (77) give one message. A shown list
    // whose rows are unknown or unreachable gives the other.
    const Case cases[] = {
        {{TargetKind::Track, unknown_id}, {}, "Nothing to play there."},
        {{TargetKind::Album, unknown_id}, {}, "Nothing to play there."},
        {{TargetKind::Playlist, unknown_id}, {}, "Nothing to play there."},
        {{TargetKind::View, 0}, {}, "Nothing to play there."},
        {{static_cast<TargetKind>(77), 0}, {}, "Nothing to play there."},
        {{TargetKind::View, 0}, {unknown_id}, "Those files aren't reachable right now. Scan their folder again."},
        {{TargetKind::View, 0}, t, "Those files aren't reachable right now. Scan their folder again."},
    };
    for (const Case& c : cases) {
        show(c.shown);
        for (const PlayMode mode : {PlayMode::Play, PlayMode::Shuffle, PlayMode::PlayNext, PlayMode::AddToQueue}) {
            EXPECT_EQ(run(LibraryCommand::play(mode, c.target)), c.message);
        }
    }
    // After all 28 runs, nothing was queued and nothing plays.
    EXPECT_TRUE(queue().entries().empty());
    EXPECT_FALSE(h.app.playback().session);
}

TEST_F(LibraryActions, PlayEntryNext) {
    start_playing("Album 1 of Aurora Lane");
    const uint32_t last = queue().entries().back().id;
    EXPECT_EQ(run({LibraryCommandTag::PlayEntryNext, 0, 0, last, 0, 0}), "Playing next");
    // The last entry now sits right after the current one, which is at position 0.
    EXPECT_EQ(queue().order()[1], last);
    // An unknown entry moves nothing.
    const std::vector<uint32_t> order(queue().order().begin(), queue().order().end());
    EXPECT_EQ(run({LibraryCommandTag::PlayEntryNext, 0, 0, unknown_id, 0, 0}), "Playing next");
    EXPECT_EQ(std::vector<uint32_t>(queue().order().begin(), queue().order().end()), order);
}

// --- playlists ----------------------------------------------------------------------

TEST_F(LibraryActions, AddToPlaylistCountsEveryResolvedId) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 2);
    const uint32_t id = playlist("Mix", {});
    // Four shown ids: two tracks, one id that names nothing, and a video.
    show({t[0], unknown_id, t[1], video_id()});
    // The message counts all four shown ids, while the playlist's track ids hold only the two
    // tracks.
    EXPECT_EQ(run({LibraryCommandTag::AddToPlaylist, 0, 0, id, static_cast<uint32_t>(TargetKind::View), 0}),
              "Added 4 tracks to Mix");
    EXPECT_EQ(lib().find_playlist(id)->track_ids(), t);
    EXPECT_TRUE(stored(persist::playlists_key));
    EXPECT_FALSE(lib().playlists_dirty);
    // An unknown playlist still says so, with no name.
    show({t[0]});
    EXPECT_EQ(run({LibraryCommandTag::AddToPlaylist, 0, 0, unknown_id, static_cast<uint32_t>(TargetKind::View), 0}),
              "Added 1 track to ");
}

TEST_F(LibraryActions, NamedRequestsAreCarriedOutAfterTheFrameEvents) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 3);
    show(t);
    // Two requests in one frame: a padded name, and a blank one with no target.
    h.app.ui.lib.requests.push_back(lib_request::CreatePlaylist{{TargetKind::View, 0}, "  Road trip "});
    h.app.ui.lib.requests.push_back(lib_request::CreatePlaylist{{TargetKind::None, 0}, "   "});
    h.frame();
    EXPECT_TRUE(h.app.ui.lib.requests.empty());
    ASSERT_EQ(lib().playlists.size(), 2u);
    // Names are trimmed. A blank name becomes "New playlist", with no items.
    EXPECT_EQ(lib().playlists[0].name, "Road trip");
    EXPECT_EQ(lib().playlists[0].track_ids(), t);
    EXPECT_EQ(lib().playlists[1].name, "New playlist");
    EXPECT_TRUE(lib().playlists[1].items.empty());
    // The toast left is the one from the second creation.
    EXPECT_EQ(h.app.ui.toast, "Made playlist New playlist");

    h.app.ui.toast.reset();
    h.app.ui.lib.requests.push_back(lib_request::RenamePlaylist{lib().playlists[0].id, " Long drive "});
    // Renaming to a blank name keeps the old name, and renames show no message.
    h.app.ui.lib.requests.push_back(lib_request::RenamePlaylist{lib().playlists[1].id, " "});
    h.frame();
    EXPECT_EQ(lib().playlists[0].name, "Long drive");
    EXPECT_EQ(lib().playlists[1].name, "New playlist");
    EXPECT_EQ(h.app.ui.toast, std::nullopt);
    // Reading the stored playlists into a fresh library shows the rename was saved.
    Library reread;
    const auto bytes = storage::read(h.host.storage, persist::playlists_key);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(persist::read_playlists(reread, *bytes));
    EXPECT_EQ(reread.playlists[0].name, "Long drive");
}

TEST_F(LibraryActions, NamePromptsAskAndTheirAnswersBecomeRequests) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 2);
    show(t);
    // x carries the target kind, here View, so the new playlist takes the shown rows.
    run({LibraryCommandTag::NewPlaylistFrom, 0, 0, static_cast<uint32_t>(TargetKind::View), 0, 0});
    ASSERT_TRUE(h.app.ui.lib.prompt);
    EXPECT_EQ(h.app.ui.lib.prompt->title, "Name your playlist");
    EXPECT_EQ(h.app.ui.lib.prompt->text, "");
    h.app.ui.lib.prompt->text = "Road trip";
    // Confirming queues a request, which the next frame carries out.
    h.app.ui.lib.confirm_prompt();
    h.frame();
    ASSERT_EQ(lib().playlists.size(), 1u);
    EXPECT_EQ(lib().playlists[0].track_ids(), t);

    // A plain new playlist has no target and so starts empty.
    run({LibraryCommandTag::NewPlaylist, 0, 0, 0, 0, 0});
    ASSERT_TRUE(h.app.ui.lib.prompt);
    h.app.ui.lib.prompt->text = "Empty";
    h.app.ui.lib.confirm_prompt();
    h.frame();
    ASSERT_EQ(lib().playlists.size(), 2u);
    EXPECT_TRUE(lib().playlists[1].items.empty());

    const uint32_t id = lib().playlists[0].id;
    run({LibraryCommandTag::RenamePlaylist, 0, 0, id, 0, 0});
    ASSERT_TRUE(h.app.ui.lib.prompt);
    EXPECT_EQ(h.app.ui.lib.prompt->title, "Rename playlist");
    // The rename prompt starts from the playlist's current name.
    EXPECT_EQ(h.app.ui.lib.prompt->text, "Road trip");
    h.app.ui.lib.prompt->text = "Long drive";
    h.app.ui.lib.confirm_prompt();
    h.frame();
    EXPECT_EQ(lib().find_playlist(id)->name, "Long drive");

    // An unknown playlist starts from an empty name.
    run({LibraryCommandTag::RenamePlaylist, 0, 0, unknown_id, 0, 0});
    ASSERT_TRUE(h.app.ui.lib.prompt);
    EXPECT_EQ(h.app.ui.lib.prompt->text, "");
}

TEST_F(LibraryActions, DeletingTheOpenPlaylistGoesBack) {
    const uint32_t id = playlist("Mix", tracks("Album 2 of Basalt", 2));
    // The playlist is opened in the Playlists section before it is deleted.
    h.app.ui.lib.show_section(h.app.ui, LibSection::Playlists);
    h.app.ui.lib.open_item(h.app.ui, OpenItemKind::Playlist, id);
    EXPECT_EQ(run({LibraryCommandTag::DeletePlaylist, 0, 0, id, 0, 0}), "Deleted Mix");
    EXPECT_EQ(lib().find_playlist(id), nullptr);
    // Deleting the open playlist closes it but leaves the section as it was.
    EXPECT_EQ(h.app.ui.lib.open.kind, OpenItemKind::None);
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Playlists);
    EXPECT_TRUE(stored(persist::playlists_key));
    // Deleting an id that is already gone still answers, with no name.
    EXPECT_EQ(run({LibraryCommandTag::DeletePlaylist, 0, 0, id, 0, 0}), "Deleted ");
}

TEST_F(LibraryActions, EditingItems) {
    const std::vector<uint32_t> t = tracks("Album 2 of Basalt", 3);
    const uint32_t id = playlist("Mix", t);
    struct Case {
        LibraryCommand command;
        std::vector<uint32_t> items;
    };
    const auto move = [&](int8_t step, uint32_t index) {
        // The signed step goes through uint8_t, so -128 travels as 0x80 and the App reads it back
        // as -128.
        return LibraryCommand{LibraryCommandTag::MovePlaylistItem, static_cast<uint8_t>(step), 0, id, index, 0};
    };
    const auto remove = [&](uint32_t index) {
        return LibraryCommand{LibraryCommandTag::RemoveFromPlaylist, 0, 0, id, index, 0};
    };
    // The cases run in turn on the same playlist. +1 at 0 swaps the first two, -128 at 2 takes
    // t[2] to the front, and +127 at 0 takes it to the end. An index of all ones, removals past
    // the end and an unknown playlist change nothing. Removing at 1 drops t[0].
    const Case cases[] = {
        {move(1, 0), {t[1], t[0], t[2]}},
        {move(-128, 2), {t[2], t[1], t[0]}},
        {move(127, 0), {t[1], t[0], t[2]}},
        {move(1, 0xFFFF'FFFF), {t[1], t[0], t[2]}},
        {remove(3), {t[1], t[0], t[2]}},  // past the end: stored all the same
        {remove(0xFFFF'FFFF), {t[1], t[0], t[2]}},
        {remove(1), {t[1], t[2]}},
        {{LibraryCommandTag::RemoveFromPlaylist, 0, 0, unknown_id, 0, 0}, {t[1], t[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command.tag) * 1000 + c.command.y);
        // The stored file is deleted before each case, so the check below sees a fresh save.
        fs::remove(fs::path(h.folder.path()) / "library%2fplaylists.bin");
        const uint64_t changes = lib().change_counter;
        EXPECT_EQ(run(c.command), std::nullopt);
        EXPECT_EQ(lib().find_playlist(id)->track_ids(), c.items);
        // The change counter goes up by exactly one, even when nothing moved.
        EXPECT_EQ(lib().change_counter, changes + 1);
        EXPECT_TRUE(stored(persist::playlists_key));
    }
}

TEST_F(LibraryActions, ExportSuggestsASafeFileName) {
    struct Case {
        const char* name;
        uint8_t format;
        const char* file;
        const char* type;
    };
    // Format 0 gives .m3u8 and any other value .pls. Slashes, colons, tabs, control characters,
    // dots, backslashes and an ideographic space each become '_'. Plain spaces stay inside the
    // name and are trimmed at the ends. Other scripts pass through, and a blank name leaves just
    // the extension.
    const Case cases[] = {
        {"Road/Trip: 2024", 1, "Road_Trip_ 2024.pls", "audio/x-scpls"},
        {"Road/Trip: 2024", 0, "Road_Trip_ 2024.m3u8", "audio/x-mpegurl"},
        {"\u041f\u0435\u0441\u043d\u0438 \u65e5\u672c \u0663", 7,
         "\u041f\u0435\u0441\u043d\u0438 \u65e5\u672c \u0663.pls", "audio/x-scpls"},
        {"a\tb\x01../..\\c", 0, "a_b_______c.m3u8", "audio/x-mpegurl"},
        {"\u3000 x ", 0, "_ x.m3u8", "audio/x-mpegurl"},
        {"  ", 0, ".m3u8", "audio/x-mpegurl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.app.host_requests.clear();
        // Each case makes its own playlist, then renames it directly in the library.
        const uint32_t id = playlist("x", tracks("Album 2 of Basalt", 2));
        lib().playlists.back().name = c.name;
        EXPECT_EQ(run({LibraryCommandTag::ExportPlaylist, c.format, 0, id, 0, 0}), std::nullopt);
        ASSERT_EQ(h.app.host_requests.size(), 1u);
        const auto& save = std::get<host_request::SaveFile>(h.app.host_requests[0]);
        EXPECT_EQ(save.suggested_name, c.file);
        EXPECT_EQ(save.media_type, c.type);
        // The file's text is the library's own export text for the same folder.
        EXPECT_EQ(save.contents("/lists"), lib().export_playlist(id, c.format != 0)->text_in("/lists"));
    }
    h.app.host_requests.clear();
    // A 10,000-character name is not shortened.
    const uint32_t long_name = playlist(std::string(10'000, 'n'), {});
    run({LibraryCommandTag::ExportPlaylist, 0, 0, long_name, 0, 0});
    EXPECT_EQ(std::get<host_request::SaveFile>(h.app.host_requests.at(0)).suggested_name,
              std::string(10'000, 'n') + ".m3u8");
    h.app.host_requests.clear();
    // An unknown playlist asks for no save and shows no message.
    EXPECT_EQ(run({LibraryCommandTag::ExportPlaylist, 0, 0, unknown_id, 0, 0}), std::nullopt);
    EXPECT_TRUE(h.app.host_requests.empty());
}

// --- folders and links ------------------------------------------------------------------

TEST_F(LibraryActions, FolderRequests) {
    // Adds a second root, not connected, that can be targeted by index 1.
    lib().roots.push_back({"dir:/media/elsewhere", "/media/elsewhere", false});
    const std::string tree_key = lib().roots[0].key;
    using Requests = std::vector<HostRequest>;
    struct Case {
        LibraryCommand command;
        std::optional<std::string> message;
        Requests requests;
    };
    // Rescan works by index 1 or by all ones. An index past the roots still says "Scanning…" but
    // asks for nothing. RemoveFolder past the end does nothing. Link kinds 0 and 4 open the same
    // target. Reserved tags and an unknown tag 200 do nothing.
    const Case cases[] = {
        {{LibraryCommandTag::Rescan, 0, 0, 1, 0, 0},
         "Scanning\u2026",
         {host_request::ScanFolder{"dir:/media/elsewhere"}}},
        {{LibraryCommandTag::Rescan, 0, 0, 0xFFFF'FFFF, 0, 0},
         "Scanning\u2026",
         {host_request::ScanFolder{tree_key}, host_request::ScanFolder{"dir:/media/elsewhere"}}},
        {{LibraryCommandTag::Rescan, 0, 0, 2, 0, 0}, "Scanning\u2026", {}},
        {{LibraryCommandTag::RemoveFolder, 0, 0, 2, 0, 0}, std::nullopt, {}},
        {{LibraryCommandTag::RemoveFolder, 0, 0, 0xFFFF'FFFF, 0, 0}, std::nullopt, {}},
        {{LibraryCommandTag::AddFolder, 0, 0, 0, 0, 0}, std::nullopt, {host_request::AddLibraryFolder{}}},
        {{LibraryCommandTag::ImportPlaylist, 0, 0, 0, 0, 0}, std::nullopt, {host_request::ImportPlaylist{}}},
        {{LibraryCommandTag::OpenAboutLink, 0, 0, 0, 0, 0},
         std::nullopt,
         {host_request::OpenLink{"https://solvane.org/"}}},
        {{LibraryCommandTag::OpenAboutLink, 4, 0, 0, 0, 0},
         std::nullopt,
         {host_request::OpenLink{"https://solvane.org/"}}},
        {{LibraryCommandTag::OpenAboutLink, 1, 0, 0, 0, 0},
         std::nullopt,
         {host_request::OpenLink{"https://mastodon.social/@solvane"}}},
        {{LibraryCommandTag::OpenAboutLink, 5, 0, 0, 0, 0},
         std::nullopt,
         {host_request::OpenLink{"https://github.com/solvane/solvane/issues"}}},
        {{LibraryCommandTag::Reserved21, 0, 0, 0, 0, 0}, std::nullopt, {}},
        {{LibraryCommandTag::Reserved22, 0, 0, 0, 0, 0}, std::nullopt, {}},
        {{static_cast<LibraryCommandTag>(200), 0, 0, 0, 0, 0}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command.tag) * 1000 + c.command.a);
        h.app.host_requests.clear();
        EXPECT_EQ(run(c.command), c.message);
        ASSERT_EQ(h.app.host_requests.size(), c.requests.size());
        for (size_t i = 0; i < c.requests.size(); ++i) {
            // Requests are compared by alternative, and for scans and links also by their payload.
            EXPECT_EQ(h.app.host_requests[i].index(), c.requests[i].index());
            if (const auto* scan = std::get_if<host_request::ScanFolder>(&c.requests[i])) {
                EXPECT_EQ(std::get<host_request::ScanFolder>(h.app.host_requests[i]).folder_key, scan->folder_key);
            }
            if (const auto* link = std::get_if<host_request::OpenLink>(&c.requests[i])) {
                EXPECT_EQ(std::get<host_request::OpenLink>(h.app.host_requests[i]).target, link->target);
            }
        }
    }
    // No case removed a root.
    EXPECT_EQ(lib().roots.size(), 2u);
}

TEST_F(LibraryActions, TheLicenceNoticesAreSavedForEveryOtherLink) {
    // Link kinds other than those in the previous test save the licence notices file instead of
    // opening a link.
    for (const uint8_t kind : {2, 3, 6, 255}) {
        h.app.host_requests.clear();
        EXPECT_EQ(run({LibraryCommandTag::OpenAboutLink, kind, 0, 0, 0, 0}), std::nullopt);
        const auto& save = std::get<host_request::SaveFile>(h.app.host_requests.at(0));
        EXPECT_EQ(save.suggested_name, "solvane-licenses.md");
        EXPECT_EQ(save.media_type, "text/markdown");
        const std::string text = save.contents("/anywhere");
        EXPECT_TRUE(text.starts_with("# Licences of the libraries Solvane uses\n"));
        EXPECT_NE(text.find("## dav1d"), std::string::npos);
        EXPECT_EQ(text, about::license_notices());
    }
}

TEST_F(LibraryActions, RemovingAFolderForgetsItsTracksAndSaves) {
    const std::string key = lib().roots[0].key;
    start_playing("Album 1 of Aurora Lane");
    // The message names the folder by its last path component.
    EXPECT_EQ(run({LibraryCommandTag::RemoveFolder, 0, 0, 0, 0, 0}),
              "Removed " + fs::path(test::library_tree()).filename().string() + " from the library");
    EXPECT_TRUE(lib().roots.empty());
    EXPECT_TRUE(lib().tracks.empty());
    EXPECT_TRUE(lib().albums.empty());
    EXPECT_TRUE(stored(persist::index_key));
    EXPECT_FALSE(lib().index_dirty);
    ASSERT_EQ(h.app.host_requests.size(), 1u);
    EXPECT_EQ(std::get<host_request::FolderRemoved>(h.app.host_requests[0]).folder_key, key);
    // What plays goes on from the queue.
    EXPECT_EQ(queue().entries().size(), 11u);
}

// --- favourites and history ------------------------------------------------------------

TEST_F(LibraryActions, HeartsOneAtATime) {
    const uint32_t track = tracks("Album 2 of Basalt", 1)[0];
    const std::string title(lib().find_track(track)->display_title());
    const std::string video(lib().videos.front().display_title());
    struct Case {
        uint32_t id;
        std::optional<std::string> message;
        bool favorite;
    };
    // In turn: add then remove a track, add a video, then try an unknown id, which gives no
    // message.
    const Case cases[] = {
        {track, "Added " + title + " to favorites", true},
        {track, "Removed " + title + " from favorites", false},
        {video_id(), "Added " + video + " to favorites", true},
        {unknown_id, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({LibraryCommandTag::ToggleFavorite, 0, 0, c.id, 0, 0}), c.message);
        EXPECT_EQ(lib().is_favorite(c.id), c.favorite);
    }
    EXPECT_TRUE(stored(persist::favorites_key));
    EXPECT_FALSE(lib().favorites_dirty);
}

TEST_F(LibraryActions, TheHeartOfWhatPlays) {
    // Nothing is playing yet.
    EXPECT_EQ(h.run(cmd::ToggleFavorite{}), "Only what is in your library can be a favorite");
    start_playing("Album 2 of Basalt");
    const uint32_t track = *current();
    const std::string title(lib().find_track(track)->display_title());
    EXPECT_EQ(h.run(cmd::ToggleFavorite{}), "Added " + title + " to favorites");
    EXPECT_TRUE(lib().is_favorite(track));
    EXPECT_EQ(h.run(cmd::ToggleFavorite{}), "Removed " + title + " from favorites");
    // An entry from outside the library, made current.
    h.app.playback().queue.push("/elsewhere/x.mp3", "x", std::nullopt);
    h.app.playback().queue.jump_to(queue().entries().back().id);
    EXPECT_EQ(h.run(cmd::ToggleFavorite{}), "Only what is in your library can be a favorite");
}

TEST_F(LibraryActions, HeartsForAWholeAlbum) {
    const Album& hits = album("Summer Hits");
    ASSERT_EQ(hits.track_ids.size(), 12u);
    const LibraryCommand toggle{LibraryCommandTag::ToggleFavorites,       0,       0,
                                static_cast<uint32_t>(TargetKind::Album), hits.id, 0};
    // All 12 are favorites first, so the toggle removes them all.
    for (const uint32_t id : hits.track_ids) lib().set_favorite(id, true);
    EXPECT_EQ(run(toggle), "Removed 12 songs from favorites");
    EXPECT_TRUE(std::ranges::none_of(hits.track_ids, [&](uint32_t id) { return lib().is_favorite(id); }));
    // All but the sixth track are favorites, so the toggle adds only that one.
    for (const uint32_t id : hits.track_ids) lib().set_favorite(id, id != hits.track_ids[5]);
    EXPECT_EQ(run(toggle), "Added 1 song to favorites");
    EXPECT_TRUE(std::ranges::all_of(hits.track_ids, [&](uint32_t id) { return lib().is_favorite(id); }));
    EXPECT_TRUE(stored(persist::favorites_key));
    // An unknown album gives no targets and so no message.
    EXPECT_EQ(run({LibraryCommandTag::ToggleFavorites, 0, 0, static_cast<uint32_t>(TargetKind::Album), unknown_id, 0}),
              std::nullopt);
}

TEST_F(LibraryActions, RemovingFromHistory) {
    const uint32_t track = tracks("Album 2 of Basalt", 1)[0];
    const uint64_t seq = lib().record_play(track, 1'700'000'000, 60'000, true).seq;
    // seq + 1 names no entry, so there is no message and nothing is stored.
    EXPECT_EQ(run(LibraryCommand::remove_from_history(seq + 1)), std::nullopt);
    EXPECT_FALSE(stored(persist::history_key));
    EXPECT_EQ(lib().history.size(), 1u);
    EXPECT_EQ(run(LibraryCommand::remove_from_history(seq)), "Removed from history");
    EXPECT_TRUE(lib().history.empty());
    EXPECT_TRUE(stored(persist::history_key));
}

TEST_F(LibraryActions, ClearingHistoryAsksFirst) {
    const uint32_t track = tracks("Album 2 of Basalt", 1)[0];
    lib().record_play(track, 1'700'000'000, 60'000, true);
    // Asking opens the dialog but shows no toast.
    EXPECT_EQ(run({LibraryCommandTag::AskClearHistory, 0, 0, 0, 0, 0}), std::nullopt);
    ASSERT_TRUE(h.app.now_playing.dialog);
    const DialogModel& model = *h.app.now_playing.dialog;
    EXPECT_EQ(model.title, "Clear history?");
    EXPECT_EQ(model.paragraphs,
              std::vector<std::string>{"This forgets every song and video you played, with the play counts and "
                                       "last-played dates. Your library, favorites and playlists stay as they are. "
                                       "It cannot be undone."});
    ASSERT_EQ(model.buttons.size(), 2u);
    EXPECT_EQ(model.buttons[0].label, "Clear history");
    EXPECT_TRUE(model.buttons[0].primary);
    EXPECT_EQ(model.buttons[1].label, "Cancel");
    EXPECT_FALSE(model.buttons[1].primary);
    // Back does not leave it; Cancel keeps the history.
    h.run(cmd::DialogBack{});
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::ClearHistory);
    // ApplySetting 1 answers the second button, Cancel; 0 below answers Clear history.
    EXPECT_EQ(h.run(cmd::ApplySetting{1}), std::nullopt);
    EXPECT_FALSE(h.app.dialogs().dialog.open);
    EXPECT_EQ(lib().history.size(), 1u);
    EXPECT_FALSE(stored(persist::history_key));

    run({LibraryCommandTag::AskClearHistory, 0, 0, 0, 0, 0});
    EXPECT_EQ(h.run(cmd::ApplySetting{0}), "History cleared");
    EXPECT_FALSE(h.app.dialogs().dialog.open);
    EXPECT_FALSE(h.app.now_playing.dialog);
    EXPECT_TRUE(lib().history.empty());
    Library reread;
    // A play is recorded before the read, to show that reading the cleared store leaves no entries
    // behind.
    reread.record_play(track, 1, 1, true);
    const auto bytes = storage::read(h.host.storage, persist::history_key);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(persist::read_history(reread, *bytes));
    EXPECT_TRUE(reread.history.empty());
}

// --- the screen's own state ------------------------------------------------------------

TEST_F(LibraryActions, SortingDropsTheCachedList) {
    // A shown list and a scroll of 300, both of which the sort should reset.
    show({1, 2});
    h.app.ui.lib.scroll = 300;
    h.app.ui.redraw = false;
    EXPECT_EQ(run({LibraryCommandTag::SetSort, static_cast<uint8_t>(SortMode::Artist), 0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(h.app.ui.lib.sort_key, SortMode::Artist);
    // b of 0 gives descending order.
    EXPECT_FALSE(h.app.ui.lib.sort_ascending);
    EXPECT_EQ(h.app.ui.lib.scroll, 0);
    EXPECT_FALSE(h.app.ui.lib.view);
    EXPECT_TRUE(h.app.ui.redraw);
    run({LibraryCommandTag::SetSort, static_cast<uint8_t>(SortMode::Title), 1, 0, 0, 0});
    EXPECT_TRUE(h.app.ui.lib.sort_ascending);
}

TEST_F(LibraryActions, VisualizerSwitches) {
    struct Case {
        uint16_t secs;
        bool random;
        bool reduced;
        std::optional<std::string> message;
    };
    // 120 seconds show as "2 min". Reduced motion gives its own message, while cycling still turns
    // on.
    const Case cases[] = {
        {120, false, false, "Cycling effects: in turn, every 2 min"},
        {30, true, false, "Cycling effects: random, every 30 s"},
        {30, false, true, "Cycling on, but motion is reduced: effects stay put"},
    };
    const LibraryCommand cycle{LibraryCommandTag::ToggleSceneCycling, 0, 0, 0, 0, 0};
    for (const Case& c : cases) {
        h.app.app_settings.viz_cycle = false;
        h.app.app_settings.viz_secs = c.secs;
        h.app.app_settings.viz_random = c.random;
        h.app.ui.reduce_motion = c.reduced;
        EXPECT_EQ(run(cycle), c.message);
        EXPECT_TRUE(h.app.app_settings.viz_cycle);
        // The switch is saved under the app settings each time.
        const auto stored_settings = h.stored("settings/app");
        ASSERT_TRUE(stored_settings);
        EXPECT_NE(stored_settings->find("viz_cycle"), std::string::npos);
        EXPECT_EQ(run(cycle), "Cycling off");
        EXPECT_FALSE(h.app.app_settings.viz_cycle);
    }
    const bool names = h.app.ui.lib.title_overlay;
    run({LibraryCommandTag::ToggleVisualizerNames, 0, 0, 0, 0, 0});
    EXPECT_EQ(h.app.ui.lib.title_overlay, !names);
    const bool running = h.app.ui.lib.viz_running;
    EXPECT_EQ(run({LibraryCommandTag::SwitchVisualizer, 0, 0, 0, 0, 0}), std::nullopt);
    EXPECT_EQ(h.app.ui.lib.viz_running, !running);
}

// --- any command, any payload ------------------------------------------------------

// The queue's play order holds each entry once, and the current entry is in it.
void expect_queue_whole(const PlayQueue& queue) {
    // Both lists are sorted, so equality means the order holds exactly the entries' ids, each as
    // many times as among the entries.
    std::vector<uint32_t> entries;
    for (const QueueEntry& e : queue.entries()) entries.push_back(e.id);
    std::vector<uint32_t> order(queue.order().begin(), queue.order().end());
    std::ranges::sort(entries);
    std::ranges::sort(order);
    EXPECT_EQ(order, entries);
    // When there is a current position, it lies within the order and names an entry that exists.
    if (const auto at = queue.current_position()) {
        ASSERT_LT(*at, queue.order().size());
        EXPECT_NE(queue.entry(queue.order()[*at]), nullptr);
    }
}

TEST_F(LibraryActions, RandomCommandsKeepTheQueueAndTheStoresWhole) {
    // The fixed seed 52 makes a failure repeat on every run.
    std::mt19937 random(52);
    const auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
    // An id of something that exists, or of nothing.
    const auto any_id = [&]() -> uint32_t {
        switch (pick(8)) {
            case 0: return lib().tracks.empty() ? 1 : lib().tracks[pick(lib().tracks.size())].id;
            case 1: return lib().albums.empty() ? 1 : lib().albums[pick(lib().albums.size())].id;
            case 2: return lib().artists.empty() ? 1 : lib().artists[pick(lib().artists.size())].id;
            case 3: return lib().playlists.empty() ? 1 : lib().playlists[pick(lib().playlists.size())].id;
            case 4: return queue().entries().empty() ? 1 : queue().entries()[pick(queue().entries().size())].id;
            case 5: return lib().videos.empty() ? 1 : lib().videos[pick(lib().videos.size())].id;
            case 6: return 0xFFFF'FFFF;
            default: return pick(64);
        }
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        // About one step in ten shows a new list of up to 39 ids.
        if (pick(10) == 0) {
            std::vector<uint32_t> shown(pick(40));
            for (uint32_t& id : shown) id = any_id();
            show(std::move(shown));
        }
        // Any of tag values 0 to 27, with random bytes for a and b and picked ids for x, y and z.
        LibraryCommand c{static_cast<LibraryCommandTag>(pick(28)),
                         static_cast<uint8_t>(random()),
                         static_cast<uint8_t>(random()),
                         any_id(),
                         any_id(),
                         any_id()};
        if (c.tag == LibraryCommandTag::ExportPlaylist || c.tag == LibraryCommandTag::OpenAboutLink) {
            h.app.host_requests.clear();
        }
        // Folders leave seldom, or nothing would be left to act on.
        if (c.tag == LibraryCommandTag::RemoveFolder && pick(20) != 0) c.x = 7;
        if (pick(2) == 0) c.x = pick(12);  // target kinds and small indexes
        // Half of the history removals take a sequence number that exists.
        if (c.tag == LibraryCommandTag::RemoveFromHistory && !lib().history.empty() && pick(2) == 0) {
            c = LibraryCommand::remove_from_history(lib().history[pick(lib().history.size())].seq);
        }
        // mt19937 gives values from 0 to 2^32 - 1, so the time ranges from -2^31 to 2^31 - 1,
        // negatives included.
        run_at(c, static_cast<int64_t>(random()) - (int64_t{1} << 31));
        // Half the steps also do one more thing: queue a create or rename request, record a play
        // of any id, or answer the dialog.
        switch (pick(8)) {
            case 0:
                h.app.ui.lib.requests.push_back(lib_request::CreatePlaylist{
                    {static_cast<TargetKind>(pick(12)), any_id()}, std::string(pick(3), '/')});
                break;
            case 1: h.app.ui.lib.requests.push_back(lib_request::RenamePlaylist{any_id(), "x\x01"}); break;
            case 2: lib().record_play(any_id(), 1'700'000'000 + step, 1000, true); break;
            case 3: h.run(cmd::ApplySetting{static_cast<uint8_t>(pick(3))}); break;
            default: break;
        }
        // The outbox is drained here directly, as the frame would.
        h.app.library_requests(h.host, h.now());
        expect_queue_whole(queue());
        // Every track id a playlist holds must still name a track.
        for (const Playlist& playlist : lib().playlists) {
            for (const uint32_t id : playlist.track_ids()) EXPECT_NE(lib().find_track(id), nullptr);
        }
    }
    // Every store written, so every one is read back.
    lib().index_dirty = lib().videos_dirty = lib().playlists_dirty = lib().favorites_dirty = lib().history_dirty = true;
    StorageItemStore store(h.host.storage);
    lib().save_all(store, h.now());
    const auto index = storage::read(h.host.storage, persist::index_key);
    ASSERT_TRUE(index);
    auto reread = persist::read_index(*index);
    // The index is read first into a new library, then the other stores into it, in the order
    // load_library uses.
    ASSERT_TRUE(reread) << reread.error();
    using Reader = persist::Result<void> (*)(Library&, std::span<const uint8_t>);
    const std::pair<std::string_view, Reader> kept[] = {{persist::playlists_key, persist::read_playlists},
                                                        {persist::favorites_key, persist::read_favorites},
                                                        {videos::index_key, videos::read_index},
                                                        {persist::history_key, persist::read_history}};
    for (const auto& [key, reader] : kept) {
        const auto bytes = storage::read(h.host.storage, key);
        ASSERT_TRUE(bytes) << key;
        const auto read = reader(*reread, *bytes);
        EXPECT_TRUE(read) << key << ": " << read.error();
    }
    // The playlist count and the favorites must match what was saved.
    EXPECT_EQ(reread->playlists.size(), lib().playlists.size());
    EXPECT_EQ(reread->favorites, lib().favorites);
}

}  // namespace
}  // namespace slx
