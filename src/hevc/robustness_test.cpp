// Every fixture cut, damaged, reordered and reset, decoded inline and on the
// worker thread the decoder factory gives it: nothing crashes, drain returns,
// nothing stays queued and every frame has sound geometry and the size of an
// SPS of the stream.
//
// The amounts fit CI's time in the sanitizer build; the environment asks
// for more:
// - SLX_HEVC_FLIP_RUNS: seeded byte-flipping runs spread over the fixtures
//   (default 200);
// - SLX_HEVC_CUT_SCALE: 1 cuts the first packet of every fixture at every
//   length and later ones at every 7th; by default both steps are 23 times
//   longer (on the worker path 8 times longer again).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "core/picture/frame_geometry.hpp"
#include "hevc/bits.hpp"
#include "hevc/decoder/decoder.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/params/ps_table.hpp"
#include "hevc/stream.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/core_support.hpp"
#include "testing/hevc_writer.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

using Size = std::pair<size_t, size_t>;

// One fixture file: its name, used for ordering and for the refuse_ and intra_ prefixes, and its
// demuxed track and packets.
struct StreamFile {
    std::string name;
    test::VideoPackets video;
};

// Loaded once per process and sorted by file name, because directory iteration order is
// unspecified. FlippedBytes picks fixtures by seed % count, so the sort makes each seed hit the
// same file on every run.
const std::vector<StreamFile>& all_fixtures() {
    static const std::vector<StreamFile> cached = [] {
        std::vector<StreamFile> out;
        for (const auto& entry : std::filesystem::directory_iterator(test::testdata("hevc"))) {
            const std::string ext = entry.path().extension();
            if (ext == ".mp4" || ext == ".mkv")
                out.push_back({entry.path().filename().string(), test::read_video_packets(entry.path().string())});
        }
        std::sort(out.begin(), out.end(), [](const StreamFile& a, const StreamFile& b) { return a.name < b.name; });
        return out;
    }();
    return cached;
}

void add_sps_size(std::span<const uint8_t> nal, std::set<Size>& sizes) {
    // Only NAL type 33, the SPS, is used; the two-byte header is skipped before unescaping.
    if (nal.size() < 2 || (nal[0] >> 1) != 33) return;
    std::vector<uint8_t> rbsp;
    std::vector<size_t> removed;
    hevc_bits::unescape(nal.subspan(2), rbsp, removed);
    if (auto sps = hevc_ps::parse_sps(rbsp)) {
        const OutputFormat format = hevc_pic::output_format(*sps);
        // Sizes are rounded down to even, so a 1921x1081 output format is listed as 1920x1080 and
        // compared that way with decoded frames.
        sizes.insert({format.width & ~1u, format.height & ~1u});
    }
}

// Collects sizes from the hvcC record and from parameter sets sent in band in any packet, so a
// frame may match any SPS the stream carries.
std::set<Size> sps_sizes(const TrackInfo& track, const std::vector<Packet>& packets) {
    std::set<Size> sizes;
    const hevc_stream::HvccRecord record = hevc_stream::read_hvcc(track.extradata);
    for (auto nal : record.nal_units) add_sps_size(nal, sizes);
    for (const Packet& p : packets)
        for (auto nal : hevc_stream::split_packet(p.data, record.nal_length_size)) add_sps_size(nal, sizes);
    return sizes;
}

enum class Path { Inline, Worker };

std::unique_ptr<VideoDecoder> make_decoder(const TrackInfo& track, Path path) {
    // The worker path builds the decoder on its own thread from a copy of the track. The inline
    // path returns null when creation fails.
    if (path == Path::Worker) return par::spawn_decoder_thread([track] { return HevcDecoder::create(track); });
    auto made = HevcDecoder::create(track);
    return made ? std::move(*made) : nullptr;
}

