/*
 * Tests for MkvDemuxer::open, run on files built with the mkv_builder helpers. They cover header
 * checks and their exact errors, and how damage ends the segment walk. Other tests cover Info
 * scale, duration and title handling, metadata limits, track ordering, cluster indexing, and how
 * few bytes open reads.
 */
#include <gtest/gtest.h>

#include "demux/demuxer.hpp"
#include "testing/mkv_builder.hpp"
#include "testing/support.hpp"

namespace slx::mkv {
namespace {

using namespace build;

// A track with number 1 and codec "A_OPUS", used wherever a test needs one valid track.
const Bytes opus_track = track(1, 2, "A_OPUS");

// If open succeeds when it should fail, a host error reading "opened" is returned, so the
// comparison with the expected error also fails.
MediaError open_error(const Bytes& bytes) {
    auto d = open(bytes);
    EXPECT_FALSE(d);
    return d ? MediaError::host("opened") : d.error();
}

TEST(MkvOpen, OpensThroughTheDemuxer) {
    // This goes through the generic Demuxer entry point rather than MkvDemuxer::open, so container
    // detection is part of the test.
    auto d = Demuxer::open_memory(std::make_shared<const Bytes>(file(cat({info(), tracks({opus_track})}))), false);
    ASSERT_TRUE(d) << d.error().to_string();
    EXPECT_EQ(d->kind(), ContainerKind::Matroska);
    ASSERT_EQ(d->tracks().size(), 1u);
    EXPECT_EQ(d->tracks()[0].codec, "opus");
}

TEST(MkvOpen, AnyDocType) {
    // The DocType is neither checked nor required to be non-empty.
    for (const char* doc_type : {"webm", "matroska", "something else", ""}) {
        auto d = open(cat({ebml_header(doc_type), el(id::segment, tracks({opus_track}))}));
        ASSERT_TRUE(d) << doc_type;
        EXPECT_EQ((*d)->doc_type(), doc_type);
        EXPECT_EQ((*d)->info().tracks.size(), 1u);
    }
}

// Header-level and Tracks or Info damage fails the open, each with a fixed error. A declared size
// past the end gives eof. An open-ended Tracks element is never read, so it counts as missing.
TEST(MkvOpen, HeaderErrors) {
    const Bytes segment = el(id::segment, tracks({opus_track}));
    const struct {
        const char* name;
        Bytes bytes;
        MediaError error;
    } cases[] = {
        {"not EBML", cat({el(0x1A45DFA4, {}), segment}), MediaError::unsupported("not a Matroska/WebM file")},
        {"EBML header of unknown size", cat({el_open(id::ebml, {}), segment}),
         MediaError::invalid("EBML header of unknown size")},
        {"EBML header past the end", cat({{0x1A, 0x45, 0xDF, 0xA3, 0x90}, str_el(id::doc_type, "webm")}),
         MediaError::eof()},
        {"damaged EBML header child", cat({el(id::ebml, {0x42, 0x82, 0x85}), segment}), MediaError::eof()},
        {"no Segment", cat({ebml_header(), el(id::info, {})}), MediaError::invalid("no Segment after the EBML header")},
        {"nothing after the header", ebml_header(), MediaError::eof()},
        {"no Tracks", file(info()), MediaError::invalid("segment without Tracks")},
        {"open-ended Tracks", file(el_open(id::tracks, opus_track)), MediaError::invalid("segment without Tracks")},
        {"damaged Tracks", file(el(id::tracks, cat({opus_track, Bytes{0xAE, 0x85}}))), MediaError::eof()},
        {"damaged Info", file(cat({el(id::info, {0x2A, 0xD7, 0xB1, 0x88}), tracks({opus_track})})), MediaError::eof()},
        {"track without number", file(tracks({el(id::track_entry, uint_el(id::track_type, 17))})),
         MediaError::invalid("track without a number")},
        {"Info past the end", file(cat({tracks({opus_track}), Bytes{0x15, 0x49, 0xA9, 0x66, 0x84, 1}})),
         MediaError::eof()},
    };
    // Each case is checked on its own, with its name shown when it fails.
    for (const auto& c : cases) EXPECT_EQ(open_error(c.bytes), c.error) << c.name;
}

TEST(MkvOpen, WalkEndsQuietlyAtDamage) {
    // A damaged header ends the walk: what came before it stands.
    auto d = open(file(cat({tracks({opus_track}), Bytes{0x00, 0x81}, info(5)})));
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)->info().tracks[0].time_base.num, 1000000u);
}

