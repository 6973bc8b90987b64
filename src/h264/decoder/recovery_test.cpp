// Where the decoder starts and stops showing pictures: refusals met in the
// middle of a stream, units that the stream's profile rules out (damage), and
// streams entered without an IDR picture. Inline, on the decoder's own
// threads and behind the worker-thread proxy, the same pictures come out.

#include <gtest/gtest.h>

#include <atomic>

#include "h264/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/h264_writer.hpp"
#include "testing/refused_sample_blocks.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

using test::BitWriter;
namespace w = test::h264w;

using Nals = std::vector<std::vector<uint8_t>>;

// The parts of a slice header that tell pictures apart.
struct Slice {
    bool idr = true;
    unsigned idr_pic_id = 0;
    unsigned frame_num = 0;
    unsigned nal_ref_idc = 3;
    unsigned poc_lsb = 0;  // written for POC type 0
    bool field = false;    // a top field, for an SPS that allows fields
};

// A crafted stream of intra pictures whose samples all have one value, so
// that each output picture tells which one it is, and of P pictures that
// copy their reference.
struct IntraStream {
    w::SpsFields sps;
    w::PpsFields pps;

    TrackInfo track() const {
        TrackInfo t = test::video_track("h264");
        t.extradata = w::avcc_of(sps, pps);
        return t;
    }
    size_t mbs() const { return w::frame_macroblocks(sps); }
    std::vector<uint8_t> intra(uint8_t value, const Slice& f) const {
        BitWriter b;
        b.ue(0).ue(7).ue(0).u(sps.log2_max_frame_num_minus4 + 4, f.frame_num);
        if (!sps.frame_mbs_only) {
            b.flag(f.field);
            if (f.field) b.flag(false);
        }
        if (f.idr) b.ue(f.idr_pic_id);
        if (sps.pic_order_cnt_type == 0) b.u(sps.log2_max_pic_order_cnt_lsb_minus4 + 4, f.poc_lsb);
        if (f.nal_ref_idc != 0) {
            if (f.idr) b.flag(false);
            b.flag(false);
        }
        b.se(0).ue(1);
        for (size_t i = 0; i < mbs(); ++i) w::pcm_macroblock(b, value);
        b.trailing();
        return w::nal(f.nal_ref_idc, f.idr ? 5 : 1, b.data());
    }
    // A reference P picture that skips every macroblock.
    std::vector<uint8_t> skipped(unsigned frame_num) const {
        BitWriter b;
        b.ue(0).ue(5).ue(0).u(sps.log2_max_frame_num_minus4 + 4, frame_num);
        b.flag(false).flag(false).flag(false);  // no override, no list modification, sliding window
        b.se(0).ue(1).ue(mbs()).trailing();
        return w::nal(3, 1, b.data());
    }
    // An SP slice of a reference picture (its data never matters).
    std::vector<uint8_t> sp(unsigned frame_num) const {
        BitWriter b;
        b.ue(0).ue(8).ue(0).u(sps.log2_max_frame_num_minus4 + 4, frame_num);
        b.flag(false).flag(false).flag(false).se(0).flag(false).se(0).ue(1).trailing();
        return w::nal(3, 1, b.data());
    }
};

Slice idr(unsigned idr_pic_id = 0) {
    Slice f;
    f.idr_pic_id = idr_pic_id;
    return f;
}

Slice later(unsigned frame_num, unsigned nal_ref_idc = 3, unsigned poc_lsb = 0) {
    Slice f;
    f.idr = false;
    f.frame_num = frame_num;
    f.nal_ref_idc = nal_ref_idc;
    f.poc_lsb = poc_lsb;
    return f;
}

// The same unit with its NAL type turned into a data partition A.
std::vector<uint8_t> as_partition(std::vector<uint8_t> nal) {
    nal[0] = static_cast<uint8_t>((nal[0] & 0xE0) | 2);
    return nal;
}

std::vector<uint8_t> recovery_point(unsigned frame_count) {
    BitWriter payload;
    payload.ue(frame_count).flag(true).flag(false).u(2, 0).trailing();
    BitWriter sei;
    sei.u(8, 6).u(8, payload.data().size()).bytes(payload.data()).trailing();
    return w::nal(0, 6, sei.data());
}

enum class Path { Inline, Threads, Proxy };

