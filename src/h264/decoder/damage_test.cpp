// Damaged copies of the fixtures: whatever comes out has the stream's size,
// nothing but refusals and units the profile rules out reach the caller, and
// an intact picture after the damage decodes exactly.

#include <gtest/gtest.h>

#include <random>

#include "h264/decoder/decoder.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

// The four kinds of corruption that apply() can do to one packet.
enum class Damage { Truncate, FlipBits, ZeroRun, Garbage };

// One test instance: a fixture file under the h264 test data, and the single damage kind applied
// to each of its packets.
struct DamageCase {
    const char* file;
    Damage damage;
};

class Damaged : public testing::TestWithParam<DamageCase> {};

// Corrupts one packet in place. Every position is drawn from 5 up to the last byte, so the first
// five bytes are never touched, and a packet of five bytes or fewer is left as it is.
void apply(Damage damage, std::vector<uint8_t>& data, std::mt19937& rng) {
    if (data.size() <= 5) return;
    // The bounds are inclusive: for a 100-byte packet the distribution gives positions 5..99.
    std::uniform_int_distribution<size_t> at(5, data.size() - 1);
    switch (damage) {
        // Keeps at least five bytes and always drops at least the last one: 100 bytes become 5..99
        // bytes.
        case Damage::Truncate: data.resize(at(rng)); break;
        case Damage::FlipBits:
            // Eight single-bit flips at random positions; two flips can land on the same bit and
            // cancel out.
            for (int i = 0; i < 8; ++i) data[at(rng)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case Damage::ZeroRun: {
            const size_t start = at(rng);
            // Zeroes up to 16 bytes, stopping at the end of the packet: a start of 95 in a
            // 100-byte packet zeroes only 5 bytes.
            std::fill(data.begin() + static_cast<ptrdiff_t>(start),
                      data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), start + 16)), 0);
            break;
        }
        case Damage::Garbage:
            // Replaces everything from a random position to the end with random bytes.
            for (size_t i = at(rng); i < data.size(); ++i) data[i] = static_cast<uint8_t>(rng());
            break;
    }
}

TEST_P(Damaged, DecodingGoesOnAfterTheDamage) {
    const std::string path = test::testdata(std::string("h264/") + GetParam().file);
    const auto v = test::read_video_packets(path);
    // The hash of the fixture's first frame. The intact copy of packet 0 appended below must
    // decode to exactly this hash.
    const std::string first_hash = test::read_frame_hashes(path + ".frames.csv").at(0);
    for (unsigned seed = 0; seed < 12; ++seed) {
        // Seeding with the loop index makes each run repeatable, and the failure messages print
        // the seed.
        std::mt19937 rng(seed);
        // Damages a copy, so v.packets stays intact for the packet appended next.
        std::vector<Packet> packets = v.packets;
        for (Packet& p : packets) apply(GetParam().damage, p.data, rng);
        packets.push_back(v.packets.at(0));
        // The checks below look for this pts on the last frame, to find the intact copy's picture.
        packets.back().pts = 1'000'000'000;
        // The decoder is created with no frame sink and no slice executor.
        auto decoder = H264Decoder::create(v.track, {}, {});
        ASSERT_TRUE(decoder);
        const auto decoded = test::decode_all(**decoder, packets);
        // Besides refusals, only units the stream's profile rules out are reported.
        for (const MediaError& e : decoded.errors)
            EXPECT_TRUE(e.kind() == MediaError::Kind::Unsupported || e.message().ends_with("whose profile has none"))
                << e.to_string();
        // Whatever the damage did, the intact packet at the end must still produce the last frame,
        // and that frame must match the first frame bit for bit.
        ASSERT_FALSE(decoded.frames.empty()) << "seed " << seed;
        EXPECT_EQ(decoded.frames.back().pts, 1'000'000'000);
        EXPECT_EQ(test::frame_md5(decoded.frames.back()), first_hash) << "seed " << seed;
        // Every frame, including those concealed after damage, keeps the track's dimensions.
        for (const VideoFrame& f : decoded.frames) {
            EXPECT_EQ(f.width, v.track.video->width);
            EXPECT_EQ(f.height, v.track.video->height);
        }
    }
}

// 22 cases. Each pairs one fixture with one damage kind, and every case runs the 12 seeds above.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Damaged,
    testing::Values(DamageCase{"intra_cavlc.mp4", Damage::Truncate}, DamageCase{"intra_cavlc.mp4", Damage::FlipBits},
                    DamageCase{"intra_slices.mp4", Damage::FlipBits}, DamageCase{"intra_slices.mp4", Damage::ZeroRun},
                    DamageCase{"intra_pcm.mp4", Damage::Truncate}, DamageCase{"intra_pcm.mp4", Damage::Garbage},
                    DamageCase{"intra_qp10.mp4", Damage::Garbage}, DamageCase{"intra_tiny.mp4", Damage::FlipBits},
                    DamageCase{"p_baseline.mp4", Damage::FlipBits}, DamageCase{"p_partitions.mp4", Damage::Garbage},
                    DamageCase{"p_main_weighted.mp4", Damage::FlipBits}, DamageCase{"p_tiny.mp4", Damage::ZeroRun},
                    DamageCase{"p_slices_cip.mp4", Damage::Truncate}, DamageCase{"cabac_intra.mp4", Damage::FlipBits},
                    DamageCase{"cabac_pcm.mp4", Damage::Truncate}, DamageCase{"cabac_p_weighted.mp4", Damage::ZeroRun},
                    DamageCase{"b_pyramid.mp4", Damage::FlipBits}, DamageCase{"b_temporal.mp4", Damage::ZeroRun},
                    DamageCase{"b_cavlc.mp4", Damage::Garbage}, DamageCase{"high_8x8.mp4", Damage::Truncate},
                    DamageCase{"high_8x8_cavlc.mp4", Damage::FlipBits}, DamageCase{"high_tiny.mp4", Damage::Garbage}));

// Only checks that nothing crashes; nothing is asserted. The creation of the decoder may refuse
// the damaged extradata, and when it accepts it, all the packets are decoded.
TEST(Damaged, ExtradataDamageNeverCrashes) {
    const auto v = test::read_video_packets(test::testdata("h264/intra_cavlc.mp4"));
    // Every truncation length from 0 to size - 1. A cut of 0 leaves empty extradata, so create()
    // skips the avcC configuration.
    for (size_t cut = 0; cut < v.track.extradata.size(); ++cut) {
        TrackInfo t = v.track;
        t.extradata.resize(cut);
        if (auto d = H264Decoder::create(t, {}, {})) (void)test::decode_all(**d, v.packets);
    }
    for (size_t i = 0; i < v.track.extradata.size(); ++i) {
        TrackInfo t = v.track;
        // Inverts every bit of one byte, for each byte in turn.
        t.extradata[i] ^= 0xFF;
        if (auto d = H264Decoder::create(t, {}, {})) (void)test::decode_all(**d, v.packets);
    }
}

}  // namespace
}  // namespace slx::h264
