// The App's side of what the library keeps: play-list files imported as
// playlists, and the library's answers for queued tracks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "host/walk.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so the text lands byte for byte, with no newline translation on platforms
// that have it; the stream closes when out leaves scope at the end of the function.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A scanned library of three copies of a tagged file under "music" in the
// harness's folder; the first frame is run.
fs::path scanned(test::AppHarness& h) {
    h.frame();
    const fs::path music = fs::path(h.folder.path()) / "music";
    fs::create_directories(music / "A");
    // Three copies of one tagged file, two under the subfolder A and one at the top, so later
    // lists can name "A/1.m4a", "A/2.m4a" and "3.m4a".
    for (const char* name : {"A/1.m4a", "A/2.m4a", "3.m4a"})
        fs::copy_file(test::testdata("tags/tagged.m4a"), music / name);
    walk::start_scan(h.host, music.string());
    // Each round waits for the host's walks and then runs a frame, which is where the App takes in
    // what they found; 3000 rounds bound the wait, so a stalled scan fails the check below instead
    // of hanging.
    for (int i = 0; i < 3000 && h.app.library.listed.size() < 3; ++i) {
        h.wait_for_walks();
        h.frame();
    }
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return
    // void and this one returns the path.
    EXPECT_EQ(h.app.library.listed.size(), 3u);
    return music;
}

// Importing takes frames. This runs up to 100 of them until the library holds at least `playlists`
// playlists, then returns whatever toast is up at that moment, or nothing if none is.
std::optional<std::string> frames_until_imported(test::AppHarness& h, size_t playlists) {
    for (int i = 0; i < 100 && h.app.library.playlists.size() < playlists; ++i) h.frame();
    return h.app.ui.toast;
}

TEST(AppPlaylists, AListFileBecomesAPlaylist) {
    test::AppHarness h;
    const fs::path music = scanned(h);
    const fs::path list = fs::path(h.folder.path()) / "Road trip.m3u8";
    // The list sits in the harness folder, one level above "music", so its two relative entries
    // have no file beside the list. The three tracks expected below show they are still matched to
    // library tracks. The third entry is an absolute path.
    write_file(list, "#EXTM3U\nA/1.m4a\nA/2.m4a\n" + (music / "3.m4a").string() + "\n");
    h.app.open_paths(h.host, {list.string()}, false);
    // The playlist is named by the list's file name without its extension, and the count is of
    // matched tracks.
    EXPECT_EQ(frames_until_imported(h, 1), "Imported Road trip (3 tracks)");
    EXPECT_EQ(h.app.library.playlists[0].name, "Road trip");
    EXPECT_EQ(h.app.library.playlists[0].track_ids().size(), 3u);
    // The playlists store shows up as this file in the harness folder, so the import was saved at
    // once, which also left the dirty flag below clear.
    EXPECT_TRUE(fs::exists(fs::path(h.folder.path()) / "library%2fplaylists.bin"));
    EXPECT_FALSE(h.app.library.playlists_dirty);
    EXPECT_FALSE(h.app.playback().session);  // a list plays nothing
    // The library shows the new playlist among the playlists.
    EXPECT_EQ(h.app.ui.lib.face, LibFace::Library);
    EXPECT_EQ(h.app.ui.lib.section, LibSection::Playlists);
    // The library screen also opens the new playlist itself, by its id.
    EXPECT_EQ(h.app.ui.lib.open, (OpenItem{OpenItemKind::Playlist, h.app.library.playlists[0].id}));
}

