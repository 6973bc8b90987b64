// Every fixture cut, damaged, reordered and reset, decoded inline and on
// threads: drain returns, nothing stays queued, and every frame has planes of
// the size one of the stream's sequence parameter sets gives.
//
// The amounts fit CI's time in the sanitizer build (threads are started for
// every threaded decoder and every pool job there, so those runs are fewer);
// the environment asks for more:
// - SLX_H264_FLIP_RUNS: seeded byte-flipping runs, spread over the fixtures
//   and both ways of decoding (default 400; 2,000 for the full run);
// - SLX_H264_CUT_SCALE: 1 cuts the first 3 packets of every fixture at
//   every length and later ones at every 7th; by default both steps are 61
//   times longer inline and 488 times on threads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "h264/decoder/decoder.hpp"
#include "h264/params/params.hpp"
#include "testing/fake_pool.hpp"
#include "testing/support.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

using Size = std::pair<size_t, size_t>;

struct StreamFile {
    std::string name;
    test::VideoPackets video;
};

std::vector<StreamFile> fixtures() {
    std::vector<StreamFile> out;
    for (const auto& entry : std::filesystem::directory_iterator(test::testdata("h264"))) {
        const std::string ext = entry.path().extension();
        if (ext == ".mp4" || ext == ".mkv")
            out.push_back({entry.path().filename().string(), test::read_video_packets(entry.path().string())});
    }
    std::sort(out.begin(), out.end(), [](const StreamFile& a, const StreamFile& b) { return a.name < b.name; });
    return out;
}

const std::vector<StreamFile>& all_fixtures() {
    static const std::vector<StreamFile> cached = fixtures();
    return cached;
}

void add_sps_size(std::span<const uint8_t> nal, std::set<Size>& sizes) {
    if (nal.empty() || (nal[0] & 0x1F) != 7) return;
    std::vector<uint8_t> rbsp;
    rbsp::extract(nal.subspan(1), rbsp);
    if (auto sps = h264_params::parse_sps(rbsp)) {
        const auto m = H264Decoder::output_message(*sps, DpbEntry{});
        sizes.insert({m.width, m.height});
    }
}

// The output sizes of every SPS in the avcC record and in the packets, the
// packets split into NAL units as the decoder splits them.
std::set<Size> sps_sizes(const TrackInfo& track, const std::vector<Packet>& packets) {
    std::set<Size> sizes;
    const auto config = avcc::parse(track.extradata);
    if (!config) return sizes;
    for (const auto& unit : config->sps) add_sps_size(unit, sizes);
    const size_t n = config->nal_length_size;
    for (const Packet& p : packets) {
        const std::span<const uint8_t> data = p.data;
        for (size_t pos = 0; pos + n <= data.size();) {
            size_t length = 0;
            for (size_t i = 0; i < n; ++i) length = length << 8 | data[pos + i];
            const size_t start = pos + n;
            const size_t end = length > data.size() - start ? data.size() : start + length;
            add_sps_size(data.subspan(start, end - start), sizes);
            pos = end;
        }
    }
    return sizes;
}

enum class Way { Inline, Threaded };

std::unique_ptr<VideoDecoder> make_decoder(const TrackInfo& track, Way way) {
    auto made = way == Way::Inline ? H264Decoder::create(track, {}, {}) : new_decoder(track, 2);
    return made ? std::move(*made) : nullptr;
}

const char* way_name(Way way) { return way == Way::Inline ? "inline" : "threaded"; }

// Decodes the packets, resetting before packet reset_at, and checks what the
// decoder gives. Returns the number of frames.
size_t decode_checked(const StreamFile& f, Way way, const std::vector<Packet>& packets, const std::string& what,
                      size_t reset_at = SIZE_MAX) {
    auto decoder = make_decoder(f.video.track, way);
    if (!decoder) return 0;  // refused at creation, as the unmodified file is
    const std::set<Size> sizes = sps_sizes(f.video.track, packets);
    const std::string where = f.name + " " + way_name(way) + " " + what;
    size_t frames = 0;
    const auto check = [&](const VideoFrame& frame) {
        ++frames;
        const size_t w = frame.width, h = frame.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
        EXPECT_TRUE(sizes.count({w, h})) << where << ": " << w << "x" << h << " is no size of the stream";
        EXPECT_GE(frame.strides[0], w) << where;
        EXPECT_EQ(frame.planes[0].size(), frame.strides[0] * h) << where;
        for (size_t p = 1; p < 3; ++p) {
            EXPECT_GE(frame.strides[p], cw) << where;
            EXPECT_EQ(frame.planes[p].size(), frame.strides[p] * ch) << where;
        }
    };
    const auto collect = [&] {
        while (auto frame = decoder->receive_frame()) check(*frame);
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i == reset_at) {
            decoder->reset();
            EXPECT_EQ(decoder->queued(), 0u) << where;
        }
        (void)decoder->send_packet(packets[i]);
        collect();
    }
    (void)decoder->drain();
    collect();
    EXPECT_EQ(decoder->queued(), 0u) << where;
    return frames;
}

// The threaded decoder's bands and plane jobs run on a pool of 3; the inline
// decoder keeps everything on the caller's thread.
size_t pool_workers(Way way) { return way == Way::Threaded ? 3 : 1; }

class Robustness : public testing::TestWithParam<Way> {
protected:
    test::ScopedPoolWorkers pool_{pool_workers(GetParam())};
};

// Cutting every packet is the longest loop: the packets are dealt to
// cut_parts cases, which the test program's shards share out.
constexpr size_t cut_parts = 8;

