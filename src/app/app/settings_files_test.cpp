/*
 * Exercises the App's start and setup steps against a real storage folder. It covers the first-run
 * record in settings/setup, the preferences in settings/app, items that fail to parse being kept
 * aside, and the audio setters that write settings/audio. Each test calls start_step before
 * setup_step, because setup_step's folder step waits for the stores to have been read. The local
 * helpers view text as bytes for writing an item, read an item back as text, and stat an item's
 * file, so a test can tell from the inode whether the item was rewritten.
 */
#include <sys/stat.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Views the string's own characters as bytes without copying, so the span must not outlive the
// text it was made from.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Answers the literal "<absent>" for a missing item, which lets an expectation tell a missing item
// from an empty one.
std::string stored(const HostState& host, std::string_view key) {
    const auto bytes = storage::read(host.storage, key);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<absent>";
}

// Stats the item's file inside the storage directory. The tests take an unchanged st_ino, and in
// one test also an unchanged modification time, as proof that the item was not written again.
struct stat item_stat(const HostState& host, std::string_view key) {
    struct stat st {};
    // The stat must succeed, so calling this for an item that was never written fails the test.
    EXPECT_EQ(::stat((host.storage.dir + "/" + storage::file_name(key)).c_str(), &st), 0);
    return st;
}

// With no stored record, load_setup marks the state dirty with the library face and first_run set.
// The first setup_step therefore writes the record at once and then clears dirty.
TEST(SetupStep, FirstRunWritesTheSetupAtOnce) {
    // A first run opens on the library.
    test::AppHarness h;
    h.app.start_step(h.host);
    h.app.setup_step(h.host);
    // The library's stores were read with the rest, so the folder step ran.
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=library\nfolders=done\n");
    EXPECT_TRUE(h.app.setup.first_run);
    EXPECT_TRUE(h.app.started());
    EXPECT_EQ(h.app.setup.face, Face::Library);
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Library);
    EXPECT_EQ(h.app.setup.folders, FolderStep::Done);
    EXPECT_FALSE(h.app.setup.dirty);
}

TEST(SetupStep, FirstRunWalksTheDefaultFoldersOfAnEmptyLibrary) {
    // Four user-dirs.dirs texts are tried. A Music entry plus a Videos entry whose folder is
    // missing gives one walk. Music set to plain $HOME also walks home/Music. $HOME/ with a
    // trailing slash walks nothing and keeps a note. An empty file walks nothing, even though a
    // Music folder exists.
    const struct {
        const char* dirs;  // user-dirs.dirs
        // Whether the case creates $HOME/Music before the App starts.
        bool music_inside;
        // How many folder walks setup_step is expected to start.
        size_t walks;
        // The note the setup is expected to keep; an empty string means no note.
        const char* note;
    } cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Nowhere\"\n", true, 1, ""},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", true, 1, ""},
        {"XDG_MUSIC_DIR=\"$HOME/\"\n", false, 0,
         "Your Music folder is set to your home folder \u2014 add a folder instead."},
        {"", true, 0, ""},
    };
    for (const auto& c : cases) {
        test::AppHarness h;
        const std::string home = h.folder.path();
        // Each case gets its own harness and temporary home, so ~/.config/user-dirs.dirs is
        // written fresh every time.
        ASSERT_EQ(::mkdir((home + "/.config").c_str(), 0700), 0);
        if (c.music_inside) {
            ASSERT_EQ(::mkdir((home + "/Music").c_str(), 0700), 0);
        }
        std::FILE* f = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
        std::fputs(c.dirs, f);
        std::fclose(f);
        h.app.start_step(h.host);
        h.app.setup_step(h.host);
        // A walk that setup_step starts shows up as an entry in host.roots, whose value is the
        // folder's path.
        EXPECT_EQ(h.host.roots.size(), c.walks) << c.dirs;
        if (c.walks == 1) {
            EXPECT_EQ(h.host.roots.begin()->second, home + "/Music");
        }
        EXPECT_EQ(h.app.setup.note, c.note) << c.dirs;
        // The folder step ends as Done in every case, whether or not it walked anything, so it
        // does not run again on the next step.
        EXPECT_EQ(h.app.setup.folders, FolderStep::Done);
    }
}

