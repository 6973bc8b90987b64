/*
 * Checks the scanner's read jobs against in-memory and recording sources. A head read arrives over
 * several polls and refuses files over its limit. Audio info comes from tags and the stream. Audio
 * and picture jobs push exactly one record into a shared result vector, even when the file is not
 * media or the picture is too big.
 */
#include "library/scanner/read_jobs.hpp"

#include <gtest/gtest.h>

#include "library/scan/scan.hpp"
#include "testing/support.hpp"

namespace slx::scan {
namespace {

// Wraps the bytes in a shared const vector, so each test can hand over a MemorySource in one call.
std::unique_ptr<MediaSource> memory(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

TEST(ReadHead, SlicesOfFourMegabytesAndTheLimit) {
    // The test expects 9 MiB to be read in slices of four: two polls that each read a slice and
    // stay pending, then a third that reads the last 1 MiB and answers the whole buffer.
    std::vector<uint8_t> data(9 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    auto source = std::make_unique<test::RecordingSource>(data);
    auto* recording = source.get();
    HeadRead read = read_head(std::move(source), data.size());
    EXPECT_FALSE(read.poll());
    EXPECT_FALSE(read.poll());
    EXPECT_EQ(recording->reads.size(), 2u);  // the source is closed once the read ends
    const auto done = read.poll();
    ASSERT_TRUE(done && *done);
    EXPECT_EQ(**done, data);
    EXPECT_FALSE(read.ended_early());

    // The limit is inclusive: 11 bytes against a limit of 10 are refused with an invalid-data
    // error, while exactly 10 bytes are read in full.
    HeadRead too_big = read_head(memory(std::vector<uint8_t>(11)), 10);
    const auto refused = too_big.poll();
    ASSERT_TRUE(refused && !*refused);
    EXPECT_EQ(refused->error().to_string(), "invalid data: file is too big");
    HeadRead exact = read_head(memory(std::vector<uint8_t>(10, 1)), 10);
    EXPECT_EQ(exact.poll()->value().size(), 10u);
}

TEST(ReadHead, ReadErrorsAreHostErrors) {
    auto source = std::make_unique<test::RecordingSource>(std::vector<uint8_t>(100));
    // A failing read must come back as a Host error, not as bad data.
    source->fail_reads = true;
    HeadRead read = read_head(std::move(source), 1000);
    const auto done = read.poll();
    ASSERT_TRUE(done && !*done);
    EXPECT_EQ(done->error().kind(), MediaError::Kind::Host);
}

TEST(AudioRead, TagsStreamAndDuration) {
    const auto info = read_audio_info(memory(test::read_testdata("tags/tagged.m4a")));
    ASSERT_TRUE(info) << info.error().to_string();
    EXPECT_EQ(info->title, "Tagged Song");
    EXPECT_EQ(info->artist, "The Artist");
    EXPECT_EQ(info->album_artist, "Album Band");
    EXPECT_EQ(info->album, "The Album");
    EXPECT_EQ(info->genre, "Electronic");
    EXPECT_EQ(info->year, 2019u);
    EXPECT_EQ(info->track_no, 3);
    EXPECT_EQ(info->track_total, 12);
    EXPECT_EQ(info->disc_no, 1);
    EXPECT_EQ(info->disc_total, 2);
    EXPECT_EQ(info->codec, "aac");
    EXPECT_GT(info->sample_rate, 0u);
    EXPECT_GT(info->channels, 0);
    EXPECT_GT(info->duration, 0);
}

TEST(AudioRead, FailuresAreRecorded) {
    const auto text = read_audio_info(memory({'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'}));
    EXPECT_FALSE(text);
    auto results = std::make_shared<std::vector<AudioReadResult>>();
    FoundFile file{"/m/x.flac", "x.flac", 9, 1};
    // Even for bytes that are not media, the job publishes one record carrying the file and root
    // it was given, with the failure as its info.
    AudioReadJob job(memory(test::read_testdata("app/not-media.bin")), file, 2, results);
    EXPECT_EQ(job.poll(), Poll::Ready);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].file, file);
    EXPECT_EQ((*results)[0].root, 2);
    EXPECT_FALSE((*results)[0].info);
}

TEST(PictureRead, BytesOrNothing) {
    auto results = std::make_shared<std::vector<PictureReadResult>>();
    PictureReadJob good(memory({1, 2, 3}), "A", 1, results);
    EXPECT_EQ(good.poll(), Poll::Ready);
    // One byte over max_picture_bytes still yields a record, but one without bytes, so the results
    // keep one entry per job in order.
    PictureReadJob big(memory(std::vector<uint8_t>(max_picture_bytes + 1)), "B", 1, results);
    EXPECT_EQ(big.poll(), Poll::Ready);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ((*results)[0].folder, "A");
    EXPECT_FALSE((*results)[1].bytes);
}

}  // namespace
}  // namespace slx::scan