TEST(AppPlaylists, RelativeEntriesAreTakenFromTheListsFolder) {
    test::AppHarness h;
    const fs::path music = scanned(h);
    // A second "1.m4a" goes under B, then the whole music folder is scanned again until all four
    // tracks are listed.
    fs::create_directories(music / "B");
    fs::copy_file(test::testdata("tags/tagged.m4a"), music / "B" / "1.m4a");
    walk::start_scan(h.host, music.string());
    for (int i = 0; i < 3000 && h.app.library.listed.size() < 4; ++i) {
        h.wait_for_walks();
        h.frame();
    }
    ASSERT_EQ(h.app.library.listed.size(), 4u);
    // "1.m4a" names a different track beside each list.
    write_file(music / "A" / "a.m3u8", "1.m4a\nmissing2.flac\n");
    write_file(music / "B" / "b.m3u8", "1.m4a\n");
    h.app.open_paths(h.host, {(music / "A" / "a.m3u8").string(), (music / "B" / "b.m3u8").string()}, false);
    frames_until_imported(h, 2);
    ASSERT_EQ(h.app.library.playlists.size(), 2u);
    const auto path_of = [&](const PlaylistItem& item) {
        const Track* track = item.track_id ? h.app.library.find_track(*item.track_id) : nullptr;
        return track ? track->path : "<none>";
    };
    const std::vector<PlaylistItem>& a = h.app.library.playlists[0].items;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(path_of(a[0]), "A/1.m4a");
    // An entry that matched nothing keeps its text, resolved against the list's own folder into an
    // absolute path.
    EXPECT_EQ(a[1].path, (music / "A" / "missing2.flac").string());
    // at() rather than [] makes an empty playlist fail the test by an exception instead of reading
    // past the end.
    EXPECT_EQ(path_of(h.app.library.playlists[1].items.at(0)), "B/1.m4a");
}

