// Both in-loop filters on clips x265 writes at test time, at every CTB
// size, with and without wavefronts and slices, intra-only and with B
// pictures, inline and on the worker thread. The reference is the MD5 of
// each plane that x265 puts after each picture (its decoded picture hash
// SEI, the hash of its own reconstruction): ffmpeg's framemd5 is no
// reference for the 16x16 CTB clips, where its own decoder reports that
// its chroma planes mismatch those hashes.

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "core/emulation_prevention.hpp"
#include "core/picture/plane_copy.hpp"
#include "hevc/decoder/decoder.hpp"
#include "par/decoder_proxy.hpp"
#include "testing/hash.hpp"
#include "testing/temp_folder.hpp"
#include "testing/tool_output.hpp"
#include "testing/video_fixture.hpp"

namespace slx::hevc {
namespace {

constexpr uint32_t width = 352;
constexpr uint32_t height = 288;
constexpr uint8_t suffix_sei = 40;
constexpr unsigned decoded_picture_hash = 132;
constexpr uint8_t md5_hash = 0;

using PlaneHashes = std::array<std::string, 3>;

std::string hex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The plane MD5s of the decoded picture hash SEI in one packet's NAL units
// (4-byte lengths), if it holds one.
std::optional<PlaneHashes> sei_hashes(const std::vector<uint8_t>& data) {
    for (size_t at = 0; at + 4 <= data.size();) {
        const size_t length =
            size_t{data[at]} << 24 | size_t{data[at + 1]} << 16 | size_t{data[at + 2]} << 8 | data[at + 3];
        at += 4;
        if (length > data.size() - at) return std::nullopt;
        const std::span<const uint8_t> nal(data.data() + at, length);
        at += length;
        if (nal.size() < 3 || (nal[0] >> 1 & 0x3f) != suffix_sei) continue;
        std::vector<uint8_t> rbsp;
        emulation_prevention::remove(nal.subspan(2), rbsp);
        size_t pos = 0;
        auto value = [&] {
            unsigned v = 0;
            while (pos < rbsp.size() && rbsp[pos] == 0xff) v += rbsp[pos++];
            return pos < rbsp.size() ? v + rbsp[pos++] : v;
        };
        const unsigned type = value();
        const unsigned size = value();
        if (type != decoded_picture_hash || size != 1 + 3 * 16 || pos + size > rbsp.size()) continue;
        if (rbsp[pos] != md5_hash) continue;
        PlaneHashes hashes;
        for (size_t c = 0; c < 3; ++c) hashes[c] = hex(std::span(rbsp).subspan(pos + 1 + 16 * c, 16));
        return hashes;
    }
    return std::nullopt;
}

PlaneHashes plane_md5s(const VideoFrame& frame) {
    const std::vector<uint8_t> packed = pack_planes(frame);
    const size_t luma = size_t{frame.width} * frame.height;
    const size_t chroma = luma / 4;
    const std::span<const uint8_t> all(packed);
    return {test::md5_hex(all.first(luma)), test::md5_hex(all.subspan(luma, chroma)),
            test::md5_hex(all.subspan(luma + chroma, chroma))};
}

struct Clip {
    const char* name;
    const char* x265_params;
};

// Deblocking and SAO stay at x265's defaults (both on) in every clip.
constexpr Clip clips[] = {
    {"ctb16_b_wpp", "ctu=16:min-cu-size=8:bframes=3:wpp=1"},
    {"ctb16_b", "ctu=16:min-cu-size=8:bframes=3:no-wpp=1"},
    {"ctb16_intra_wpp", "ctu=16:min-cu-size=8:keyint=1:wpp=1"},
    {"ctb16_intra", "ctu=16:min-cu-size=8:keyint=1:no-wpp=1"},
    {"ctb16_slices", "ctu=16:min-cu-size=8:bframes=2:slices=4:wpp=1"},
    {"ctb32_slices", "ctu=32:bframes=2:slices=3:wpp=1"},
    {"ctb32", "ctu=32:bframes=2:no-wpp=1"},
    {"ctb64_wpp", "ctu=64:bframes=2:wpp=1"},
};

class FilterClip : public testing::TestWithParam<Clip> {};

TEST_P(FilterClip, EveryPictureEqualsTheEncodersHashesOnBothPaths) {
    const Clip& clip = GetParam();
    test::TempFolder folder;
    const std::string file = folder.path() + "/" + clip.name + ".mp4";
    const auto made =
        test::tool_output({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc2=size=352x288:rate=25", "-frames:v", "8", "-c:v", "libx265", "-x265-params",
                           std::string(clip.x265_params) + ":hash=1:log-level=error", file});
    if (!made) GTEST_SKIP() << "ffmpeg with libx265 is not available";
    const test::VideoPackets video = test::read_video_packets(file);
    std::map<int64_t, PlaneHashes> expected;
    for (const Packet& packet : video.packets)
        if (auto hashes = sei_hashes(packet.data)) expected[packet.pts] = *hashes;
    ASSERT_EQ(expected.size(), 8u);

    const TrackInfo track = video.track;
    std::unique_ptr<VideoDecoder> inline_decoder = std::move(*HevcDecoder::create(track));
    std::unique_ptr<VideoDecoder> worker = par::spawn_decoder_thread([track] { return HevcDecoder::create(track); });
    for (VideoDecoder* decoder : {inline_decoder.get(), worker.get()}) {
        const test::Decoded decoded = test::decode_all(*decoder, video.packets);
        EXPECT_TRUE(decoded.errors.empty());
        ASSERT_EQ(decoded.frames.size(), expected.size());
        for (const VideoFrame& frame : decoded.frames) {
            ASSERT_EQ(frame.width, width);
            ASSERT_EQ(frame.height, height);
            EXPECT_EQ(plane_md5s(frame), expected[frame.pts]) << "picture at " << frame.pts;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Hevc, FilterClip, testing::ValuesIn(clips),
                         [](const testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace slx::hevc
