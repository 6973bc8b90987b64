/*
 * Tests of the scan cycle on one library folder "/m": collect_found plans which files to read,
 * put_scanned_track turns each read result into a track, and merge_into_index settles covers and
 * rebuilds the index. The helpers build walks and audio results, and scan_all runs the whole cycle
 * with every planned file titled by its relative path. The tests check the scan counters, the
 * keeping of ids across re-reads, which folders keep their tracks when a walk is incomplete,
 * folder picture choice, cover assignment and forgetting, loudness candidates, tag edits and queue
 * path updates.
 */
#include "library/scan/scan.hpp"

#include <gtest/gtest.h>

#include "core/fnv1a.hpp"
#include "testing/core_support.hpp"

namespace slx {
namespace {

FoundFile found_file(std::string relative, uint64_t size = 100, uint64_t mtime = 1000) {
    // The braced list is evaluated left to right, so "/m/" + relative is built before relative is
    // moved into the second member.
    return {"/m/" + relative, std::move(relative), size, mtime};
}

// listed is set so collect_found accepts the walk; a different key makes the walk a new library
// folder.
WalkResult walk_of(std::vector<FoundFile> files, std::string key = "dir:/m") {
    WalkResult w;
    w.key = std::move(key);
    w.path = "/m";
    w.canonical = "/m";
    w.name = "m";
    w.listed = true;
    w.files = std::move(files);
    return w;
}

AudioInfo info_titled(std::string title) {
    AudioInfo info;
    info.title = std::move(title);
    info.codec = "flac";
    // A track loudness of -8 keeps these tracks out of loudness_candidates and makes a re-read
    // visible after a measured value is applied.
    info.track_loudness = -8.0f;
    return info;
}

// Collects the walk and reads every planned audio file with a title of its name.
ScanPlan scan_all(Library& lib, const WalkResult& walk) {
    auto plan = scan::collect_found(lib, walk);
    EXPECT_TRUE(plan);
    if (!plan) return {};
    // The plan's root is passed on so each result lands in the folder that was walked.
    for (const FoundFile& f : plan->audio) lib.put_scanned_track(plan->root, f, info_titled(f.relative));
    scan::merge_into_index(lib);
    return *plan;
}

std::vector<std::string> paths(const Library& lib) {
    std::vector<std::string> out;
    for (const Track& t : lib.tracks) out.push_back(t.path);
    return out;
}

TEST(ScanNames, AudioVideoAndPictures) {
    for (const char* yes : {"SONG.FLAC", "x.m4b", ".opus"}) EXPECT_TRUE(scan::is_audio_name(yes)) << yes;
    for (const char* no : {"x.flac.", "flac", "x.wma"}) EXPECT_FALSE(scan::is_audio_name(no)) << no;
    EXPECT_TRUE(scan::is_video_name("film.WEBM"));
    EXPECT_FALSE(scan::is_video_name("film.avi"));
    EXPECT_EQ(scan::picture_rank("Cover.JPG"), 0);
    EXPECT_EQ(scan::picture_rank("art.png"), 5);
    EXPECT_FALSE(scan::picture_rank("cover.gif"));
    EXPECT_FALSE(scan::picture_rank("scan.jpg"));
}

// The first scan gives a, b and c the ids 1, 2 and 3. In the second, a matches by size and time
// and is not read, b is read again because its time changed, c is removed, and d takes the fresh
// id 4 rather than c's.
TEST(Collect, NewUnchangedChangedMovedVanished) {
    Library lib;
    scan_all(lib, walk_of({found_file("a.flac"), found_file("b.flac"), found_file("c.flac")}));
    EXPECT_EQ(lib.scan_added, 3u);
    EXPECT_TRUE(lib.roots[0].connected);
    const uint32_t b_id = lib.tracks[1].id;
    lib.apply_loudness({b_id, -5.0f});

    // a unchanged, b with a new time, c moved to d.
    const ScanPlan plan =
        scan_all(lib, walk_of({found_file("a.flac"), found_file("b.flac", 100, 2000), found_file("d.flac")}));
    EXPECT_EQ(plan.audio.size(), 2u);
    EXPECT_EQ(lib.scan_unchanged, 1u);
    EXPECT_EQ(lib.scan_updated, 1u);
    EXPECT_EQ(lib.scan_added, 1u);
    EXPECT_EQ(lib.scan_removed, 1u);
    EXPECT_EQ(paths(lib), (std::vector<std::string>{"a.flac", "b.flac", "d.flac"}));
    EXPECT_EQ(lib.tracks[1].id, b_id);
    EXPECT_EQ(lib.tracks[1].track_loudness, -8.0f);  // the re-read replaced the measured value
    EXPECT_EQ(lib.tracks[2].id, 4u);
    EXPECT_EQ(lib.tracks[0].file_path, "/m/a.flac");
}

// A host error leaves a.flac's record and its old size of 100, so the next scan sees the change
// again, and new.flac is not added at all. A content error keeps the id, marks the track
// unreadable, clears its tags and counts as an update.
TEST(Collect, ContentErrorsMarkUnreadableHostErrorsKeepTheRecord) {
    Library lib;
    scan_all(lib, walk_of({found_file("a.flac")}));
    const uint32_t id = lib.tracks[0].id;
    auto plan = scan::collect_found(lib, walk_of({found_file("a.flac", 5), found_file("new.flac")}));
    ASSERT_TRUE(plan);
    lib.put_scanned_track(0, plan->audio[0], std::unexpected(MediaError::host("Permission denied")));
    lib.put_scanned_track(0, plan->audio[1], std::unexpected(MediaError::host("Permission denied")));
    EXPECT_EQ(lib.scan_unreadable, 2u);
    EXPECT_EQ(lib.tracks.size(), 1u);
    EXPECT_EQ(lib.tracks[0].title, "a.flac");
    EXPECT_EQ(lib.tracks[0].size, 100u);  // read again next time

    lib.put_scanned_track(0, plan->audio[0], std::unexpected(MediaError::invalid("bad header")));
    EXPECT_EQ(lib.tracks[0].id, id);
    EXPECT_TRUE(lib.tracks[0].unreadable);
    EXPECT_TRUE(lib.tracks[0].title.empty());
    EXPECT_EQ(lib.scan_updated, 1u);
}

// Neither an unlisted walk nor an empty walk of a folder that holds tracks is collected, and the
// folder stays unconnected. Tracks under the unlisted folder "a", or under a walk cut short by a
// limit, stay; only a complete walk removes a/1.flac.
TEST(Collect, MissingEmptyUnlistedAndLimitedFoldersKeepTheirTracks) {
    Library lib;
    scan_all(lib, walk_of({found_file("a/1.flac"), found_file("b/2.flac")}));
    WalkResult missing = walk_of({});
    missing.listed = false;
    EXPECT_FALSE(scan::collect_found(lib, missing));
    lib.roots[0].connected = false;
    EXPECT_FALSE(scan::collect_found(lib, walk_of({})));  // an empty mount point
    EXPECT_FALSE(lib.roots[0].connected);
    EXPECT_EQ(lib.tracks.size(), 2u);

    WalkResult partly = walk_of({found_file("b/2.flac")});
    partly.unlisted = {"a"};
    scan_all(lib, partly);
    EXPECT_EQ(paths(lib), (std::vector<std::string>{"a/1.flac", "b/2.flac"}));
    WalkResult limited = walk_of({found_file("b/2.flac")});
    limited.limited = true;
    scan_all(lib, limited);
    EXPECT_EQ(lib.tracks.size(), 2u);
    scan_all(lib, walk_of({found_file("b/2.flac")}));
    EXPECT_EQ(paths(lib), std::vector<std::string>{"b/2.flac"});
    // A new empty folder is simply a root without tracks.
    EXPECT_TRUE(scan::collect_found(lib, walk_of({}, "dir:/new")));
}

// Six candidate pictures give three entries. A's two rank-0 names tie, and the earlier one in the
// walk is kept; in B, folder.jpg outranks front.png. C is one byte over the limit and is dropped,
// D at exactly the limit is kept, and E's scan.jpg is not a picture name.
TEST(Collect, FolderPicturesByRankAndSize) {
    Library lib;
    auto plan = scan::collect_found(
        lib, walk_of({found_file("A/Cover.jpg"), found_file("A/cover.jpg"), found_file("B/front.png"),
                      found_file("B/folder.jpg"), found_file("C/cover.jpg", scan::max_picture_bytes + 1),
                      found_file("D/cover.jpg", scan::max_picture_bytes), found_file("E/scan.jpg")}));
    ASSERT_TRUE(plan);
    ASSERT_EQ(lib.folder_art.size(), 3u);
    EXPECT_EQ(lib.folder_art.at({0, "A"}).path, "A/Cover.jpg");
    EXPECT_EQ(lib.folder_art.at({0, "B"}).path, "B/folder.jpg");
    EXPECT_TRUE(lib.folder_art.contains({0, "D"}));
}

// The audio files take ids 1 to 4 in walk order: x, y, top and own. Track 1 climbs from A/B/C to
// A; top.flac at the root finds no picture. Only A is read, with the default size of 100. After
// the merge x and y carry the JPEG's hash, while own.flac keeps its embedded cover.
TEST(Scan, NearestFolderArtAndEmbeddedCoversWin) {
    const std::vector<uint8_t> jpeg = test::read_testdata("pictures/baseline420.jpg");
    ASSERT_FALSE(jpeg.empty());
    Library lib;
    auto plan =
        scan::collect_found(lib, walk_of({found_file("A/B/C/x.flac"), found_file("A/y.flac"), found_file("A/cover.jpg"),
                                          found_file("top.flac"), found_file("own.flac"), found_file("V/cover.jpg")}));
    ASSERT_TRUE(plan);
    for (const FoundFile& f : plan->audio) {
        AudioInfo info = info_titled(f.relative);
        if (f.relative == "own.flac") info.cover = CoverPicture{"image/png", test::read_testdata("pictures/rgb.png")};
        lib.put_scanned_track(0, f, info);
    }
    EXPECT_EQ(lib.art_folder_of(*lib.find_track(1)), "A");
    EXPECT_FALSE(lib.art_folder_of(*lib.find_track(3)));
    const auto reads = lib.pending_art_reads();  // V has no track: never read
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], (ArtRead{"A", "/m/A/cover.jpg", 0, 100}));
    lib.set_folder_art(0, "A", jpeg);
    EXPECT_EQ(lib.scan_art_found, 1u);
    scan::merge_into_index(lib);
    uint64_t key = fnv1a::hash(jpeg);
    EXPECT_EQ(lib.find_track(1)->art, key);
    EXPECT_EQ(lib.find_track(2)->art, key);
    EXPECT_EQ(lib.find_track(3)->art, 0u);
    EXPECT_NE(lib.find_track(4)->art, 0u);
    EXPECT_TRUE(lib.find_track(4)->embedded_art);
    EXPECT_TRUE(lib.thumbs.unsaved().contains(key));
}

