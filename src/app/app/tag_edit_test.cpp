/*
 * Tests the tag form from opening through to the finished write. edit_tags fills the form's spec
 * from the library, and save_tag_edit turns a save into a batch in tag_save. Later frames carry
 * that batch out on real files copied into a scanned folder. The TagEditing fixture scans fixtures
 * in, waits for tag_save to empty and reads the last message, and lists the folder rescans asked
 * of the host. When ffprobe and ffmpeg are absent, or the file system cannot mark a file
 * immutable, the test is skipped rather than failed.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "host/walk.hpp"
#include "library/persist/index_file.hpp"
#include "testing/app_harness.hpp"
#include "testing/held_write.hpp"
#include "testing/library_tracks.hpp"
#include "testing/support.hpp"
#include "testing/tool_output.hpp"
#include "ui/library/keyboard.hpp"
#include "ui/library/tag_form.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// The reason text expected in the message for a file that cannot be replaced.
constexpr std::string_view read_only =
    "the folder or the file is read-only (change its permissions, or copy it somewhere you can write)";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds the library command that ends in edit_tags, carrying the target kind as its number and
// the id in the command's target fields.
Command edit_tags(TargetKind kind, uint32_t id) {
    return cmd::Library{{LibraryCommandTag::EditTags, 0, 0, static_cast<uint32_t>(kind), id, 0}};
}

// A save request shaped as the form sends it, with the cover kept unless a test asks otherwise.
lib_request::SaveTagEdit save(TagFormKind kind, uint32_t id, std::vector<FieldEdit> edits,
                              CoverAction cover = CoverAction::Keep) {
    return {cover, kind, id, std::move(edits)};
}

// The tags and the audio frames as Debian's tools read them, or none when they are missing.
std::optional<std::string> probed_tags(const fs::path& file) {
    return test::tool_output(
        {"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "default=nw=1", file.string()});
}
// Uses ffmpeg's framemd5 output on the audio packets, copied out unchanged. Lines starting with #
// are dropped so that only packet hashes are compared before and after a rewrite.
std::optional<std::string> audio_frames(const fs::path& file) {
    auto lines = test::tool_output(
        {"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-c", "copy", "-f", "framemd5", "-"});
    // Passes on nullopt when the tool could not be run.
    if (!lines) return lines;
    std::string frames;
    std::istringstream in(*lines);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with('#')) frames += line + "\n";
    }
    return frames;
}

// A file the system refuses to replace, even for root, until it goes out of scope.
class Immutable {
public:
    // Sets the flag only when the open worked. set() tells whether it took, since setting it needs
    // privilege and a file system that keeps the flag.
    explicit Immutable(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
        set_ = fd_ >= 0 && flip(true);
    }
    // Clears the flag before closing, because an immutable file cannot be removed along with the
    // temporary folder.
    ~Immutable() {
        if (set_) flip(false);
        if (fd_ >= 0) ::close(fd_);
    }
    bool set() const { return set_; }

private:
    // Reads the inode flags and writes them back with only the immutable bit changed, so any other
    // flags are kept.
    bool flip(bool on) {
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return false;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }
    // Negative when the open failed; in that case no flag is touched and nothing is closed.
    int fd_;
    bool set_ = false;
};

// An App whose library holds real files in a folder of its temporary home.
struct TagEditing : ::testing::Test {
    test::AppHarness h;
    // The folder that gets scanned, inside the harness's temporary home.
    fs::path music = fs::path(h.folder.path()) / "music";

    // Copies the fixtures in as the named files and scans the folder.
    void scan(std::initializer_list<std::pair<const char*, const char*>> files) {
        h.frame();
        for (const auto& [fixture, name] : files) {
            fs::create_directories((music / name).parent_path());
            fs::copy_file(test::testdata(fixture), music / name);
        }
        walk::start_scan(h.host, music.string());
        // Frames until every copied file has become a track, the scan is idle and no walk results
        // are waiting.
        ASSERT_TRUE(h.frame_until([&] {
            h.wait_for_walks();
            return h.app.library.tracks.size() == files.size() && h.app.library_work.scan.phase == ScanPhase::Idle &&
                   h.app.library_work.walked.empty();
        }));
        // The scan's own message is cleared, so a test sees only the messages its actions cause.
        h.app.ui.toast.reset();
    }
    const Track& track(std::string_view path) const {
        // Finds a track by its path relative to the scanned folder.
        const auto it = std::ranges::find(h.app.library.tracks, path, &Track::path);
        EXPECT_NE(it, h.app.library.tracks.end()) << path;
        return *it;
    }
    // Frames until the save has ended; answers the message it ended with.
    std::string finish_save() {
        // Frames until tag_save is empty, which is how the end of a save shows. It answers the
        // message left showing, or an empty string when there is none.
        EXPECT_TRUE(h.frame_until([&] {
            // The copy is checked on a worker thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return !h.app.tag_save;
        }));
        return h.app.ui.toast.value_or("");
    }
    // Folder keys of the ScanFolder requests the App has queued for the host, in their order.
    std::vector<std::string> scans_asked() const {
        std::vector<std::string> keys;
        for (const HostRequest& request : h.app.host_requests) {
            if (const auto* scan = std::get_if<host_request::ScanFolder>(&request)) keys.push_back(scan->folder_key);
        }
        return keys;
    }
};

// Two tracks share an album, an album artist, a year and a genre, but differ in artist and art.
TEST_F(TagEditing, TheFormOpensWithTheAlbumsSharedValues) {
    h.frame();
    h.app.library = test::library_with({
        {.id = 1,
         .path = "b/1.mp3",
         .title = "One",
         .artist = "Ann",
         .album_artist = "Duo",
         .album = "Blue",
         .track_no = 1,
         .year = 1999,
         .genre = "Jazz",
         .art = 0},
        {.id = 2,
         .path = "b/2.mp3",
         .title = "Two",
         .artist = "Bob",
         .album_artist = "Duo",
         .album = "Blue",
         .track_no = 2,
         .year = 1999,
         .genre = "Jazz",
         .art = 0x55},
    });
    // A picture left pending from before must be dropped when the form opens.
    h.app.pending_cover = PendingCover{"image/png", {1, 2, 3}};
    const uint32_t album = h.app.library.albums.at(0).id;
    h.app.handle_command(h.host, edit_tags(TargetKind::Album, album), h.host.now_us());
    ASSERT_TRUE(h.app.ui.lib.tag_form);
    const TagFormSpec& spec = h.app.ui.lib.tag_form->spec;
    EXPECT_EQ(spec.heading, "Edit album tags");
    EXPECT_EQ(spec.subtitle, "2 songs · Blue");
    EXPECT_EQ(spec.kind, TagFormKind::Album);
    EXPECT_EQ(spec.id, album);
    // The first track's art is 0, so the cover key is taken from the second track.
    EXPECT_EQ(spec.cover_key, 0x55u);
    // "/m" is not one of the host's folders.
    EXPECT_EQ(spec.save_block, "this folder is not one the app can write to");
    // The album form gets six fields and a track form ten. Artist starts blank with its flag set,
    // because Ann and Bob differ; Genre is shared, so it carries Jazz with its flag clear, and the
    // edits start from it.
    ASSERT_EQ(spec.fields.size(), 6u);
    EXPECT_EQ(spec.fields[0], (FormField{"", TagFieldKind::Artist, true}));
    EXPECT_EQ(spec.fields[3], (FormField{"Jazz", TagFieldKind::Genre, false}));
    EXPECT_EQ(h.app.ui.lib.tag_form->edits[3], "Jazz");
    EXPECT_FALSE(h.app.pending_cover);

    h.app.handle_command(h.host, edit_tags(TargetKind::Track, 2), h.host.now_us());
    EXPECT_EQ(h.app.ui.lib.tag_form->spec.heading, "Edit tags");
    EXPECT_EQ(h.app.ui.lib.tag_form->spec.subtitle, "2.mp3");
    EXPECT_EQ(h.app.ui.lib.tag_form->spec.fields.size(), 10u);
    EXPECT_EQ(h.app.ui.lib.tag_form->spec.kind, TagFormKind::Track);

    // Nothing to edit: a video id, an unknown track, another kind of target.
    h.app.ui.lib.tag_form.reset();
    // A video target, a track id the library lacks and an artist target each open no form.
    for (const auto& [kind, id] :
         {std::pair{TargetKind::Video, album}, std::pair{TargetKind::Track, 9u}, std::pair{TargetKind::Artist, 1u}}) {
        h.app.handle_command(h.host, edit_tags(kind, id), h.host.now_us());
        EXPECT_FALSE(h.app.ui.lib.tag_form);
    }
    // Even an empty batch in tag_save blocks a new form and shows the busy message.
    h.app.tag_save.emplace();
    h.app.handle_command(h.host, edit_tags(TargetKind::Track, 1), h.host.now_us());
    EXPECT_FALSE(h.app.ui.lib.tag_form);
    EXPECT_EQ(h.app.ui.toast, "Still saving the last edit");
}

// The key's command names an album as a library target (kind 2); the form and
// its save name it with their own album flag (1), never a video.
TEST_F(TagEditing, EOnARowOpensAFormWhoseSaveNamesThatTrackOrAlbum) {
    h.frame();
    h.app.library = test::library_with({{.id = 5, .path = "b/1.mp3", .title = "One", .album = "Blue"}});
    const uint32_t album = h.app.library.albums.at(0).id;
    NowPlaying np;
    np.offer_state.tag_editing_offered = 1;
    struct Case {
        LibSection section;
        LibraryTarget opened;
        TagFormKind kind;
        uint32_t id;
    };
    for (const Case& c : {Case{LibSection::Tracks, {TargetKind::Track, 5}, TagFormKind::Track, 5},
                          Case{LibSection::Albums, {TargetKind::Album, album}, TagFormKind::Album, album}}) {
        UiState& ui = h.app.ui;
        ui.lib.show_section(ui, c.section);
        ui.lib.selection = 0;
        std::vector<Command> out;
        // Pressing e on the first row yields exactly one library command, whose target is that
        // row's track or album.
        lib_ui::handle_key(ui, input::KeyPressed{false, {}, Key::character(U'e')}, {np, h.app.library}, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(std::get<cmd::Library>(out[0]).command.target_xy(), c.opened);
        h.app.handle_command(h.host, out[0], h.host.now_us());
        ASSERT_TRUE(ui.lib.tag_form);
        ui.lib.tag_form->spec.save_block.reset();  // the test library's folder is none the app may write
        // Remove sets the cover action that the sent request must carry, with no field edits.
        lib_ui::tag_form_button(ui, {HitKind::TagButton, static_cast<uint8_t>(TagButton::Remove)});
        lib_ui::save_tag_form(ui);
        ASSERT_FALSE(ui.lib.requests.empty());
        EXPECT_EQ(ui.lib.requests.back(), LibraryRequest(save(c.kind, c.id, {}, CoverAction::Remove)));
        ui.lib.requests.clear();
    }
}

TEST_F(TagEditing, SavesThatChangeNothingDoNothing) {
    scan({{"tagwrite/tagged.mp3", "a.mp3"}});
    const uint32_t id = track("a.mp3").id;
    h.app.handle_command(h.host, edit_tags(TargetKind::Track, id), h.host.now_us());
    ASSERT_TRUE(h.app.ui.lib.tag_form);
    EXPECT_EQ(h.app.ui.lib.tag_form->spec.save_block, std::nullopt);
    // Three saves change nothing: no edits, Replace with no picture picked, and an edit under
    // field number 42. Each leaves tag_save empty and shows no message.
    for (const auto& request :
         {save(TagFormKind::Track, id, {}), save(TagFormKind::Track, id, {}, CoverAction::Replace),
          save(TagFormKind::Track, id, {{42, "x"}})}) {
        h.app.save_tag_edit(request, h.host.now_us());
        EXPECT_FALSE(h.app.tag_save);
        EXPECT_FALSE(h.app.ui.toast);
    }
    // The busy check comes before any change is worked out, so the batch already in place stays
    // empty.
    h.app.tag_save.emplace();
    h.app.save_tag_edit(save(TagFormKind::Track, id, {{0, "x"}}), h.host.now_us());
    EXPECT_EQ(h.app.ui.toast, "Still saving the last edit");
    EXPECT_TRUE(h.app.tag_save->work.empty());
}

TEST_F(TagEditing, TracksOfDisconnectedFoldersFailAtOnce) {
    h.frame();
    std::vector<Track> tracks;
    for (uint32_t id = 1; id <= 4; ++id) {
        tracks.push_back({.id = id, .path = std::to_string(id) + ".mp3", .album = "Blue", .track_no = uint16_t(id)});
    }
    h.app.library = test::library_with(tracks);
    // Track 2 loses its file path and track 4 points past the roots, so both fail at once and only
    // tracks 1 and 3 become work.
    h.app.library.find_track(2)->file_path.clear();
    h.app.library.find_track(4)->root = 7;
    h.app.save_tag_edit(save(TagFormKind::Album, h.app.library.albums.at(0).id, {{4, "Jazz"}}), h.host.now_us());
    ASSERT_TRUE(h.app.tag_save);
    EXPECT_EQ(h.app.ui.toast, "Saving tags…");
    ASSERT_EQ(h.app.tag_save->work.size(), 2u);
    // work keeps the album's order, so its second entry is track 3 in the test library's /m
    // folder.
    EXPECT_EQ(h.app.tag_save->work[1].full_path, "/m/3.mp3");
    // Both written tracks share one root, so folders holds a single key.
    EXPECT_EQ(h.app.tag_save->folders, std::set<std::string>{"dir:/m"});
    const std::vector<std::pair<std::string, std::string>> failed = {
        {"2.mp3", "its folder is not connected right now"}, {"4.mp3", "its folder is not connected right now"}};
    EXPECT_EQ(h.app.tag_save->failed, failed);
}

TEST_F(TagEditing, AFileIsRewrittenAndTheLibraryFollows) {
    scan({{"tagwrite/tagged.mp3", "Artist/a.mp3"}});
    const fs::path file = music / "Artist/a.mp3";
    const auto frames_before = audio_frames(file);
    const uint32_t id = track("Artist/a.mp3").id;
    // Given these three edits, the results below show the title set, the track number read from
    // "007" as 7, and the year cleared.
    h.app.ui.lib.requests.push_back(save(TagFormKind::Track, id, {{0, "New title"}, {5, "007"}, {9, "-5"}}));
    // Pushed as a UI request, the save goes through a frame just as a form's save does.
    h.frame();
    EXPECT_EQ(finish_save(), "Saved the tags of 1 song");
    // A save that wrote a file asks the host to rescan that file's folder once.
    EXPECT_EQ(scans_asked(), std::vector<std::string>{walk::root_key(music.string())});
    const Track& t = track("Artist/a.mp3");
    EXPECT_EQ(t.title, "New title");
    EXPECT_EQ(t.track_no, 7u);
    EXPECT_EQ(t.year, 0u);
    // The library index already saved to disk carries the new title.
    const auto stored = persist::read_index(test::read_file(h.folder.path() + "/library%2findex.bin"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find_track(id)->title, "New title");

    const auto tags = probed_tags(file);
    // The read-back is skipped when the tools are missing. When it runs, the audio packets must
    // hash the same as before the rewrite.
    if (!tags || !frames_before) GTEST_SKIP() << "ffprobe and ffmpeg are needed to read the file back";
    EXPECT_NE(tags->find("TAG:title=New title\n"), std::string::npos) << *tags;
    EXPECT_NE(tags->find("TAG:track=7"), std::string::npos) << *tags;
    EXPECT_EQ(tags->find("TAG:date="), std::string::npos) << *tags;
    EXPECT_EQ(audio_frames(file), frames_before);
}

TEST_F(TagEditing, ASecondFileThatCannotBeWrittenIsNamed) {
    scan({{"tagwrite/pictures.flac", "1.flac"},
          {"tagwrite/pictures.flac", "2.flac"},
          {"tagwrite/pictures.flac", "3.flac"}});
    const Album& album = h.app.library.albums.at(0);
    ASSERT_EQ(album.track_ids.size(), 3u);
    const std::string second(h.app.library.find_track(album.track_ids[1])->path);
    const std::string before = contents(music / second);
    // The album's middle file is locked, so its write fails between two writes that succeed.
    Immutable locked(music / second);
    if (!locked.set()) GTEST_SKIP() << "this file system keeps no immutable flag";
    h.app.save_tag_edit(save(TagFormKind::Album, album.id, {{4, "Jazz"}}), h.host.now_us());
    // The message counts the saved and the unsaved songs, then names the failed file with its
    // reason.
    EXPECT_EQ(finish_save(), "Saved 2 songs; 1 song was not saved (" + second + ": " + std::string(read_only) + ")");
    EXPECT_EQ(contents(music / second), before);
    // Two files were written, so one rescan is still asked.
    EXPECT_EQ(scans_asked().size(), 1u);
}

TEST_F(TagEditing, ASaveWhereEveryFileFailsAsksForNoWalk) {
    scan({{"tagwrite/tagged.mp3", "a.mp3"}, {"app/not-media.bin", "b.mp3"}});
    // After the scan, a.mp3 is removed and b.mp3 becomes plain text, so the first cannot be opened
    // and the second has no tags that can be written.
    fs::remove(music / "a.mp3");
    std::ofstream(music / "b.mp3") << "text now";
    h.app.save_tag_edit(save(TagFormKind::Track, track("a.mp3").id, {{0, "x"}}), h.host.now_us());
    EXPECT_EQ(finish_save(),
              "Couldn't save the tags of a.mp3 (it could not be opened). Check that the file isn't read-only or "
              "open in another app, then try again.");
    h.app.save_tag_edit(save(TagFormKind::Track, track("b.mp3").id, {{0, "x"}}), h.host.now_us());
    EXPECT_EQ(finish_save(),
              "Couldn't save the tags of b.mp3 (tags in this kind of file cannot be written). Check that the file "
              "isn't read-only or open in another app, then try again.");
    EXPECT_EQ(contents(music / "b.mp3"), "text now");
    // No file was written by either save, so no rescan is asked.
    EXPECT_TRUE(scans_asked().empty());
}

TEST_F(TagEditing, AFileAppendedToWhileItIsEditedKeepsWhatWasAdded) {
    scan({{"tagwrite/tagged.mp3", "a.mp3"}});
    h.app.save_tag_edit(save(TagFormKind::Track, track("a.mp3").id, {{0, "x"}}), h.host.now_us());
    h.frame();  // the job starts
    h.frame();  // and reads the file
    ASSERT_TRUE(h.app.tag_save);
    // The file grows after the job has read it, so the job finds it changed and writes nothing,
    // and the appended bytes survive.
    std::ofstream(music / "a.mp3", std::ios::app) << "appended";
    const std::string grown = contents(music / "a.mp3");
    EXPECT_EQ(finish_save(),
              "Couldn't save the tags of a.mp3 (the file changed while it was being edited, so nothing was "
              "written). Check that the file isn't read-only or open in another app, then try again.");
    EXPECT_EQ(contents(music / "a.mp3"), grown);
}

TEST_F(TagEditing, SavingTagsShowsUntilTheSaveEnds) {
    scan({{"tagwrite/pictures.flac", "1.flac"}, {"tagwrite/pictures.flac", "2.flac"}});
    h.app.save_tag_edit(save(TagFormKind::Album, h.app.library.albums.at(0).id, {{4, "Jazz"}}), h.host.now_us());
    ASSERT_TRUE(h.frame_until([&] {
        // Each frame takes longer than a message lasts.
        h.clock->advance(std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!h.app.tag_save) return true;
        // Until tag_save empties, the saving message stays shown even though the clock has passed
        // a message's life. After that, the result replaces it.
        EXPECT_EQ(h.app.ui.toast, "Saving tags…");
        return false;
    }));
    EXPECT_EQ(h.app.ui.toast, "Saved the tags of 2 songs");
}

// Closing during an album's save: the file being written is finished, the
// others keep their old tags, and no copy stays behind.
TEST_F(TagEditing, ASaveStoppedByClosingLeavesEachFileOldOrNew) {
    scan({{"tagwrite/pictures.flac", "1.flac"},
          {"tagwrite/pictures.flac", "2.flac"},
          {"tagwrite/pictures.flac", "3.flac"},
          {"tagwrite/pictures.flac", "4.flac"}});
    const std::string old = contents(music / "1.flac");
    // The second file's write is held with its copy made, so closing comes
    // while it is being written however fast the writing thread runs.
    auto held = std::make_shared<test::HeldWrite>(2);
    // The hook runs before each file is replaced and blocks the writing thread at the held write.
    h.host.folder_write_control->before_replace = [held] { held->hold(); };
    h.app.save_tag_edit(save(TagFormKind::Album, h.app.library.albums.at(0).id, {{4, "Jazz"}}), h.host.now_us());
    ASSERT_TRUE(h.frame_until([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return held->held();
    }));
    // One more frame lets the App take in the first file's result: one file saved, with the batch
    // still at its writing step.
    h.frame();
    ASSERT_TRUE(h.app.tag_save);
    EXPECT_EQ(h.app.tag_save->saved, 1u);
    EXPECT_EQ(h.app.tag_save->step, TagSaveStep::Writing);
    // Stopping keeps the batch. tag_save stays set, and the message says closing waits for the
    // file being written.
    h.app.stop_tag_save(h.host);
    ASSERT_TRUE(h.app.tag_save);
    EXPECT_EQ(h.app.ui.toast, "Still saving tags: Solvane closes when the file being written is done");
    held->release();
    // After the release, the held file is finished, so two files are saved and the other two keep
    // their old tags.
    EXPECT_EQ(finish_save(), "Saved the tags of 2 songs");

    std::set<std::string> edited;
    for (const auto& entry : fs::directory_iterator(music)) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(name.ends_with(".flac")) << name;
        // Files still equal to the original are the untouched ones. Every other file must parse
        // and carry the new genre.
        if (contents(entry.path()) == old) continue;
        auto read_back = test::open_bytes(test::read_file(entry.path().string()));
        ASSERT_TRUE(read_back.has_value()) << name;
        EXPECT_EQ(read_back->tags().genre, "Jazz") << name;
        edited.insert(name);
    }
    EXPECT_EQ(edited.size(), 2u);
    const auto stored = persist::read_index(test::read_file(h.folder.path() + "/library%2findex.bin"));
    ASSERT_TRUE(stored.has_value());
    // The stored index has Jazz on exactly the files that were edited on disk.
    for (const Track& t : stored->tracks) EXPECT_EQ(t.genre == "Jazz", edited.contains(t.path)) << t.path;

    // A copy left by a run that ended before its rename is removed by the
    // next start's walk; a file of the user's that only looks alike stays.
    const std::string left = "3.flac." + std::to_string(INT32_MAX) + ".77.tmp";
    for (const std::string& name : {left, std::string("x.tmp")}) std::ofstream(music / name) << old;
    // A second App on the same home folder stands in for the next start.
    test::AppHarness next(false, h.folder.path());
    walk::start_scan(next.host, music.string());
    EXPECT_TRUE(next.frame_until([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !fs::exists(music / left) && next.app.library.tracks.size() == 4 &&
               next.app.library_work.scan.phase == ScanPhase::Idle && next.app.library_work.walked.empty();
    }));
    // The next walk removes the leftover copy but keeps x.tmp, a user's file that only looks
    // alike.
    EXPECT_TRUE(fs::exists(music / "x.tmp"));
}

TEST_F(TagEditing, APickedCoverGoesIntoTheFile) {
    scan({{"tagwrite/vorbis.ogg", "a.ogg"}});
    const uint32_t id = track("a.ogg").id;
    const std::vector<uint8_t> png = test::read_testdata("tagwrite/new-cover.png");
    // With no form open, a dropped cover is refused and nothing is left pending.
    h.app.accept_cover_drop("new-cover.png", png, h.host.now_us());
    EXPECT_FALSE(h.app.pending_cover);

    h.app.handle_command(h.host, edit_tags(TargetKind::Track, id), h.host.now_us());
    h.app.accept_cover_drop("notes.txt", test::bytes("hello"), h.host.now_us());
    EXPECT_EQ(h.app.ui.toast, "That isn't a JPEG or a PNG picture. Pick a cover in one of those formats.");
    // One byte over 8 MiB, starting with a real PNG's first eight bytes, so only the size is at
    // fault.
    std::vector<uint8_t> huge(8'388'609, 0);
    std::copy_n(png.begin(), 8, huge.begin());
    h.app.accept_cover_drop("huge.png", std::move(huge), h.host.now_us());
    EXPECT_EQ(h.app.ui.toast, "That picture is bigger than 8 MB. Pick a smaller one, or shrink it first.");
    EXPECT_FALSE(h.app.pending_cover);
    // Refused drops leave the form's cover action at Keep.
    EXPECT_EQ(h.app.ui.lib.tag_form->cover_action, CoverAction::Keep);

    h.app.accept_cover_drop("new-cover.png", png, h.host.now_us());
    ASSERT_TRUE(h.app.pending_cover);
    EXPECT_EQ(h.app.pending_cover->media_type, "image/png");
    EXPECT_EQ(h.app.ui.lib.tag_form->chosen_cover, "new-cover.png");
    EXPECT_EQ(h.app.ui.lib.tag_form->cover_action, CoverAction::Replace);

    // ChooseCover is passed on to the host as a request. The save in the same frame uses the
    // picture already pending.
    h.app.ui.lib.requests.push_back(lib_request::ChooseCover{});
    h.app.ui.lib.requests.push_back(save(TagFormKind::Track, id, {}, CoverAction::Replace));
    h.frame();
    EXPECT_TRUE(h.app.ui.lib.requests.empty());
    EXPECT_TRUE(std::ranges::any_of(h.app.host_requests, [](const HostRequest& r) {
        return std::holds_alternative<host_request::ChooseCover>(r);
    }));
    // The save took the pending picture, so none is left.
    EXPECT_FALSE(h.app.pending_cover);
    EXPECT_EQ(finish_save(), "Saved the tags of 1 song");
    auto read_back = test::open_bytes(test::read_file((music / "a.ogg").string()));
    ASSERT_TRUE(read_back.has_value());
    ASSERT_TRUE(read_back->tags().cover.has_value());
    // The file's cover now holds the dropped PNG, byte for byte.
    EXPECT_EQ(read_back->tags().cover->data, png);
}

}  // namespace
}  // namespace slx