// A root already in host.roots, as from a folder named on the command line, counts even though the
// library has no roots yet. No default folder is added, and roots stays at that one entry.
TEST(SetupStep, NoDefaultFoldersWhenTheLibraryHasFolders) {
    test::AppHarness h;
    const std::string home = h.folder.path();
    ASSERT_EQ(::mkdir((home + "/Music").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((home + "/.config").c_str(), 0700), 0);
    std::FILE* f = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
    std::fputs("XDG_MUSIC_DIR=\"$HOME/Music\"\n", f);
    std::fclose(f);
    h.host.roots.emplace("dir:/elsewhere", "/elsewhere");
    h.app.start_step(h.host);
    h.app.setup_step(h.host);
    EXPECT_EQ(h.host.roots.size(), 1u);
    EXPECT_EQ(h.app.setup.folders, FolderStep::Done);
}

// The same stored player face is tried with an empty queue and with one queued item.
TEST(SetupStep, AStoredPlayerFaceWaitsForTheQueue) {
    // With nothing restored the library follows; with an item playing the player stays.
    for (const bool playing : {false, true}) {
        test::AppHarness h;
        const std::string text = "slx-setup 1\nface=player\nfolders=done\n";
        ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/setup", bytes_of(text)));
        // The inode is taken before the App starts, so a later check can show the item was never
        // replaced.
        const struct stat before = item_stat(h.host, "settings/setup");
        h.app.start_step(h.host);
        h.app.setup_step(h.host);
        EXPECT_FALSE(h.app.setup.first_run);
        EXPECT_EQ(h.app.setup.face, Face::Player);
        EXPECT_EQ(h.app.ui.lib.face, LibFace::Player);
        EXPECT_EQ(h.app.setup.folders, FolderStep::Done);
        // load_setup sets this flag because the stored face is the player. It stays set until
        // persistence reports the queue restored.
        EXPECT_TRUE(h.app.setup.library_when_restored);

        // A second step before the queue is restored changes nothing.
        h.app.setup_step(h.host);
        EXPECT_TRUE(h.app.setup.library_when_restored);
        // Nothing changed the record, so the item was never rewritten.
        EXPECT_EQ(item_stat(h.host, "settings/setup").st_ino, before.st_ino);
        if (playing) h.app.playback().queue.push(test::testdata("wav/sine-s16.wav"), "x", std::nullopt);
        // Once the queue counts as restored, an empty queue with no session turns the screen to
        // the library, and this same step stores that face. With an item queued, the player stays
        // and the text is unchanged.
        h.app.persistence().queue_restored = true;
        h.app.setup_step(h.host);
        EXPECT_FALSE(h.app.setup.library_when_restored);
        EXPECT_EQ(h.app.ui.lib.face, playing ? LibFace::Player : LibFace::Library);
        EXPECT_EQ(stored(h.host, "settings/setup"), playing ? text : "slx-setup 1\nface=library\nfolders=done\n");
    }
}

TEST(SetupStep, TheItemIsRewrittenWhenTheRecordChanges) {
    test::AppHarness h;
    ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/setup", bytes_of("slx-setup 1\nfolders=done\n")));
    h.app.start_step(h.host);
    h.app.setup_step(h.host);  // no face line: the face is set and stored
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=library\nfolders=done\n");
    // The folder step runs again and stores its end.
    h.app.setup.folders = FolderStep::Todo;
    h.app.setup_step(h.host);
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=library\nfolders=done\n");
    // A switch of the face is stored too.
    h.app.set_face(LibFace::Player);
    h.app.setup_step(h.host);
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=player\nfolders=done\n");
}

// A stored library face already matches the screen the App opens on, so the record reads back
// exactly as it was written.
TEST(SetupStep, AStoredLibraryFaceFollowsTheScreenShown) {
    test::AppHarness h;
    ASSERT_TRUE(
        storage::write_atomic(h.host.storage, "settings/setup", bytes_of("slx-setup 1\nface=library\nfolders=done\n")));
    h.app.start_step(h.host);
    h.app.setup_step(h.host);
    EXPECT_EQ(h.app.setup.face, Face::Library);
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Library);
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=library\nfolders=done\n");
}

// start_step reads the item only once. The first call picks up tooltips=0, and a second call after
// the item has changed leaves viz_cycle false.
TEST(AppSettingsItem, ReadOnceAndWrittenWhole) {
    test::AppHarness h;
    ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/app", bytes_of("slx-app-settings 1\ntooltips=0\n")));
    h.app.start_step(h.host);
    EXPECT_FALSE(h.app.app_settings.tooltips);
    ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/app", bytes_of("slx-app-settings 1\nviz_cycle=1\n")));
    h.app.start_step(h.host);
    EXPECT_FALSE(h.app.app_settings.viz_cycle);

    // A store writes every field in a fixed order, including those still at their defaults, so the
    // item is always replaced whole.
    h.app.app_settings = AppSettings{};
    h.app.store_app_settings(h.host);
    EXPECT_EQ(stored(h.host, "settings/app"),
              "slx-app-settings 1\nauto_check=0\nlast_check=0\nskipped=\nintegration=ask\ndefault_player=ask\n"
              "tooltips=1\nviz_cycle=0\nviz_random=0\nviz_secs=60\nhistory_paused=0\n");
}