TEST(MkvOpen, InfoTimestampScaleDurationTitle) {
    const struct {
        const char* name;
        Bytes info;
        uint32_t num;
        std::optional<int64_t> duration;
    } cases[] = {
        {"defaults", {}, 1000000, std::nullopt},
        {"ten seconds", el(id::info, float_el(id::duration, 10000.0)), 1000000, 10000000},
        {"zero duration", el(id::info, float_el(id::duration, 0.0)), 1000000, std::nullopt},
        {"negative duration", el(id::info, float_el(id::duration, -5.0)), 1000000, std::nullopt},
        {"scale 0 is 1", el(id::info, cat({uint_el(id::timestamp_scale, 0), float_el(id::duration, 4000.0)})), 1, 4},
        {"empty scale is 1", el(id::info, el(id::timestamp_scale, {})), 1, std::nullopt},
        {"huge scale", el(id::info, cat({uint_el(id::timestamp_scale, 5000000000), float_el(id::duration, 2.0)})),
         4294967295u, 10000000},
        {"4-byte float", el(id::info, el(id::duration, {0x44, 0x7A, 0x00, 0x00})), 1000000, 1000000},
        {"saturating", el(id::info, float_el(id::duration, 1e300)), 1000000, INT64_MAX},
        {"later Info wins", cat({info(1000), info(2000)}), 2000, std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = open(file(cat({c.info, tracks({opus_track})})));
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ((*d)->info().tracks[0].time_base, (TimeBase{c.num, 1000000000})) << c.name;
        EXPECT_EQ((*d)->info().duration, c.duration) << c.name;
    }
}

TEST(MkvOpen, InfoTitleReplacesTagTitle) {
    const Bytes tag =
        el(id::tags,
           el(id::tag, el(id::simple_tag, cat({str_el(id::tag_name, "TITLE"), str_el(id::tag_string, "from tags")}))));
    const Bytes titled = el(id::info, str_el(id::title, std::string("from info\0", 10)));
    // The Info title wins in both orders, with its trailing NUL cut.
    for (const Bytes& order : {cat({tag, titled}), cat({titled, tag})}) {
        auto d = open(file(cat({order, tracks({opus_track})})));
        ASSERT_TRUE(d);
        EXPECT_EQ((*d)->info().tags.title, "from info");
    }
    // An Info title of a single NUL trims to empty, so the Tags title stays.
    auto untitled = open(file(cat({tag, el(id::info, str_el(id::title, std::string("\0", 1))), tracks({opus_track})})));
    EXPECT_EQ((*untitled)->info().tags.title, "from tags");
}

TEST(MkvOpen, MetadataElementsAndLimits) {
    const Bytes chapters =
        el(id::chapters, el(id::edition_entry, el(id::chapter_atom, uint_el(id::chapter_time_start, 5000000))));
    const Bytes cover =
        el(id::attachments,
           el(id::attached_file, cat({str_el(id::file_name, "cover.jpg"), str_el(id::file_mime_type, "image/jpeg"),
                                      el(id::file_data, {0xFF, 0xD8})})));
    // A Tags element above 8 MiB is passed over without being read.
    const Bytes big_tags =
        el(id::tags,
           cat({el(id::tag, el(id::simple_tag, cat({str_el(id::tag_name, "TITLE"), str_el(id::tag_string, "big")}))),
                el(0xEC, filled(9 * 1024 * 1024, 0))}));
    auto d = open(file(cat({chapters, big_tags, cover, tracks({opus_track})})));
    ASSERT_TRUE(d);
    // The atom has no display, so its title is empty, and 5000000 ns becomes 5000 µs.
    EXPECT_EQ((*d)->info().chapters, (std::vector<Chapter>{{"", 5000}}));
    EXPECT_EQ((*d)->info().tags.cover, (CoverPicture{"image/jpeg", {0xFF, 0xD8}}));
    // The over-sized Tags element is stepped over, so its TITLE never arrives.
    EXPECT_EQ((*d)->info().tags.title, std::nullopt);
    // Damaged metadata loses only itself.
    auto damaged = open(file(cat({el(id::chapters, {0x45, 0xB9, 0x89}), el(id::tags, {0x00}), tracks({opus_track})})));
    ASSERT_TRUE(damaged);
    EXPECT_TRUE((*damaged)->info().chapters.empty());
}

TEST(MkvOpen, TracksKeptInOrder) {
    // Four entries are given and three are kept, in file order. The "B_LOGO" track is dropped
    // without an error, and "S_TEXT/UTF8" is reported as "subrip".
    auto d = open(file(tracks({track(3, 1, "V_VP9"), track(5, 3, "B_LOGO"), track(1, 17, "S_TEXT/UTF8"), opus_track})));
    ASSERT_TRUE(d);
    const auto& t = (*d)->info().tracks;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].id, 3u);
    EXPECT_EQ(t[0].kind, TrackKind::Video);
    EXPECT_EQ(t[1].codec, "subrip");
    EXPECT_EQ(t[2].codec, "opus");
    // A later Tracks element replaces an earlier one; none kept is no error.
    auto replaced = open(file(cat({tracks({opus_track}), tracks({track(7, 3, "X")})})));
    ASSERT_TRUE(replaced);
    EXPECT_TRUE((*replaced)->info().tracks.empty());
}