// The worker's commands finish on its own time.
void wait_idle(const VideoDecoder& decoder) {
    // The wait is capped at 60 seconds, so a stuck worker shows up as the queued() expectation
    // failing instead of a hung test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (decoder.queued() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Returns the number of frames received. The SIZE_MAX default for reset_at never equals a packet
// index, so no reset happens unless one is asked for.
size_t decode_checked(Path path, const TrackInfo& track, const std::vector<Packet>& packets, const std::string& where,
                      size_t reset_at = SIZE_MAX) {
    auto made = make_decoder(track, path);
    // A track the decoder refuses counts as zero frames and is not checked further.
    if (!made) return 0;
    VideoDecoder& decoder = *made;
    const std::set<Size> sizes = sps_sizes(track, packets);
    size_t frames = 0;
    // Pulls every frame that is ready and checks its geometry and that its size belongs to the
    // stream.
    const auto collect = [&] {
        while (auto frame = decoder.receive_frame()) {
            ++frames;
            EXPECT_TRUE(check_frame_geometry(*frame)) << where;
            EXPECT_TRUE(sizes.count({frame->width, frame->height}))
                << where << ": " << frame->width << "x" << frame->height << " is no size of the stream";
        }
    };
    for (size_t i = 0; i < packets.size(); ++i) {
        // The reset comes before packet reset_at is sent, so that packet is the first one the
        // decoder sees afterwards.
        if (i == reset_at) decoder.reset();
        (void)decoder.send_packet(packets[i]);
        collect();
    }
    (void)decoder.drain();
    wait_idle(decoder);
    collect();
    EXPECT_EQ(decoder.queued(), 0u) << where;
    return frames;
}

size_t env_number(const char* name, size_t otherwise) {
    const char* text = std::getenv(name);
    // strtoul returns 0 for text that is not a number, which the callers either accept (no flip
    // runs) or raise to 1.
    return text ? std::strtoul(text, nullptr, 10) : otherwise;
}

class HevcRobustness : public testing::TestWithParam<Path> {};

TEST_P(HevcRobustness, PacketsCutAtAnyLength) {
    // Clamped to at least 1 so the step below can never be 0 and loop forever.
    const size_t sparse = std::max<size_t>(1, env_number("SLX_HEVC_CUT_SCALE", 23));
    for (const StreamFile& f : all_fixtures()) {
        const auto& packets = f.video.packets;
        for (size_t i = 0; i < packets.size(); ++i) {
            // Every run on the worker starts a thread: those cuts are 8 times sparser.
            const size_t step = (i == 0 ? 1 : 7) * sparse * (GetParam() == Path::Worker ? 8 : 1);
            // Lengths stop short of the full size, so each run really cuts the packet; length 0
            // sends an empty packet.
            for (size_t length = 0; length < packets[i].data.size(); length += step) {
                // The packets before i stay whole and only the last one is cut, so the damage
                // comes after valid parameter sets and pictures.
                std::vector<Packet> cut(packets.begin(), packets.begin() + static_cast<ptrdiff_t>(i + 1));
                cut.back().data.resize(length);
                decode_checked(GetParam(), f.video.track, cut,
                               f.name + " packet " + std::to_string(i) + " cut at " + std::to_string(length));
            }
        }
    }
}

TEST_P(HevcRobustness, FlippedBytes) {
    const auto& all = all_fixtures();
    const size_t runs = env_number("SLX_HEVC_FLIP_RUNS", 200);
    for (size_t seed = 0; seed < runs; ++seed) {
        const StreamFile& f = all[seed % all.size()];
        // Seeding with the run index makes every failure reproducible from the seed printed in the
        // message.
        std::mt19937 random(static_cast<uint32_t>(seed));
        std::vector<Packet> packets = f.video.packets;
        TrackInfo track = f.video.track;
        const size_t flips = 1 + random() % 8;
        for (size_t k = 0; k < flips; ++k) {
            // Now and then the hvcC record takes the damage.
            std::vector<uint8_t>& bytes =
                random() % 16 == 0 ? track.extradata : packets[random() % packets.size()].data;
            if (bytes.empty()) continue;
            // XOR with a value from 1 to 255 always changes the byte.
            bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        decode_checked(GetParam(), track, packets, f.name + " seed " + std::to_string(seed));
    }
}

TEST_P(HevcRobustness, PacketsDroppedRepeatedSwappedAndReset) {
    for (const StreamFile& f : all_fixtures()) {
        const auto& packets = f.video.packets;
        // Fixtures with two or more packets make i at least 1, so swapped[i - 1] exists.
        if (packets.size() < 2 || f.name.starts_with("refuse_")) continue;
        const size_t i = packets.size() / 2;
        std::vector<Packet> dropped = packets;
        dropped.erase(dropped.begin() + static_cast<ptrdiff_t>(i));
        std::vector<Packet> repeated = packets;
        repeated.insert(repeated.begin() + static_cast<ptrdiff_t>(i), packets[i]);
        std::vector<Packet> swapped = packets;
        std::swap(swapped[i - 1], swapped[i]);
        // The expected counts assume one output frame per packet: one fewer after a drop, one more
        // after a repeat and the same after a swap.
        EXPECT_EQ(decode_checked(GetParam(), f.video.track, dropped, f.name + " dropped"), packets.size() - 1)
            << f.name;
        EXPECT_EQ(decode_checked(GetParam(), f.video.track, repeated, f.name + " repeated"), packets.size() + 1)
            << f.name;
        EXPECT_EQ(decode_checked(GetParam(), f.video.track, swapped, f.name + " swapped"), packets.size()) << f.name;
        // Intra-only: a reset loses nothing but what was waiting for output
        // (on the worker, also the packets still queued, which it cancels);
        // with predicted pictures it loses those up to the next IRAP picture.
        const size_t after_reset = decode_checked(GetParam(), f.video.track, packets, f.name + " reset", i);
        if (f.name.starts_with("intra_")) {
            // Inline, at most one frame waiting for output is lost. On the worker, packets still
            // queued before index i can be cancelled too, so only the frames from i onwards are
            // guaranteed.
            EXPECT_GE(after_reset, GetParam() == Path::Inline ? packets.size() - 1 : packets.size() - i) << f.name;
        }
    }
}

// Every slice segment's data made to start with `start`, as damage that sets
// the arithmetic decoder's first offset to 510 or 511 does.
std::vector<Packet> slice_data_starting_with(const test::VideoPackets& video, std::array<uint8_t, 2> start) {
    const hevc_stream::HvccRecord record = hevc_stream::read_hvcc(video.track.extradata);
    ParameterSetTable sets;
    for (auto nal : record.nal_units) (void)sets.store(nal);
    std::vector<Packet> packets = video.packets;
    std::optional<HevcSliceHeader> previous;
    for (Packet& packet : packets) {
        for (auto nal : hevc_stream::split_packet(packet.data, record.nal_length_size)) {
            if (hevc_stream::skipped_unit(nal)) continue;
            const auto type = static_cast<uint8_t>(nal[0] >> 1);
            if (type == 33 || type == 34) (void)sets.store(nal);
            if (!is_slice_nal(type)) continue;
            auto header = hevc_slice::parse_slice_segment_header(
                nal, [&sets](uint32_t id) { return sets.lookup(id); }, previous ? &*previous : nullptr);
            if (!header) continue;
            // nal is a view into packet.data, so its offset within the packet gives a writable
            // pointer to the same bytes. The packet size never changes, so the views stay valid.
            uint8_t* bytes = packet.data.data() + (nal.data() - packet.data.data());
            // Writes at most two bytes at the slice data offset and stops at the end of the NAL.
            for (size_t i = 0; i < start.size() && header->data_offset_nal + i < nal.size(); ++i)
                bytes[header->data_offset_nal + i] = start[i];
            // Kept only when the header parsed, so a dependent segment is read against the last
            // good header.
            previous = std::move(*header);
        }
    }
    return packets;
}

TEST_P(HevcRobustness, SliceDataStartingWithOnes) {
    const std::array<uint8_t, 2> starts[] = {{0xFF, 0xFF}, {0xFE, 0xFF}};
    for (const StreamFile& f : all_fixtures()) {
        for (const auto& start : starts) {
            const std::vector<Packet> packets = slice_data_starting_with(f.video, start);
            // Streams the decoder refuses have no slice header to find the data by.
            const bool changed = std::ranges::any_of(
                packets, [&](const Packet& p) { return p.data != f.video.packets[&p - packets.data()].data; });
            // Every fixture the decoder accepts has to have at least one slice changed; otherwise
            // the test would check nothing.
            EXPECT_TRUE(changed || f.name.starts_with("refuse_")) << f.name;
            decode_checked(GetParam(), f.video.track, packets, f.name + " slices starting " + std::to_string(start[0]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, HevcRobustness, testing::Values(Path::Inline, Path::Worker),
                         [](const testing::TestParamInfo<Path>& info) {
                             return std::string(info.param == Path::Inline ? "Inline" : "Worker");
                         });

// Sends one packet of 100,000 IDR slice segments on a 64x64 stream and expects the decoder to
// refuse the packet and still drain afterwards.
TEST(HevcRobustness, PacketOfAHundredThousandSegments) {
    test::hevcw::SpsFields sps;
    sps.width = sps.height = 64;
    test::hevcw::PpsFields pps;
    TrackInfo track = test::video_track("hevc");
    track.extradata = test::hevcw::hvcc(
        {test::hevcw::nal(33, test::hevcw::sps_rbsp(sps)), test::hevcw::nal(34, test::hevcw::pps_rbsp(pps))});
    test::hevcw::SliceFields first;
    test::hevcw::SliceFields next;
    next.first = false;
    // 64x64 with 16-sample CTBs is 16 CTBs, so slice addresses take 4 bits.
    next.address_bits = 4;  // 16 CTBs of 16
    next.address = 3;
    // The trailing bytes include a 00 00 01 start-code pattern inside each segment's data.
    const uint8_t garbage[] = {0xA5, 0x5A, 0x00, 0x00, 0x01, 0xFF};
    std::vector<std::vector<uint8_t>> nals;
    for (int i = 0; i < 100'000; ++i) {
        // Only the first segment starts the picture; every later one claims the same address 3.
        test::BitWriter header = test::hevcw::slice_header(i == 0 ? first : next);
        header.bytes(garbage);
        nals.push_back(test::hevcw::nal(19, header.data()));
    }
    Packet packet;
    packet.data = test::h264w::packet(nals);
    auto decoder = HevcDecoder::create(track);
    ASSERT_TRUE(decoder);
    // The packet as a whole has to be refused, and drain has to succeed afterwards.
    EXPECT_FALSE((*decoder)->send_packet(packet));
    EXPECT_TRUE((*decoder)->drain());
}

}  // namespace
}  // namespace slx::hevc