std::unique_ptr<VideoDecoder> make(const TrackInfo& track, Path path) {
    switch (path) {
        case Path::Inline: return std::move(H264Decoder::create(track, {}, {}).value());
        case Path::Threads: return std::move(new_decoder(track, 2).value());
        case Path::Proxy: break;
    }
    return par::spawn_decoder_thread([track] { return new_decoder(track, 2); });
}

// Decodes as decode-video does: a worker-thread decoder answers an error it
// met after the last packet through one more call once it is idle.
test::Decoded decode(VideoDecoder& decoder, const std::vector<Packet>& packets) {
    auto got = test::decode_all(decoder, packets);
    if (auto late = decoder.drain(); !late) got.errors.push_back(late.error());
    return got;
}

std::vector<int> values(const std::vector<VideoFrame>& frames) {
    std::vector<int> out;
    for (const VideoFrame& f : frames) out.push_back(f.planes[0][0]);
    return out;
}

struct Case {
    const char* what;
    IntraStream stream;
    std::vector<Nals> packets;  // each packet's units
    std::vector<int> shown;
    std::optional<MediaError> first_error;
};

// Packets of the units given, 40 ms apart.
std::vector<Packet> packets_of(const std::vector<Nals>& units) {
    std::vector<Packet> packets;
    for (size_t i = 0; i < units.size(); ++i) {
        Packet p;
        p.data = w::packet(units[i]);
        p.pts = static_cast<int64_t>(i) * 40'000;
        packets.push_back(std::move(p));
    }
    return packets;
}

void check(const Case& c) {
    const std::vector<Packet> packets = packets_of(c.packets);
    for (Path path : {Path::Inline, Path::Threads, Path::Proxy}) {
        const auto decoder = make(c.stream.track(), path);
        const auto got = decode(*decoder, packets);
        EXPECT_EQ(values(got.frames), c.shown) << c.what << " on path " << static_cast<int>(path);
        if (c.first_error) {
            ASSERT_FALSE(got.errors.empty()) << c.what;
            EXPECT_EQ(got.errors[0], *c.first_error) << c.what << " on path " << static_cast<int>(path);
        } else {
            EXPECT_TRUE(got.errors.empty()) << c.what;
        }
    }
}

IntraStream baseline(uint8_t constraint_flags) {
    IntraStream s;
    s.sps.constraint_flags = constraint_flags;
    s.sps.max_num_ref_frames = 2;
    return s;
}

IntraStream extended() {
    IntraStream s;
    s.sps.profile_idc = 88;
    return s;
}

IntraStream fields_allowed() {
    IntraStream s;
    s.sps.frame_mbs_only = false;
    s.sps.height_map_units = 1;
    return s;
}

IntraStream poc_type_0() {
    IntraStream s = baseline(0xC0);
    s.sps.pic_order_cnt_type = 0;
    return s;
}

// After a refusal nothing more is decoded, on every path: the pictures
// before it are shown, none after it.
TEST(Recovery, RefusalsInTheMiddleOfAStream) {
    const IntraStream e = extended(), f = fields_allowed(), b = baseline(0);
    w::SpsFields huge;
    huge.width_mbs = 1000;
    huge.height_map_units = 1000;
    Slice field = later(2);
    field.field = true;
    const Case cases[] = {
        {"SP slice",
         e,
         {{e.intra(10, idr())}, {e.intra(20, later(1))}, {e.sp(2)}, {e.intra(40, later(3))}, {e.intra(50, idr(1))}},
         {10, 20},
         MediaError::unsupported("SP/SI slices")},
        {"field picture",
         f,
         {{f.intra(10, idr())}, {f.intra(20, later(1))}, {f.intra(30, field)}, {f.intra(40, later(3))}},
         {10, 20},
         MediaError::unsupported("interlaced video (PAFF/MBAFF)")},
        {"16000 x 16000 SPS in band",
         b,
         {{b.intra(10, idr())},
          {b.intra(20, later(1))},
          {w::nal(3, 7, w::sps_rbsp(huge)), b.intra(30, later(2))},
          {b.intra(40, later(3))}},
         {10, 20},
         MediaError::unsupported("picture too large")},
        {"data partition in an Extended stream",
         e,
         {{e.intra(10, idr())}, {as_partition(e.intra(20, later(1)))}, {e.intra(30, idr(1))}},
         {10},
         MediaError::unsupported("data partitioning")},
    };
    for (const Case& c : cases) check(c);
}

