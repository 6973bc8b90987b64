/*
 * Tests video entries: ids, counters and unreadable marking in upsert_video, poster application
 * and poster keys, the index round trip and its refusals, scan collection and folder removal. The
 * helpers build files under "/v/" with a fixed size and time, a fixed VideoInfo, and libraries
 * whose roots are given by key. Each test builds its own Library, so nothing is shared between
 * them.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "library/scan/scan.hpp"
#include "library/videos/videos.hpp"

namespace slx {
namespace {

// The absolute path is "/v/" plus the relative one; the defaults (size 10, time 1) are the values
// the poster key checks below pass to poster_key.
FoundFile video_file(const std::string& relative, uint64_t size = 10, uint64_t mtime = 1) {
    return {"/v/" + relative, relative, size, mtime};
}

VideoInfo info(int64_t duration = 5'000'000) { return {"Title", "h264", "aac", duration, 640, 360}; }

Library with_roots(std::initializer_list<std::string> keys) {
    Library lib;
    // The second field is the key after its first four bytes, so "dir:/v" gives "/v".
    for (const std::string& key : keys) lib.roots.push_back({key, key.substr(4), true});
    return lib;
}

// The magic followed by one version byte, as read_header expects.
std::vector<uint8_t> header(uint8_t version = 1) { return {'S', 'L', 'X', 'V', version}; }

TEST(Videos, UpsertGivesIdsAndAChangedFileLosesItsPoster) {
    Library lib = with_roots({"dir:/v"});
    lib.upsert_video(0, video_file("a.mp4"), info());
    // An unsupported error is not a Host error, so the entry is stored as unreadable and counted
    // both as added and as unreadable.
    lib.upsert_video(0, video_file("b.mkv"), std::unexpected(MediaError::unsupported("no video stream")));
    ASSERT_EQ(lib.videos.size(), 2u);
    EXPECT_EQ(lib.videos[0].id, 1u);
    EXPECT_EQ(lib.videos[0].width, 640u);
    EXPECT_TRUE(lib.videos[1].unreadable);
    EXPECT_EQ(lib.videos[1].video_codec, "");
    EXPECT_EQ(lib.scan_added, 2u);
    EXPECT_EQ(lib.scan_unreadable, 1u);
    EXPECT_TRUE(lib.videos_dirty);
    // Only a.mp4 needs a poster, because b.mkv is unreadable.
    EXPECT_EQ(lib.videos_needing_posters(), (std::vector<std::pair<uint32_t, std::string>>{{1, "/v/a.mp4"}}));

    // The key is taken from root 0, "a.mp4", time 1 and size 10, which the next line recomputes.
    lib.apply_poster(1, Thumb{{1, 2, 3}, 1, 1});
    const uint64_t key = videos::poster_key(0, "a.mp4", 1, 10);
    EXPECT_EQ(lib.videos[0].poster, key);
    EXPECT_TRUE(lib.thumbs.holds(key));
    EXPECT_TRUE(lib.thumbs.unsaved().contains(key));
    EXPECT_TRUE(lib.art_in_use().contains(key));
    EXPECT_TRUE(lib.videos_needing_posters().empty());

    // With size 11 the file counts as changed: it keeps id 1, but the replaced entry has lost its
    // poster.
    lib.upsert_video(0, video_file("a.mp4", 11), info());
    EXPECT_EQ(lib.videos[0].id, 1u);
    EXPECT_EQ(lib.videos[0].poster, 0u);
    EXPECT_EQ(lib.scan_updated, 1u);
    // A file that could not be opened keeps its entry.
    lib.apply_poster(1, std::nullopt);
    lib.upsert_video(0, video_file("a.mp4", 12), std::unexpected(MediaError::host("Permission denied")));
    EXPECT_TRUE(lib.videos[0].poster_failed);
    EXPECT_EQ(lib.videos[0].size, 11u);
}

TEST(Videos, PosterResultForAGoneVideoIsDropped) {
    Library lib;
    const uint64_t counter = lib.change_counter;
    // There is no video with id 7, so nothing may change.
    lib.apply_poster(7, Thumb{{1, 2, 3}, 1, 1});
    EXPECT_EQ(lib.change_counter, counter);
    EXPECT_FALSE(lib.videos_dirty);
}

TEST(Videos, PosterKeyFollowsTheFile) {
    const uint64_t key = videos::poster_key(0, "a.mp4", 1, 10);
    EXPECT_GE(key, 2u);
    EXPECT_NE(videos::poster_key(0, "a.mp4", 2, 10), key);
    EXPECT_NE(videos::poster_key(1, "a.mp4", 1, 10), key);
    EXPECT_NE(videos::poster_key(0, "a.mp4", 1, 11), key);
    EXPECT_EQ(videos::poster_key(0, "a.mp4", 1, 10), key);
}

TEST(Videos, StoreRoundTripsAndRaisesNextId) {
    Library lib = with_roots({"dir:/v", "dir:/w"});
    // Root 1 is "dir:/w", and a duration of -1 checks that signed values survive storage as
    // unsigned.
    lib.upsert_video(1, video_file("x/a.webm"), info(-1));
    // The id is changed by hand; with a single entry the list stays sorted.
    lib.videos[0].id = 900;
    lib.apply_poster(900, std::nullopt);
    const std::vector<uint8_t> bytes = videos::write_index(lib);
    EXPECT_FALSE(lib.videos_dirty);

    Library loaded = with_roots({"dir:/v", "dir:/w"});
    loaded.next_id = 12;
    ASSERT_TRUE(videos::read_index(loaded, bytes));
    ASSERT_EQ(loaded.videos.size(), 1u);
    VideoEntry want = lib.videos[0];
    // file_path is not stored, so the loaded copy has it empty.
    want.file_path.clear();
    EXPECT_EQ(loaded.videos[0], want);
    // next_id 12 is raised past the loaded id 900.
    EXPECT_EQ(loaded.next_id, 901u);
    EXPECT_EQ(loaded.give_out_id(), 901u);

    // Videos of a folder the library no longer has are dropped.
    Library other = with_roots({"dir:/w"});
    ASSERT_TRUE(videos::read_index(other, bytes));
    EXPECT_EQ(other.videos.size(), 1u);
    // "dir:/w" is index 0 here, so the video's root is remapped from 1 to 0.
    EXPECT_EQ(other.videos[0].root, 0);
    Library none = with_roots({"dir:/v"});
    ASSERT_TRUE(videos::read_index(none, bytes));
    EXPECT_TRUE(none.videos.empty());
}

TEST(Videos, StoreRefusals) {
    std::vector<uint8_t> three = header();
    // Root count 0 in two bytes, then a video count of 3 in four little-endian bytes.
    three.insert(three.end(), {0, 0, 3, 0, 0, 0});
    std::vector<uint8_t> three_fit = three;
    // 89 bytes are fewer than 3 × 30, so the count is refused; 90 bytes pass that check, and
    // reading then runs out.
    three.resize(three.size() + 89);
    three_fit.resize(three_fit.size() + 90);
    const struct {
        std::vector<uint8_t> bytes;
        std::string_view error;
    } cases[] = {
        {{'S', 'L', 'X'}, persist::truncated},
        {{'S', 'L', 'X', 'V'}, persist::truncated},
        {header(2), videos::not_a_video_index},
        {{'S', 'L', 'X', 'L', 1}, videos::not_a_video_index},
        {{'S', 'L', 'X', 'V', 1, 0}, persist::truncated},
        {three, persist::count_too_large},
        {three_fit, persist::truncated},
    };
    for (const auto& c : cases) {
        Library lib = with_roots({"dir:/v"});
        lib.upsert_video(0, video_file("kept.mp4"), info());
        const auto read = videos::read_index(lib, c.bytes);
        ASSERT_FALSE(read) << c.error;
        EXPECT_EQ(read.error(), c.error);
        // Every refusal leaves the one video added before.
        EXPECT_EQ(lib.videos.size(), 1u);
    }
}

TEST(Videos, DuplicateIdsRefusedOnlyInKnownFolders) {
    Library source = with_roots({"dir:/v"});
    source.upsert_video(0, video_file("a.mp4"), info());
    source.upsert_video(0, video_file("b.mp4"), info());
    // write_index does not check ids, so the stored item carries the duplicate.
    source.videos[1].id = source.videos[0].id;
    const std::vector<uint8_t> bytes = videos::write_index(source);

    Library known = with_roots({"dir:/v"});
    const auto read = videos::read_index(known, bytes);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), videos::duplicate_video_id);
    Library unknown = with_roots({"dir:/elsewhere"});
    // The only root is unknown, so every video is skipped before the duplicate check and the read
    // succeeds with nothing kept.
    EXPECT_TRUE(videos::read_index(unknown, bytes));
    EXPECT_TRUE(unknown.videos.empty());
}

TEST(Videos, CollectKeepsUnchangedAndRemovesVanishedVideos) {
    Library lib;
    WalkResult walk{"dir:/v", "v", {video_file("a.mp4"), video_file("b.mkv")}, "/v", "/v", true, false, {}};
    auto plan = scan::collect_found(lib, walk);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->video.size(), 2u);
    // Reads are planned for new or changed files, then applied and merged.
    for (const FoundFile& f : plan->video) lib.upsert_video(plan->root, f, info());
    scan::merge_into_index(lib);

    // The second walk leaves a.mp4 unchanged, loses b.mkv and adds c.webm, so only c.webm is
    // planned.
    walk.files = {video_file("a.mp4"), video_file("c.webm")};
    plan = scan::collect_found(lib, walk);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->video.size(), 1u);
    EXPECT_EQ(plan->video[0].relative, "c.webm");
    EXPECT_EQ(lib.scan_unchanged, 1u);
    EXPECT_EQ(lib.scan_removed, 1u);
    ASSERT_EQ(lib.videos.size(), 1u);
    EXPECT_EQ(lib.videos[0].path, "a.mp4");

    // A root that holds only videos keeps them when its walk comes back empty.
    walk.files.clear();
    // An empty walk of a root holding only videos is refused, and its videos stay.
    EXPECT_FALSE(scan::collect_found(lib, walk));
    EXPECT_EQ(lib.videos.size(), 1u);
}

TEST(Videos, RemovingAFolderRemovesItsVideos) {
    Library lib = with_roots({"dir:/v", "dir:/w"});
    lib.upsert_video(0, video_file("a.mp4"), info());
    lib.upsert_video(1, video_file("b.mp4"), info());
    // The flag is cleared first so that setting it in remove_root can be seen.
    lib.videos_dirty = false;
    lib.remove_root("dir:/v");
    ASSERT_EQ(lib.videos.size(), 1u);
    // The remaining video belonged to "dir:/w", now index 0.
    EXPECT_EQ(lib.videos[0].root, 0);
    EXPECT_TRUE(lib.videos_dirty);
}

}  // namespace
}  // namespace slx
