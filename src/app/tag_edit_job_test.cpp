/*
 * Tests the tag edit job from start to finish. Each test runs a TagEditJob over a test file
 * through `run`, which polls until the job stops pending, and then checks the one TagResult the
 * job hands back. A real edit must give bytes whose title reads back and whose packet count
 * matches the original. Writers swapped in to spoil the audio or the tags must instead give a
 * refusal with a fixed reason. Every case rereads the source file afterwards to show the job left
 * it untouched.
 */
#include "app/tag_edit_job.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "host/file_source.hpp"
#include "testing/core_support.hpp"
#include "testing/support.hpp"
#include "testing/temp_folder.hpp"

namespace slx {
namespace {

namespace fs = std::filesystem;

// The one reason every writer in AWriterThatDamagesTheAudioIsCaught must cause.
constexpr std::string_view no_read_back = "the edited file would not read back, so nothing was written";

// A default TagEdit leaves every field unchanged, so only the title is asked for and checked on
// read-back.
TagEdit retitle(std::string title) {
    TagEdit edit;
    edit.title = Edit<std::string>::set(std::move(title));
    return edit;
}

// Runs the job over the file to its end; answers its one result.
TagResult run(const std::string& path, const TagEdit& edit, int64_t expected = 0,
              TagEditJob::Writer writer = tagwrite::write_tags) {
    auto source = source::open_file(path);
    EXPECT_TRUE(source.has_value());
    TagResults results = std::make_shared<std::vector<TagResult>>();
    TagEditJob job(std::move(*source), fs::path(path).filename().string(), edit, results, expected, 7, writer);
    // The copy is checked on a worker thread; a minute is far more than it needs.
    for (int polls = 0; job.poll() == Poll::Pending; ++polls) {
        // 60,000 polls with a 1 ms sleep each make the minute allowed above. The early return
        // gives a default TagResult, whose outcome is an empty byte vector, so later checks fail
        // rather than hang.
        if (polls == 60'000) {
            ADD_FAILURE() << "the job never ended";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(results->size(), 1u);
    // The job is still in scope here, so a count of 1 means it dropped its own share of the result
    // list once it finished.
    EXPECT_EQ(results.use_count(), 1);
    // An empty list, already reported above, yields a default result instead of reading past the
    // end.
    return results->empty() ? TagResult{} : std::move(results->front());
}

// Names an outcome for failure messages: the refusal text, or "(bytes)" when an edited file came
// back.
std::string reason_of(const TagResult& result) {
    const auto* reason = std::get_if<std::string>(&result.outcome);
    return reason ? *reason : "(bytes)";
}

TEST(TagEditJob, EveryKindIsEditedAndReadsBackWithTheSameAudio) {
    for (const char* name : {"tagwrite/tagged.mp3", "tagwrite/vorbis.ogg", "tagwrite/pictures.flac",
                             "tagwrite/faststart.m4a", "tagwrite/moov-at-end.m4a", "tagwrite/tail.opus"}) {
        const std::vector<uint8_t> before = test::read_testdata(name);
        const TagResult result = run(test::testdata(name), retitle("Édité"));
        // 7 is the track id that `run` gives every job, and it must come back unchanged.
        EXPECT_EQ(result.track_id, 7u);
        const auto* bytes = std::get_if<std::vector<uint8_t>>(&result.outcome);
        ASSERT_NE(bytes, nullptr) << name << ": " << reason_of(result);
        auto original = test::open_bytes(before);
        auto edited = test::open_bytes(*bytes);
        ASSERT_TRUE(original && edited) << name;
        EXPECT_EQ(edited->tags().title, "Édité") << name;
        // Matching packet counts between the original and the edited copy are this test's check
        // that the audio survived.
        EXPECT_EQ(test::read_all_packets(*edited)->size(), test::read_all_packets(*original)->size()) << name;
        EXPECT_EQ(test::read_testdata(name), before) << name;
    }
}

TEST(TagEditJob, FilesThatCannotBeEditedAreRefused) {
    test::TempFolder temp;
    const std::string text = temp.path() + "/notes.mp3";
    std::ofstream(text) << "this is not audio";
    // Sparse files of exactly the largest size, and one byte more.
    const std::string largest = temp.path() + "/largest.mp3";
    const std::string larger = temp.path() + "/larger.mp3";
    // max_file_bytes is 256 << 20 = 268,435,456, so the second file is 268,435,457 bytes.
    // ftruncate grows each empty file to that size without writing data.
    for (const auto& [path, size] :
         {std::pair{largest, TagEditJob::max_file_bytes}, std::pair{larger, TagEditJob::max_file_bytes + 1}}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }
    EXPECT_EQ(reason_of(run(text, retitle("x"))), "tags in this kind of file cannot be written");
    // Read whole, then not recognised.
    EXPECT_EQ(reason_of(run(largest, retitle("x"))), "tags in this kind of file cannot be written");
    // One byte past the limit fails at the read instead, with the underlying error appended in
    // parentheses.
    EXPECT_EQ(reason_of(run(larger, retitle("x"))),
              "it could not be read, or it is bigger than the 256 MB that can be edited here (invalid data: file "
              "is too big)");
}

// Stand-ins for a faulty writer: each makes the real edit, then spoils it.
TagWriteResult flips_an_audio_byte(TagFileKind kind, std::string_view name, std::span<const uint8_t> file,
                                   const TagEdit& edit) {
    auto written = tagwrite::write_tags(kind, name, file, edit);
    // Flips the lowest bit of the byte 300 from the end of an otherwise correct edit, which the
    // read-back must see as changed media.
    if (written) (*written)[written->size() - 300] ^= 0x01;
    return written;
}

TagWriteResult shifts_a_chunk_offset(TagFileKind kind, std::string_view name, std::span<const uint8_t> file,
                                     const TagEdit& edit) {
    auto written = tagwrite::write_tags(kind, name, file, edit);
    if (!written) return written;
    // The first entry of the first 'stco' box: after its type, version and flags, and count.
    const std::string_view type = "stco";
    const auto at = std::search(written->begin(), written->end(), type.begin(), type.end());
    // Skipping the 4-byte type, the 4 bytes of version and flags and the 4-byte count reaches the
    // first entry. +3 picks its last byte, so the big-endian offset grows by one.
    if (at != written->end()) *(at + 4 + 4 + 4 + 3) += 1;
    return written;
}

// An image instead of any audio, so the copy cannot open as the same media.
TagWriteResult loses_the_audio(TagFileKind, std::string_view, std::span<const uint8_t>, const TagEdit&) {
    return test::read_testdata("tags/cover.png");
}

TEST(TagEditJob, AWriterThatDamagesTheAudioIsCaught) {
    const struct {
        const char* name;
        TagEditJob::Writer writer;
    } rows[] = {
        {"tagwrite/pictures.flac", flips_an_audio_byte}, {"tagwrite/tagged.mp3", flips_an_audio_byte},
        {"tagwrite/vorbis.ogg", flips_an_audio_byte},    {"tagwrite/faststart.m4a", shifts_a_chunk_offset},
        {"tagwrite/tagged.mp3", loses_the_audio},
    };
    for (const auto& row : rows) {
        const std::vector<uint8_t> before = test::read_testdata(row.name);
        // An expected length of 0 means unknown, so only the read-back check can refuse these.
        EXPECT_EQ(reason_of(run(test::testdata(row.name), retitle("x"), 0, row.writer)), no_read_back) << row.name;
        EXPECT_EQ(test::read_testdata(row.name), before) << row.name;
    }
}

TagWriteResult also_sets_the_artist(TagFileKind kind, std::string_view name, std::span<const uint8_t> file,
                                    const TagEdit& edit) {
    TagEdit more = edit;
    more.artist = Edit<std::string>::set("Someone Else");
    return tagwrite::write_tags(kind, name, file, more);
}

TagWriteResult forgets_the_edit(TagFileKind kind, std::string_view name, std::span<const uint8_t> file,
                                const TagEdit&) {
    return tagwrite::write_tags(kind, name, file, TagEdit{});
}

TEST(TagEditJob, AWriterThatSpoilsTheTagsIsCaught) {
    for (const char* name : {"tagwrite/tagged.mp3", "tagwrite/vorbis.ogg", "tagwrite/pictures.flac",
                             "tagwrite/faststart.m4a", "tagwrite/tail.opus"}) {
        for (const TagEditJob::Writer writer : {also_sets_the_artist, forgets_the_edit}) {
            const std::vector<uint8_t> before = test::read_testdata(name);
            EXPECT_EQ(reason_of(run(test::testdata(name), retitle("x"), 0, writer)),
                      "the edited tags would not read back as asked, so nothing was written")
                << name;
            EXPECT_EQ(test::read_testdata(name), before) << name;
        }
    }
}

// Worked: for an expected 180 s, a fiftieth is 3.6 s, and adding 100 ms gives 3.7 s. So 183.7 s
// and 176.3 s agree, but one microsecond further does not. A 0 on either side agrees with
// anything.
TEST(TagEditJob, TheLengthMayDifferByAFiftiethAndATenthOfASecond) {
    EXPECT_TRUE(TagEditJob::length_agrees(180'000'000, 183'700'000));
    EXPECT_FALSE(TagEditJob::length_agrees(180'000'000, 183'700'001));
    EXPECT_TRUE(TagEditJob::length_agrees(180'000'000, 176'300'000));
    EXPECT_FALSE(TagEditJob::length_agrees(180'000'000, 176'299'999));
    EXPECT_TRUE(TagEditJob::length_agrees(0, 183'700'001));
    EXPECT_TRUE(TagEditJob::length_agrees(180'000'000, 0));
    // The job itself: the library's length of a file that is far longer.
    EXPECT_EQ(reason_of(run(test::testdata("tagwrite/tagged.mp3"), retitle("x"), 3'600'000'000)),
              "the edited file reads as a different length, so nothing was written");
}

}  // namespace
}  // namespace slx