class CutRobustness : public testing::TestWithParam<std::tuple<Way, size_t>> {
protected:
    test::ScopedPoolWorkers pool_{pool_workers(std::get<0>(GetParam()))};
};

// The stream up to packet i, that one cut to its first `length` bytes.
std::vector<Packet> cut_at(const std::vector<Packet>& packets, size_t i, size_t length) {
    std::vector<Packet> out(packets.begin(), packets.begin() + static_cast<ptrdiff_t>(i + 1));
    out.back().data.resize(length);
    return out;
}

size_t env_number(const char* name, size_t otherwise) {
    const char* text = std::getenv(name);
    return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

TEST_P(CutRobustness, PacketsCutAtAnyLength) {
    const auto [way, part] = GetParam();
    const size_t sparse = std::max<size_t>(1, env_number("SLX_H264_CUT_SCALE", way == Way::Threaded ? 488 : 61));
    for (const StreamFile& f : all_fixtures()) {
        const auto& packets = f.video.packets;
        for (size_t i = part; i < packets.size(); i += cut_parts) {
            const size_t step = (i < 3 ? 1 : 7) * sparse;
            for (size_t length = 0; length < packets[i].data.size(); length += step)
                decode_checked(f, way, cut_at(packets, i, length),
                               "packet " + std::to_string(i) + " cut at " + std::to_string(length));
        }
    }
}

TEST_P(Robustness, FlippedBytes) {
    const auto& all = all_fixtures();
    const size_t runs = env_number("SLX_H264_FLIP_RUNS", 400) / 2;  // half of the runs inline, half threaded
    for (size_t seed = 0; seed < runs; ++seed) {
        const StreamFile& f = all[seed % all.size()];
        std::mt19937 random(static_cast<uint32_t>(seed));
        std::vector<Packet> packets = f.video.packets;
        const size_t flips = 1 + random() % 8;
        for (size_t k = 0; k < flips; ++k) {
            Packet& p = packets[random() % packets.size()];
            if (p.data.empty()) continue;
            p.data[random() % p.data.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        decode_checked(f, GetParam(), packets, "seed " + std::to_string(seed));
    }
}

TEST_P(Robustness, PacketsDroppedRepeatedAndSwapped) {
    for (const StreamFile& f : all_fixtures()) {
        const auto& packets = f.video.packets;
        if (packets.size() < 2) continue;
        std::mt19937 random(39);
        for (int round = 0; round < (GetParam() == Way::Threaded ? 1 : 3); ++round) {
            const size_t i = random() % (packets.size() - 1);
            const auto at = [&](size_t k) { return static_cast<ptrdiff_t>(k); };
            std::vector<Packet> dropped = packets;
            dropped.erase(dropped.begin() + at(i));
            std::vector<Packet> repeated = packets;
            repeated.insert(repeated.begin() + at(i), packets[i]);
            std::vector<Packet> swapped = packets;
            std::swap(swapped[i], swapped[i + 1]);
            const std::string which = " packet " + std::to_string(i);
            decode_checked(f, GetParam(), dropped, "dropped" + which);
            decode_checked(f, GetParam(), repeated, "repeated" + which);
            decode_checked(f, GetParam(), swapped, "swapped" + which);
        }
    }
}

TEST_P(Robustness, ResetAtAnyPacket) {
    for (const StreamFile& f : all_fixtures()) {
        const auto& packets = f.video.packets;
        std::mt19937 random(36);
        for (int round = 0; round < 3; ++round) {
            const size_t at = random() % packets.size();
            decode_checked(f, GetParam(), packets, "reset at " + std::to_string(at), at);
        }
    }
}

// A packet of the avcC record's parameter sets, with 4-byte lengths.
Packet parameter_sets(const TrackInfo& track) {
    const auto config = avcc::parse(track.extradata);
    Packet p;
    if (!config) return p;
    for (const auto* units : {&config->sps, &config->pps})
        for (const auto& unit : *units) {
            for (int shift = 24; shift >= 0; shift -= 8) p.data.push_back(static_cast<uint8_t>(unit.size() >> shift));
            p.data.insert(p.data.end(), unit.begin(), unit.end());
        }
    return p;
}

// A stream that changes size with a new SPS while its earlier pictures are
// still being reconstructed: both sizes come out, every picture of each.
TEST_P(Robustness, SizeChangeWhilePicturesAreInFlight) {
    const auto small = test::read_video_packets(test::testdata("h264/high_tiny.mp4"));
    const auto large = test::read_video_packets(test::testdata("h264/b_pyramid.mp4"));
    ASSERT_NE(small.track.video->width, large.track.video->width);
    StreamFile joined{"high_tiny.mp4 then b_pyramid.mp4", large};
    joined.video.packets.push_back(parameter_sets(small.track));
    joined.video.packets.insert(joined.video.packets.end(), small.packets.begin(), small.packets.end());
    joined.video.packets.push_back(parameter_sets(large.track));
    joined.video.packets.insert(joined.video.packets.end(), large.packets.begin(), large.packets.end());
    const size_t frames = decode_checked(joined, GetParam(), joined.video.packets, "size change");
    EXPECT_EQ(frames, 2 * large.packets.size() + small.packets.size());
}

INSTANTIATE_TEST_SUITE_P(Ways, Robustness, testing::Values(Way::Inline, Way::Threaded),
                         [](const auto& info) { return std::string(way_name(info.param)); });
INSTANTIATE_TEST_SUITE_P(Parts, CutRobustness,
                         testing::Combine(testing::Values(Way::Inline, Way::Threaded),
                                          testing::Range(size_t{0}, cut_parts)),
                         [](const auto& info) {
                             return std::string(way_name(std::get<0>(info.param))) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace slx::h264