// The new sample blocks the refusal check lets through, one bit each in the
// order they are asked for; it refuses the others.
std::atomic<uint32_t> blocks_had{0};
std::atomic<unsigned> blocks_asked{0};

bool refuse_block(size_t) {
    const unsigned n = blocks_asked.fetch_add(1);
    return n >= 32 || !((blocks_had.load() >> n) & 1);
}

struct MemoryCase {
    const char* what;
    uint32_t blocks_had;
    std::vector<std::vector<Nals>> runs;  // each run's packets are sent, then drained
    std::vector<int> shown;
};

// Memory that cannot be had for a picture, or for what it reads, refuses the
// stream with the picture's size, on every path (an escaping allocation
// failure would end the program): the pictures before it are shown, none
// after it. Every frame shown is kept, so each picture takes a new block.
// - The frame sink finds the third picture without memory; the sixth waits
//   for the sink to be done with it, so the refusal is known before the last
//   packet has been sent.
// - The IDR picture has no memory. The P picture after it, in the same
//   packet so that every path decodes it before the refusal is known, has a
//   block but no stored picture to read, and no memory for the grey one that
//   stands in. Behind the proxy a refusal met in a drain is answered by the
//   next packet, the second run's.
TEST(Recovery, PictureWithoutMemoryIsARefusal) {
    const IntraStream b = baseline(0);
    std::vector<Nals> six;
    for (unsigned i = 0; i < 6; ++i)
        six.push_back({b.intra(static_cast<uint8_t>(10 * (i + 1)), i == 0 ? idr() : later(i))});
    const MemoryCase cases[] = {
        {"third picture", 0b11, {six}, {10, 20}},
        {"stand-in for a missing reference", 0b10, {{{b.intra(10, idr()), b.skipped(1)}}, {{b.intra(30, idr(1))}}}, {}},
    };
    const test::RefusedSampleBlocks refused(refuse_block);
    for (const MemoryCase& c : cases) {
        for (Path path : {Path::Inline, Path::Threads, Path::Proxy}) {
            blocks_had = c.blocks_had;
            blocks_asked = 0;
            const auto decoder = make(b.track(), path);
            test::Decoded got;
            for (const std::vector<Nals>& run : c.runs) {
                test::Decoded part = decode(*decoder, packets_of(run));
                for (VideoFrame& f : part.frames) got.frames.push_back(std::move(f));
                got.errors.insert(got.errors.end(), part.errors.begin(), part.errors.end());
            }
            EXPECT_EQ(values(got.frames), c.shown) << c.what << " on path " << static_cast<int>(path);
            ASSERT_FALSE(got.errors.empty()) << c.what << " on path " << static_cast<int>(path);
            for (const MediaError& error : got.errors)
                EXPECT_EQ(error, MediaError::unsupported("cannot allocate a 32x32 picture"))
                    << c.what << " on path " << static_cast<int>(path);
        }
    }
}

// In a profile that cannot hold them, a data partition or an SP slice is a
// damaged unit: its picture is lost with a warning, and so are the pictures
// predicted from it, up to the next IDR picture.
TEST(Recovery, UnitsTheProfileRulesOutAreDamage) {
    const IntraStream c = baseline(0xC0), m = baseline(0x40);
    const MediaError partition = MediaError::invalid("data partition in a stream whose profile has none");
    const Case cases[] = {
        {"reference picture lost",
         c,
         {{c.intra(10, idr())},
          {c.intra(20, later(1))},
          {as_partition(c.intra(30, later(2)))},
          {c.intra(40, later(3))},
          {c.intra(50, idr(1))},
          {c.intra(60, later(1))}},
         {10, 20, 50, 60},
         partition},
        {"non-reference picture lost",
         c,
         {{c.intra(10, idr())}, {as_partition(c.intra(20, later(1, 0)))}, {c.intra(30, later(1))}},
         {10, 30},
         partition},
        {"partition after the picture's first slice",
         c,
         {{c.intra(10, idr())}, {c.intra(20, later(1)), as_partition(c.intra(20, later(1)))}, {c.intra(30, idr(1))}},
         {10, 30},
         partition},
        {"SP slice",
         m,
         {{m.intra(10, idr())}, {m.sp(1)}, {m.intra(30, later(2))}, {m.intra(40, idr(1))}},
         {10, 40},
         MediaError::invalid("SP/SI slice in a stream whose profile has none")},
    };
    for (const Case& k : cases) check(k);
}