// Reading a.flac again (a new size of 7) without a cover sets its art to 0. Its old key is then in
// no track's use, so the merge forgets it and it appears among the thumbnails' deletions.
TEST(Scan, ACoverThatNothingUsesIsForgotten) {
    const std::vector<uint8_t> png = test::read_testdata("pictures/rgb.png");
    Library lib;
    auto plan = scan::collect_found(lib, walk_of({found_file("a.flac")}));
    AudioInfo info = info_titled("a");
    info.cover = CoverPicture{"image/png", png};
    lib.put_scanned_track(0, plan->audio[0], info);
    scan::merge_into_index(lib);
    const uint64_t key = lib.tracks[0].art;
    ASSERT_NE(key, 0u);
    scan_all(lib, walk_of({found_file("a.flac", 7)}));  // re-read without a cover
    EXPECT_EQ(lib.tracks[0].art, 0u);
    EXPECT_EQ(lib.thumbs.deleted(), std::vector<uint64_t>{key});
}

// a.flac was read with an empty AudioInfo and has no loudness, so only id 1 is a candidate. An
// edit of the unknown id 9 changes nothing. An edit of id 1 sets only title and year and raises
// the change counter through the index rebuild.
TEST(Scan, LoudnessCandidatesAndTagUpdates) {
    Library lib;
    auto plan = scan::collect_found(lib, walk_of({found_file("a.flac"), found_file("b.flac")}));
    lib.put_scanned_track(0, plan->audio[0], AudioInfo{});
    lib.put_scanned_track(0, plan->audio[1], info_titled("b"));
    scan::merge_into_index(lib);
    EXPECT_EQ(lib.loudness_candidates(), (std::vector<std::pair<uint32_t, std::string>>{{1, "/m/a.flac"}}));
    const uint64_t counter = lib.change_counter;
    EXPECT_FALSE(lib.update_track_tags(9, {.title = "x"}));
    EXPECT_EQ(lib.change_counter, counter);
    EXPECT_TRUE(lib.update_track_tags(1, {.title = "New", .year = 1999u}));
    EXPECT_EQ(lib.tracks[0].title, "New");
    EXPECT_EQ(lib.tracks[0].year, 1999u);
    EXPECT_TRUE(lib.index_dirty);
    EXPECT_GT(lib.change_counter, counter);
}

}  // namespace
}  // namespace slx