// A missing item is not an error: start completes, the defaults stand, and nothing is written
// back.
TEST(AppSettingsItem, MissingItemLeavesTheDefaults) {
    test::AppHarness h;
    h.app.start_step(h.host);
    EXPECT_TRUE(h.app.started());
    EXPECT_EQ(h.app.app_settings, AppSettings{});
    EXPECT_EQ(stored(h.host, "settings/app"), "<absent>");
}

TEST(SettingsKeepAside, RejectedItemsAreKeptAndReplacedByTheNextWrite) {
    test::AppHarness h;
    // Both texts are rejected: the app item has header version 2, and the setup item has a stray
    // byte on its face line.
    const std::string newer = "slx-app-settings 2\ntooltips=0\n";
    const std::string broken = "slx-setup 1\nface=player\xff\n";
    ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/app", bytes_of(newer)));
    ASSERT_TRUE(storage::write_atomic(h.host.storage, "settings/setup", bytes_of(broken)));

    ::testing::internal::CaptureStderr();
    h.app.start_step(h.host);
    h.app.setup_step(h.host);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err,
              "solvane: settings/setup could not be read; a copy is kept as settings/setup-unreadable\n"
              "solvane: settings/app could not be read; a copy is kept as settings/app-unreadable\n");
    // A rejected item counts as missing: AppSettings keep their defaults, the run is a first run,
    // and a fresh setup record replaces the bad one.
    EXPECT_EQ(h.app.app_settings, AppSettings{});
    EXPECT_TRUE(h.app.setup.first_run);
    EXPECT_EQ(stored(h.host, "settings/setup-unreadable"), broken);
    EXPECT_EQ(stored(h.host, "settings/app-unreadable"), newer);
    EXPECT_EQ(stored(h.host, "settings/setup"), "slx-setup 1\nface=library\nfolders=done\n");

    // The next store writes settings/app with the version 1 header and leaves the copy kept aside
    // untouched.
    h.app.app_settings.viz_cycle = true;
    h.app.store_app_settings(h.host);
    EXPECT_TRUE(stored(h.host, "settings/app").starts_with("slx-app-settings 1\n"));
    EXPECT_EQ(stored(h.host, "settings/app-unreadable"), newer);
}

// Opening a file first gives the App a session, so the change can be seen in both the stored item
// and the session's own copy.
TEST(AudioSetters, AChangeIsStoredAndPassedOnOnce) {
    test::AppHarness h;
    h.open("wav/sine-s16.wav");
    // A request for 1 second is adjusted to 2. That 2 is what gets stored, what the playback
    // settings hold and what reaches the session.
    h.app.set_crossfade_secs(h.host, 1);
    EXPECT_EQ(stored(h.host, "settings/audio"),
              "slx-audio-settings 1\ncrossfade=0\ncrossfade_secs=2\nauto_level=0\ntarget_lufs=-14\nlevel_mode=track\n");
    EXPECT_EQ(h.app.playback().audio_settings.crossfade_secs, 2);
    EXPECT_EQ(h.app.playback().session->audio_settings.crossfade_secs, 2);

    // Setting the value it already has writes nothing, since inode and modification time both stay
    // the same.
    const struct stat before = item_stat(h.host, "settings/audio");
    h.app.set_crossfade_secs(h.host, 2);
    const struct stat after = item_stat(h.host, "settings/audio");
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Without an open file, each setter still changes and stores its field. A target of -40 is stored
// as -23, and true for the level mode means album.
TEST(AudioSetters, EachSetterChangesItsField) {
    test::AppHarness h;
    h.app.set_crossfade(h.host, true);
    h.app.set_auto_level(h.host, true);
    h.app.set_target_lufs(h.host, -40);
    h.app.set_level_mode(h.host, true);
    EXPECT_EQ(h.app.playback().audio_settings, (AudioSettings{true, true, LevelMode::Album, 5, -23}));
    EXPECT_EQ(stored(h.host, "settings/audio"),
              "slx-audio-settings 1\ncrossfade=1\ncrossfade_secs=5\nauto_level=1\ntarget_lufs=-23\nlevel_mode=album\n");
    // Without a session there is nothing to copy into.
    EXPECT_FALSE(h.app.playback().session);
}

}  // namespace
}  // namespace slx