TEST(MkvOpen, IndexesClustersWithTheirTimestamps) {
    const Bytes c1 = cluster(0, simple_block(1, 0, true, {1}));
    const Bytes c2 = cluster(1500, simple_block(1, 0, true, {2}));
    const Bytes head = cat({info(), tracks({opus_track})});
    const Bytes bytes = file(cat({head, c1, c2}));
    auto d = open(bytes);
    ASSERT_TRUE(d);
    ASSERT_EQ((*d)->clusters().size(), 2u);
    EXPECT_EQ((*d)->clusters()[1].timestamp, 1500u);
    // data_start lies five header bytes into c2, and data_end is the end of the file.
    EXPECT_EQ((*d)->clusters()[1].data_end, bytes.size());
    EXPECT_EQ((*d)->clusters()[1].data_start, bytes.size() - c2.size() + 5);
    // The walk went through both clusters to the end of the file.
    EXPECT_EQ((*d)->walk_pos(), bytes.size());
}

TEST(MkvOpen, OpenEndedSegmentEndsAtTheSourceLength) {
    const Bytes bytes =
        cat({ebml_header(), el_open(id::segment, cat({tracks({opus_track}), cluster(0, simple_block(1, 0, true, {1})),
                                                      cluster(20, simple_block(1, 0, true, {2}))}))});
    auto d = open(bytes);
    ASSERT_TRUE(d);
    // With no Segment size, the end comes from the source length, so both clusters are indexed.
    EXPECT_EQ((*d)->clusters().size(), 2u);
    EXPECT_EQ((*d)->walk_pos(), bytes.size());
}

TEST(MkvOpen, ReadsOnlyHeadersOfClusters) {
    const Bytes big_block = simple_block(1, 0, true, filled(5000, 7));
    const Bytes bytes = file(cat({tracks({opus_track}), cluster(0, big_block), cluster(9, big_block)}));
    auto source = std::make_unique<test::RecordingSource>(bytes);
    auto* recording = source.get();
    auto d = MkvDemuxer::open(SourceReader(std::move(source)));
    ASSERT_TRUE(d);
    size_t total = 0;
    // Two 5000-byte blocks are present, yet fewer than 600 bytes are read in total, so open reads
    // cluster headers but not their blocks.
    for (const auto& r : recording->reads) total += r.size;
    EXPECT_LT(total, 600u);
}

TEST(MkvOpen, ReadFailureIsHost) {
    auto source = std::make_unique<test::RecordingSource>(file(tracks({opus_track})));
    // Every read fails, so open returns the source's error as a host error with the OS message.
    source->fail_reads = true;
    EXPECT_EQ(MkvDemuxer::open(SourceReader(std::move(source))).error(),
              MediaError::host("Input/output error (os error 5)"));
}

}  // namespace
}  // namespace slx::mkv