namespace slx {
namespace {

// Of six queue entries only the first is updated. Track 1 has the same name at a new path; track 2
// is where the entry says; track 3 has no file path yet; track 4 has another name; id 9 has no
// track; the last entry has no library id.
TEST(QueuePaths, MovedFilesOfTheSameNameOnly) {
    Library lib;
    const auto add = [&](uint32_t id, std::string file_path) {
        Track t;
        t.id = id;
        t.path = "x";
        t.file_path = std::move(file_path);
        lib.insert_track(std::move(t));
    };
    add(1, "/new/a/Song.flac");
    add(2, "/m/b.flac");
    add(3, "");
    add(4, "/m/other.flac");
    const std::vector<QueueEntry> entries = {
        {"/old/Song.flac", "", 1, 10},  // moved: updated
        {"/m/b.flac", "", 2, 11},       // where it was
        {"/m/c.flac", "", 3, 12},       // its folder not walked yet
        {"/m/d.flac", "", 4, 13},       // the id names another file after a lost index
        {"/m/e.flac", "", 9, 14},       // no such track
        {"/m/f.flac", "", std::nullopt, 15},
    };
    EXPECT_EQ(library::queue_path_updates(lib, entries),
              (std::vector<std::pair<uint32_t, std::string>>{{10, "/new/a/Song.flac"}}));
}

}  // namespace
}  // namespace slx
