/*
 * Checks that side subtitle files added to a Session show up as tracks at once and are filled in
 * by jobs that are polled later. Loaded cues land in their track, the last file loaded is
 * selected, files without cues are labelled, bad UTF-8 is replaced and reading stops at 8 MiB. The
 * tests wait on subtitle_generation, which the first test expects to reach 2 after two loads.
 */
#include "player/side_subtitles.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "player/session.hpp"
#include "player/session_test_impl.hpp"
#include "testing/session_support.hpp"

namespace slx {
namespace {

// Memory bytes that remember how far they were read.
class CountingSource final : public MediaSource {
public:
    // Reads go through a MemorySource over the same shared bytes, so this class only adds
    // bookkeeping.
    explicit CountingSource(std::string text)
        : bytes_(std::make_shared<std::vector<uint8_t>>(text.begin(), text.end())) {}
    std::expected<size_t, std::string> read_at(uint64_t offset, std::span<uint8_t> dst) override {
        auto got = MemorySource(bytes_).read_at(offset, dst);
        // read_to keeps the furthest end offset that any successful read reached. It is a shared
        // pointer so the test can still read it after the source has been moved into the session.
        if (got) *read_to = std::max(*read_to, offset + *got);
        return got;
    }
    std::optional<uint64_t> length() override { return bytes_->size(); }
    std::shared_ptr<uint64_t> read_to = std::make_shared<uint64_t>(0);

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// The session's own media is empty, so in these tests the track list holds only the side files.
Session session() { return Session(test::memory_source({}), std::make_shared<test::TestDecoders>()); }

const SubtitleTrack& track(const Session& s, uint32_t id) {
    // The find result is dereferenced without a check, so the id must be in the list.
    return *std::ranges::find(s.shared->subtitle_tracks, id, &SubtitleTrack::id);
}

// Adds a side file and polls until its job is done.
uint32_t load(Session& s, std::unique_ptr<MediaSource> source, const std::string& name) {
    const uint64_t generation = s.shared->subtitle_generation;
    s.add_subtitle_file(std::move(source), name);
    // Takes the id from the last track, which the first test shows is the one just added.
    const uint32_t id = s.shared->subtitle_tracks.back().id;
    // Waits for the generation to move rather than for a selection, because cue-less files also
    // finish this way.
    EXPECT_TRUE(test::poll_until(
        s.jobs, [&] { return s.shared->subtitle_generation != generation; }, 1'000));
    return id;
}

std::unique_ptr<MediaSource> text_source(const std::string& text) {
    return test::memory_source(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(SideSubtitles, TracksAreListedAtOnceAndSelectedWhenLoaded) {
    Session s = session();
    s.add_subtitle_file(text_source("1\n00:00:01,000 --> 00:00:02,000\nOne\n"), "one.srt");
    s.add_subtitle_file(text_source("WEBVTT\n\n00:01.000 --> 00:02.000\nTwo\n"), "two.vtt");
    // Both tracks exist before any job is polled, with ids counted up from 0x1000'0000 in the
    // order they were added. Nothing is selected until a load finishes.
    ASSERT_EQ(s.subtitle_tracks(), (std::vector<SubtitleTrackInfo>{{"one.srt", std::nullopt, 0x1000'0000, true},
                                                                   {"two.vtt", std::nullopt, 0x1000'0001, true}}));
    EXPECT_FALSE(s.shared->subtitle_track);
    ASSERT_TRUE(test::poll_until(
        s.jobs, [&] { return s.shared->subtitle_generation == 2; }, 100));
    // With both loads done, the file added later is the selected one.
    EXPECT_EQ(s.shared->subtitle_track, 0x1000'0001u);
    EXPECT_EQ(track(s, 0x1000'0000).cues.at(0).text, "One");
    EXPECT_EQ(track(s, 0x1000'0001).cues.at(0).text, "Two");
}

TEST(SideSubtitles, FilesWithoutCuesAreLabelledAndStillSelected) {
    // An empty file, ten bytes starting with control bytes, and text with no timing line all end
    // the same way.
    for (const std::string& text :
         {std::string(), std::string("\x00\x01\x02 binary", 10), std::string("no cues here\n")}) {
        Session s = session();
        const uint32_t id = load(s, text_source(text), "x.srt");
        EXPECT_EQ(track(s, id).label, "x.srt (no cues)");
        EXPECT_TRUE(track(s, id).cues.empty());
        EXPECT_EQ(s.shared->subtitle_track, id);
    }
}

TEST(SideSubtitles, InvalidUtf8IsReplaced) {
    Session s = session();
    const uint32_t id = load(s, text_source("1\n00:00:01,000 --> 00:00:02,000\nBad \xff byte\n"), "x.srt");
    // The lone 0xFF byte becomes the three-byte UTF-8 replacement character.
    EXPECT_EQ(track(s, id).cues.at(0).text, "Bad \xEF\xBF\xBD byte");
}

TEST(SideSubtitles, OnlyTheFirstEightMebibytesAreRead) {
    const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\nEarly\n\n";
    const std::string late = "2\n00:00:03,000 --> 00:00:04,000\nLate\n\n";
    std::string text = cue;
    // The Late cue starts 1,000 bytes before 8 MiB and ends inside it, while Beyond sits past 20
    // MiB.
    text.resize(8 * 1024 * 1024 - 1'000, '\n');
    text += late;
    text.resize(20 * 1024 * 1024, '\n');
    text += "3\n00:00:05,000 --> 00:00:06,000\nBeyond\n";
    auto source = std::make_unique<CountingSource>(text);
    const auto read_to = source->read_to;
    Session s = session();
    const uint32_t id = load(s, std::move(source), "big.srt");
    // Reads come in 65,536-byte steps. After 128 of them, 8,388,608 bytes exceed max_bytes of
    // 8,388,607, so reading stops exactly at 8 MiB.
    EXPECT_EQ(*read_to, 8'388'608u);
    ASSERT_EQ(track(s, id).cues.size(), 2u);
    EXPECT_EQ(track(s, id).cues[1].text, "Late");
}

TEST(SideSubtitles, ATrackRemovedMeanwhileIsStillSelected) {
    Session s = session();
    s.add_subtitle_file(text_source("1\n00:00:01,000 --> 00:00:02,000\nOne\n"), "one.srt");
    // Removing the track before its job runs does not stop the job from selecting its id, and the
    // job does not put the track back.
    s.shared->subtitle_tracks.clear();
    ASSERT_TRUE(test::poll_until(
        s.jobs, [&] { return s.shared->subtitle_track.has_value(); }, 100));
    EXPECT_EQ(s.shared->subtitle_track, 0x1000'0000u);
    EXPECT_TRUE(s.shared->subtitle_tracks.empty());
}

}  // namespace
}  // namespace slx