// A playlist saved through the export dialog and opened again from there
// comes back track for track, also where a namesake shares its trailing
// folders (the same path in two library folders, a folder and its
// subfolder), where names are apart only in case or accents, and where a
// name starts with "#".
TEST(AppPlaylists, AnExportedListOpensAsTheSameTracks) {
    test::AppHarness h;
    h.frame();
    const fs::path music = fs::path(h.folder.path()) / "music";
    const char* files[] = {"flac/Album/sub/1.m4a", "flac/Album/1.m4a", "mp3/Album/1.m4a",        "flac/Song.m4a",
                           "flac/song.m4a",        "flac/ete.m4a",     "flac/\u00e9t\u00e9.m4a", "flac/#1 hit.m4a"};
    for (const char* file : files) {
        fs::create_directories((music / file).parent_path());
        fs::copy_file(test::testdata("tags/tagged.m4a"), music / file);
    }
    Library& lib = h.app.library;
    // The track targets add up: the flac folder holds seven of the files, and scanning mp3
    // afterwards brings the total to eight.
    for (const auto& [folder, tracks] : {std::pair{"flac", 7u}, std::pair{"mp3", 8u}}) {
        walk::start_scan(h.host, (music / folder).string());
        for (int i = 0; i < 3000 && lib.listed.size() < tracks; ++i) {
            h.frame();
            // Unlike scanned(), there is no wait_for_walks here. Each round sleeps 1 ms so the
            // walk can move on, and 3000 rounds bound the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(lib.listed.size(), std::size(files));
    std::vector<uint32_t> ids;
    // The ids are taken in the library's own order, and the playlist made from them must come back
    // in that same order after each export and import.
    for (const Track& t : lib.tracks) ids.push_back(t.id);
    const uint32_t id = lib.create_playlist("all");
    lib.add_to_playlist(id, ids);
    // false exports as .m3u8 and true as .pls; the command's a field carries the choice.
    for (const bool pls : {false, true}) {
        // Cleared so the export's save request is the only one and sits at index 0.
        h.app.host_requests.clear();
        // The fields in order are tag, a (the format flag), b, x (the playlist id), y and z.
        const LibraryCommand save{LibraryCommandTag::ExportPlaylist, pls, 0, id, 0, 0};
        h.app.handle_command(h.host, cmd::Library{save}, h.host.now_us());
        ASSERT_EQ(h.app.host_requests.size(), 1u);
        const auto& request = std::get<host_request::SaveFile>(h.app.host_requests[0]);
        // Saved in a library folder, so "#1 hit.m4a" is written relative.
        const fs::path list = music / "flac" / request.suggested_name;
        // contents is given the folder the list is saved in, which decides which entries can be
        // written relative.
        write_file(list, request.contents(list.parent_path().string()));
        const size_t before = lib.playlists.size();
        h.app.open_paths(h.host, {list.string()}, false);
        // Each round adds one playlist on top of "all" and any earlier import, hence the wait for
        // before + 1.
        frames_until_imported(h, before + 1);
        ASSERT_EQ(lib.playlists.size(), before + 1);
        // On failure the list's text is printed, to show which entry matched the wrong track.
        EXPECT_EQ(lib.playlists.back().track_ids(), ids) << request.contents(list.parent_path().string());
    }
}

TEST(AppPlaylists, AListThatCannotBeOpenedSaysThat) {
    test::AppHarness h;
    h.frame();
    // No file was ever written at this path.
    h.app.open_paths(h.host, {h.folder.path() + "/gone.m3u8"}, false);
    EXPECT_TRUE(h.app.ui.toast.value_or("").starts_with("Couldn't open that. This file isn't there any more"))
        << h.app.ui.toast.value_or("<none>");
}

TEST(AppPlaylists, MissingEntriesAreCountedAndTwoListsInOneFrame) {
    test::AppHarness h;
    scanned(h);
    const fs::path one = fs::path(h.folder.path()) / "mix.pls";
    // The three entries are one library track, a path that is not there and a stream address. The
    // second list is named only by an extension.
    write_file(one, "[playlist]\nFile1=A/1.m4a\nFile2=gone/x.mp3\nFile3=http://radio/y\nNumberOfEntries=3\n");
    const fs::path two = fs::path(h.folder.path()) / ".m3u";
    write_file(two, "3.m4a\n");
    h.app.open_paths(h.host, {one.string(), two.string()}, false);
    // With two lists opened together, the toast left afterwards is the one for the .m3u list,
    // which is named by its whole file name.
    EXPECT_EQ(frames_until_imported(h, 2), "Imported .m3u (1 track)");
    EXPECT_EQ(h.app.library.playlists[0].name, "mix");
    // Every entry is kept as an item, but only one of the three matched a track.
    EXPECT_EQ(h.app.library.playlists[0].items.size(), 3u);
    EXPECT_EQ(h.app.library.playlists[0].track_ids().size(), 1u);
}

TEST(AppPlaylists, TheFirstMessageOfSeveralSays) {
    test::AppHarness h;
    scanned(h);
    const fs::path list = fs::path(h.folder.path()) / "mix.pls";
    write_file(list, "[playlist]\nFile1=A/1.m4a\nFile2=gone/x.mp3\nFile3=http://radio/y\nNumberOfEntries=3\n");
    h.app.open_paths(h.host, {list.string()}, false);
    // The stream address and the missing path both count as missing, giving "2 missing of 3".
    EXPECT_EQ(frames_until_imported(h, 1), "Imported mix: 2 missing of 3");
}

TEST(AppPlaylists, AListOfMoreThan8MiBIsRefused) {
    test::AppHarness h;
    h.frame();
    const fs::path list = fs::path(h.folder.path()) / "big.m3u";
    // 9 << 20 is 9 MiB of '#' characters, one MiB over the limit the test name gives.
    write_file(list, std::string(9 << 20, '#'));
    h.app.open_paths(h.host, {list.string()}, false);
    // Ten frames give the refusal time to arrive, and the file must add no playlist.
    for (int i = 0; i < 10; ++i) h.frame();
    EXPECT_TRUE(h.app.library.playlists.empty());
    // The expected text comes from the same messages::open_failure_text, with a "too big" media
    // error.
    EXPECT_EQ(h.app.ui.toast, messages::open_failure_text("big.m3u", MediaError::invalid("file is too big")));
}

TEST(AppLookUps, QueuedLibraryTracks) {
    test::AppHarness h;
    scanned(h);
    Library& lib = h.app.library;
    // All three tracks come from one tagged file and so share an album. With each track at -14
    // LUFS, the album value should work out to -14 too. The empty artist makes the queue row fall
    // back to "Unknown Artist".
    for (Track& t : lib.tracks) {
        t.artist.clear();
        t.track_loudness = -14.0f;
    }
    // The index is marked changed and rebuilt, so the album figures see the edited tracks.
    lib.touch_index();
    lib.rebuild_index();
    const uint32_t id = lib.tracks[0].id;
    // The queue entry gets a title of its own, which the row below must not use in place of the
    // library's.
    const uint32_t entry = h.app.playback().queue.push(lib.tracks[0].file_path, "stored title", id);
    // Its library path, its loudness with the album's, its queue row.
    EXPECT_EQ(h.app.library_path(id), lib.tracks[0].file_path);
    const auto loudness = h.app.loudness_for_entry(entry);
    ASSERT_TRUE(loudness);
    EXPECT_EQ(loudness->track_lufs, -14.0f);
    ASSERT_TRUE(loudness->album_lufs);
    // NEAR, because the album figure is worked out from the tracks rather than copied.
    EXPECT_NEAR(*loudness->album_lufs, -14.0f, 1e-4);
    h.frame();
    const QueueRow& row = h.app.now_playing.queue_rows->at(0);
    EXPECT_EQ(row.title, std::string(lib.tracks[0].display_title()));
    EXPECT_TRUE(row.subtitle.starts_with("Unknown Artist")) << row.subtitle;
    EXPECT_EQ(row.library_id, id);
    EXPECT_EQ(row.duration_us, lib.tracks[0].duration);

    // Playing it: the session starts with the library's values, and a new
    // value reaches it in the frame after the change.
    h.app.play_queue_item(h.host, entry);
    ASSERT_TRUE(h.app.playback().session);
    EXPECT_EQ(h.app.now_playing.library_id, id);
    ASSERT_TRUE(h.app.playback().session->library_loudness);
    EXPECT_EQ(h.app.playback().session->library_loudness->track_lufs, -14.0f);
    h.frame();
    // The new value is not in the session right away. The session still holds -14 until the next
    // frame, when level_library_step sees that the library's change counter has moved and looks
    // the value up again.
    lib.apply_loudness({id, -20.0f});
    EXPECT_EQ(h.app.playback().session->library_loudness->track_lufs, -14.0f);
    h.frame();
    ASSERT_TRUE(h.app.playback().session->library_loudness);
    EXPECT_EQ(h.app.playback().session->library_loudness->track_lufs, -20.0f);
}

TEST(AppLookUps, AnUnreachableTrackKeepsItsIdAndItsStoredPath) {
    test::AppHarness h;
    scanned(h);
    const uint32_t id = h.app.library.tracks[0].id;
    const std::string path = h.app.library.tracks[0].file_path;
    h.app.playback().queue.push(path, "t", id);
    // Writes the queue to the harness's storage so the next run can read it.
    h.app.persist_queue(h.host, h.host.now_us(), true);
    {
        // The next run: the stores are there, the folder's walk has not come.
        test::TempFolder kept;
        // Only the regular files, the stores, are copied. The music folder stays behind, so the
        // new run has the index but no walk of its folder.
        for (const auto& item : fs::directory_iterator(h.folder.path())) {
            if (item.is_regular_file()) fs::copy_file(item.path(), fs::path(kept.path()) / item.path().filename());
        }
        test::AppHarness after(false, kept.path());
        after.frame();
        // The index read back knows the track by its relative path.
        ASSERT_EQ(after.app.library.find_track(id)->path, h.app.library.tracks[0].path);
        // library_path gives an empty string here, not nothing: the track is known, but its full
        // file path is only filled in when its folder is reached.
        EXPECT_EQ(after.app.library_path(id), std::string());
        ASSERT_EQ(after.app.queue().entries().size(), 1u);
        EXPECT_EQ(after.app.queue().entries()[0].library_id, id);
        // The queue entry still plays from the full path it stored.
        EXPECT_EQ(after.app.queue().entries()[0].path, path);
        EXPECT_EQ(after.app.queue_snapshot().entries.at(0).library_id, id);
    }
}

}  // namespace
}  // namespace slx