// Pictures are shown from the first IDR picture or recovery point on, and
// not those that precede the recovery point in output order.
TEST(Recovery, OutputStartsAtAnIdrOrARecoveryPoint) {
    const IntraStream c = baseline(0xC0), p = poc_type_0();
    const Case cases[] = {
        {"pictures before the first IDR",
         c,
         {{c.intra(10, later(1))}, {c.intra(20, later(2))}, {c.intra(30, idr())}, {c.intra(40, later(1))}},
         {30, 40},
         std::nullopt},
        {"recovery point at once",
         c,
         {{recovery_point(0), c.intra(10, later(3))}, {c.intra(20, later(4))}},
         {10, 20},
         std::nullopt},
        {"recovery point two frames on",
         c,
         {{recovery_point(2), c.intra(10, later(3))},
          {c.intra(20, later(4))},
          {c.intra(30, later(5))},
          {c.intra(40, later(6))}},
         {30, 40},
         std::nullopt},
        {"leading picture",
         p,
         {{recovery_point(0), p.intra(10, later(3, 3, 8))},
          {p.intra(20, later(4, 0, 4))},
          {p.intra(30, later(4, 3, 12))}},
         {10, 30},
         std::nullopt},
    };
    for (const Case& k : cases) check(k);
}

std::vector<Packet> fixture_from(const std::vector<Packet>& packets, size_t first) {
    return {packets.begin() + static_cast<ptrdiff_t>(first), packets.end()};
}

// A seek into an open GOP lands on an I picture with a recovery point: it and
// what follows it in output order are shown, exactly; its leading pictures
// are not.
TEST(Recovery, EnteringAnOpenGopAtItsRecoveryPoint) {
    const std::string path = test::testdata("h264/high_open_gop.mp4");
    const auto v = test::read_video_packets(path);
    const auto reference = test::read_frame_hashes(path + ".frames.csv");
    size_t key = 1;
    while (!v.packets.at(key).key_frame) ++key;
    const int64_t key_pts = v.packets[key].pts;
    std::vector<int64_t> all_pts;
    for (const Packet& p : v.packets) all_pts.push_back(p.pts);
    std::ranges::sort(all_pts);
    std::vector<std::string> expected;
    for (size_t i = 0; i < all_pts.size(); ++i)
        if (all_pts[i] >= key_pts) expected.push_back(reference.at(i));
    for (Path path_kind : {Path::Inline, Path::Threads}) {
        const auto decoder = make(v.track, path_kind);
        const auto got = decode(*decoder, fixture_from(v.packets, key));
        EXPECT_EQ(test::frame_md5s(got.frames), expected);
    }
}

// One flipped NAL type in an x264 Baseline stream: the pictures before it,
// none from it to the next IDR picture, then all of them again.
TEST(Recovery, DamagedNalTypeInABaselineFixture) {
    const std::string path = test::testdata("h264/p_baseline.mp4");
    const auto v = test::read_video_packets(path);
    const auto reference = test::read_frame_hashes(path + ".frames.csv");
    constexpr size_t damaged = 5;
    std::vector<Packet> packets = v.packets;
    // The packet's only slice: its type byte follows the 4-byte length.
    packets[damaged].data[4] = static_cast<uint8_t>((packets[damaged].data[4] & 0xE0) | 2);
    for (const Packet& p : v.packets) {
        packets.push_back(p);
        packets.back().pts += 10'000'000;
    }
    std::vector<std::string> expected(reference.begin(), reference.begin() + damaged);
    expected.insert(expected.end(), reference.begin(), reference.end());
    for (Path path_kind : {Path::Inline, Path::Threads, Path::Proxy}) {
        const auto decoder = make(v.track, path_kind);
        const auto got = decode(*decoder, packets);
        EXPECT_EQ(test::frame_md5s(got.frames), expected) << static_cast<int>(path_kind);
        ASSERT_EQ(got.errors.size(), 1u);
        EXPECT_EQ(got.errors[0].kind(), MediaError::Kind::InvalidData);
    }
}

}  // namespace
}  // namespace slx::h264
