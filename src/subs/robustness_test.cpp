// Damaged input of every kind the subtitle readers take: prefixes and byte
// flips of the fixtures, and the crafted cases that once were risky. Each
// must lose only itself, under the sanitizers, in bounded time and memory.

#include <gtest/gtest.h>

#include <random>

#include "subs/ass_events.hpp"
#include "subs/pgs_test_impl.hpp"
#include "subs/picture_cache.hpp"
#include "subs/side_file.hpp"
#include "subs/subs_test_impl.hpp"
#include "subs/text_scan.hpp"
#include "testing/support.hpp"

namespace slx {
namespace {

// Every prefix up to 4 KiB, then every 97th.
template <class Use>
void for_each_prefix(const std::vector<uint8_t>& data, Use use) {
    // n runs 0, 1, …, 4096, then 4193, 4290 and so on while within the data. The empty prefix is
    // always included, but the full length only when it lands on a step.
    for (size_t n = 0; n <= data.size(); n += n < 4096 ? 1 : 97) use(std::span(data).first(n));
}

// 2,000 copies with one seeded byte changed each.
template <class Use>
void for_each_flip(const std::vector<uint8_t>& data, Use use) {
    // A fixed seed gives the same 2,000 copies on every run.
    std::mt19937 rng(1234);
    for (int i = 0; i < 2000 && !data.empty(); ++i) {
        auto copy = data;
        // Since C++17 the right side of = is evaluated first, so the value is drawn before the
        // position. The new value may equal the old byte, which leaves that copy unchanged.
        copy[rng() % copy.size()] = static_cast<uint8_t>(rng());
        use(std::span<const uint8_t>(copy));
    }
}

// Parameterized by a fixture name under subs/ in the test data.
class TextFixture : public testing::TestWithParam<const char*> {};

TEST_P(TextFixture, PrefixesAndFlipsParse) {
    const auto data = test::read_testdata(std::string("subs/") + GetParam());
    ASSERT_FALSE(data.empty());
    // The cues are thrown away; a case passes simply by returning.
    const auto parse = [](std::span<const uint8_t> bytes) {
        subs::finish_cues(subs::parse_file(subs::as_text(bytes)));
    };
    for_each_prefix(data, parse);
    for_each_flip(data, parse);
}

INSTANTIATE_TEST_SUITE_P(Files, TextFixture,
                         testing::Values("sample.srt", "sample-crlf.srt", "sample-cr.srt", "sample.vtt", "sample.ass",
                                         "features.vtt", "styled.ass"));

// The fixture's subtitle tracks, as the session makes them, and its packets.
struct Container {
    std::vector<SubtitleTrack> tracks;
    std::vector<Packet> packets;
};

Container read_container(const std::string& name) {
    Container c;
    // If opening fails, a test failure is recorded and both lists stay empty, which stops the
    // caller at its ASSERTs.
    auto demuxer = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(test::read_testdata(name)), false);
    EXPECT_TRUE(demuxer);
    if (!demuxer) return c;
    for (const TrackInfo& info : demuxer->tracks()) {
        // Only streams that track_for_stream turns into a subtitle track are kept.
        if (auto track = subs::track_for_stream(info)) c.tracks.push_back(std::move(*track));
    }
    // A failed read leaves no packets instead of stopping here.
    c.packets = test::read_all_packets(*demuxer).value_or(std::vector<Packet>{});
    return c;
}

void decode_and_draw(SubtitleTrack& track, Packet packet, subs::PictureCache& cache) {
    subs::decode_packet(track, packet);
    // Only cues active at the packet's own time are drawn. Each region's RGBA must be exactly
    // width × height × 4 bytes, whatever the damaged data held.
    for (const Cue& cue : subs::active_cues(track.cues, packet.pts)) {
        if (!cue.bitmap) continue;
        for (const BitmapRegion& r : cue.bitmap->regions) {
            EXPECT_EQ(cache.rgba(r)->size(), size_t{r.width} * r.height * 4);
        }
    }
}

class ContainerFixture : public testing::TestWithParam<const char*> {};

TEST_P(ContainerFixture, DamagedPacketsDecode) {
    const Container c = read_container(std::string("subs/") + GetParam());
    ASSERT_FALSE(c.tracks.empty());
    ASSERT_FALSE(c.packets.empty());
    // One four-region cache is shared by every damaged variant, so lookups meet entries left by
    // earlier variants.
    subs::PictureCache cache(4);
    for (const Packet& original : c.packets) {
        for (const SubtitleTrack& fresh : c.tracks) {
            // Each packet goes only to the track it belongs to.
            if (fresh.id != original.track_id) continue;
            const auto use = [&](std::span<const uint8_t> bytes) {
                // Each variant starts from the untouched track, so state from one damaged packet
                // never carries into the next.
                SubtitleTrack track = fresh;
                Packet p = original;
                p.data.assign(bytes.begin(), bytes.end());
                decode_and_draw(track, p, cache);
            };
            for_each_prefix(original.data, use);
            for_each_flip(original.data, use);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerFixture,
                         testing::Values("text.mkv", "text.mp4", "pgs-480.mkv", "pgs-1080.mkv"));

TEST(Robustness, CraftedSideFiles) {
    std::string arrows;
    for (int i = 0; i < 1'000'000; ++i) arrows += "-->\n";
    std::string commas = "[Script Info]\n[Events]\nDialogue: ";
    commas += std::string(100'000, ',');
    std::string styles = "[V4+ Styles]\nFormat: Name, Fontsize\n";
    for (int i = 0; i < 10'000; ++i) styles += "Style: s,1e39\n";
    std::string block_of_tags = "[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,{";
    for (int i = 0; i < 10'000; ++i) block_of_tags += "\\b1(";
    block_of_tags += "}x";
    std::string format = "[Script Info]\n[Events]\nFormat: ";
    for (int i = 0; i < 1000; ++i) format += "f" + std::to_string(i) + ",";
    format += "Start,End,Text\nDialogue: " + std::string(1000, ',') + "0:00:01.00,0:00:02.00,x";
    // Each file stresses one path: 8 MiB on one line, NUL bytes in text, a million arrow lines,
    // overlong and negative timestamps, bad character references, unclosed tags, huge style sizes,
    // endless commas, repeated override tags and a 1,003-field Format line.
    const std::string files[] = {
        std::string(8 << 20, 'x'),
        std::string("00:00:01,000 --> 00:00:02,000\n") + std::string(1000, '\0') + "\n",
        arrows,
        "00:00:01,1234567890 --> 00:00:02,000\nx\n00:00:01,000 --> 99999999999999999999:00:02,000\ny\n",
        "-0:00:01,000 --> 10001:00:00,000\nx\n",
        "00:00:01,000 --> 00:00:02,000\n&#xFFFFFFFFF; &#55296; &; &",
        "00:00:01,000 --> 00:00:02,000\n<a" + std::string(100'000, 'z'),
        "00:00:01,000 --> 00:00:02,000\n{\\" + std::string(100'000, 'z'),
        styles +
            "[Events]\nDialogue: "
            "0,0:00:01.00,0:00:02.00,s,,0,0,0,,{\\fs1e39\\fsnan\\pos(1e39,5)\\c&H&\\c&HFFFFFFFFF&}x",
        commas,
        block_of_tags,
        format,
    };
    for (const std::string& file : files) subs::finish_cues(subs::parse_file(file));
    // The Format line names 1,000 fields before Start, End and Text, and the 1,000 commas put the
    // two times and x in exactly those three fields, so exactly one cue must come out.
    EXPECT_EQ(subs::parse_file(format).size(), 1u);
}

TEST(Robustness, CraftedPgsDisplaySets) {
    namespace seg = test::pgs;
    auto track = test::track_of(SubtitleCodec::Pgs, PgsState{});
    // Room for two regions, which the two placements of object 1 fill.
    subs::PictureCache cache(2);
    Packet p;
    const auto feed = [&](std::vector<uint8_t> data) {
        p.data = std::move(data);
        // Each packet's pts is 1000 past the previous one, so earlier cues are looked up at a new
        // time.
        p.pts += 1000;
        decode_and_draw(track, p, cache);
    };
    // runs of 16,383 past the row, a crop past the object, a segment size past the data
    const std::vector<uint8_t> long_runs{0, 0xFF, 0xFF, 7, 0, 0x7F, 0xFF, 0, 0xFF, 0xFF, 7};
    // Object 1 is placed twice on a 1920 × 1080 screen, the second time with a 500 × 500 crop at
    // 30, 30 of a 40 × 3 object.
    feed(seg::join({seg::composition(1920, 1080, true, 0,
                                     {{1, 0, 0, std::nullopt}, {1, 5, 5, std::array<uint16_t, 4>{30, 30, 500, 500}}}),
                    seg::palette(0, {{7, 200, 100, 100, 255}}), seg::object(1, 40, 3, long_runs), seg::end()}));
    ASSERT_EQ(track.cues.size(), 1u);
    feed({0x16, 0xFF, 0xFF, 0, 1});
    // An empty packet, then a lone end-segment type byte with no size field.
    feed({});
    feed({0x80});
    // an epoch start mid-stream with an object cut short
    auto cut = seg::object(2, 4096, 1024, std::vector<uint8_t>(1000, 1));
    // The payload is declared as 1011 bytes, but the cut leaves 197. The empty palette makes every
    // index transparent.
    cut.resize(200);
    feed(seg::join({seg::composition(720, 480, true, 0, {{2, 0, 0, std::nullopt}}), seg::palette(0, {}), cut}));
    // 10,000 end-only packets share the last bitmap
    for (int i = 0; i < 10'000; ++i) feed(seg::end());
    // Draws of an unchanged region come from the cache, so expansions stay bounded however many
    // end packets follow.
    EXPECT_LE(cache.expansions(), 4u);
}

}  // namespace
}  // namespace slx
