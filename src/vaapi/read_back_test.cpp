/*
 * Checks read_back against a fake VA-API session: each case builds an SPS from a small picture
 * description, sets up a fresh decoder context, tags the leased surface with a POC and reads it
 * back. The fake fills surfaces with a pattern derived from POC and position, so sampled pixels
 * show where the crop landed, while its recorded calls and live mapping count show what reached
 * the driver and whether each mapping was released. Cases cover cropping, bit depth, colour
 * signalling and tone mapping, failure at each VA-API step, and reuse of the read-back image.
 */
#include "vaapi/read_back.hpp"

#include <gtest/gtest.h>

#include "testing/fake_va/fake_va_session.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

// Defaults describe a 64 by 32 picture at 8 bits with no crop; cases override fields by designated
// initialisers.
struct Picture {
    uint32_t width = 64;
    uint32_t height = 32;
    uint8_t depth = 8;
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    hevc::HevcVideoSignal signal{};
};

hevc::HevcSps sps_of(const Picture& p) {
    hevc::HevcSps sps;
    sps.pic_width_in_luma_samples = p.width;
    sps.pic_height_in_luma_samples = p.height;
    sps.bit_depth_luma = sps.bit_depth_chroma = p.depth;
    sps.conf_win_left_offset = p.left;
    sps.conf_win_right_offset = p.right;
    sps.conf_win_top_offset = p.top;
    sps.conf_win_bottom_offset = p.bottom;
    sps.video_signal = p.signal;
    return sps;
}

// Reads one sample through the plane's stride: a byte at 8 bits, a little-endian 16-bit word
// otherwise.
uint32_t sample(const VideoFrame& f, int plane, size_t x, size_t y) {
    const uint8_t* at = &f.planes[plane][y * f.strides[plane]];
    if (f.format == PixelFormat::Yuv420p8) return at[x];
    return static_cast<uint32_t>(at[2 * x] | (at[2 * x + 1] << 8));
}

class ReadBackTest : public ::testing::Test {
protected:
    ReadBackTest() {
        session.add_node(128);
        display = *VaDisplay::open(cache, session.paths());
    }
    // A picture of POC `poc` decoded into a fresh context and read back.
    MediaResult<VideoFrame> decode_and_read(const Picture& p, int32_t poc = 5) {
        // A new VaDecoderState per call, so no context or image carries over between cases.
        state.emplace(display);
        const hevc::HevcSps sps = sps_of(p);
        auto lease = state->setup_context(sps);
        if (!lease) return std::unexpected(lease.error());
        // The fake's pattern for this surface is keyed by this POC, which the expectations reuse.
        session.control().surfaces[(*lease)->surface()].poc = poc;
        return read_back(*state, **lease, hevc::hevc_pic::output_format(sps));
    }

    FakeVaSession session;
    DisplayCache cache;
    std::shared_ptr<VaDisplay> display;
    std::optional<VaDecoderState> state;
};

TEST_F(ReadBackTest, CropsToTheWindowAndKeepsThePattern) {
    struct Case {
        const char* name;
        Picture picture;
        uint32_t width, height;
    };
    // In the odd-width case 1280 minus one right column is 1279, read back as 1278 luma and 639
    // chroma columns.
    const Case cases[] = {
        {"1088 rows shown as 1080", {.width = 1920, .height = 1088, .bottom = 8}, 1920, 1080},
        {"an odd width loses its last column", {.width = 1280, .height = 32, .right = 1}, 1278, 32},
        {"left and top offsets", {.width = 64, .height = 32, .left = 4, .top = 2}, 60, 30},
        {"10 bits", {.width = 64, .height = 32, .depth = 10, .left = 2, .top = 2}, 62, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frame = decode_and_read(c.picture, 5);
        ASSERT_TRUE(frame) << frame.error().message();
        EXPECT_EQ(frame->width, c.width);
        EXPECT_EQ(frame->height, c.height);
        const int bits = c.picture.depth;
        EXPECT_EQ(frame->format, bits == 10 ? PixelFormat::Yuv420p10 : PixelFormat::Yuv420p8);
        const size_t chroma_width = (c.picture.width - c.picture.left - c.picture.right) / 2;
        EXPECT_EQ(frame->planes[1].size(), chroma_width * (c.height / 2) * (bits == 10 ? 2 : 1));
        const uint32_t l = c.picture.left;
        const uint32_t t = c.picture.top;
        // First and last rows and the first, second and last columns are compared with the pattern
        // shifted by the crop offsets; chroma positions below shift by half of them.
        for (size_t y : {size_t{0}, size_t{c.height - 1}})
            for (size_t x : {size_t{0}, size_t{1}, size_t{c.width - 1}})
                EXPECT_EQ(sample(*frame, 0, x, y), test::fakeva_luma(5, uint32_t(x + l), uint32_t(y + t), bits))
                    << x << "," << y;
        const size_t last_row = c.height / 2 - 1;
        EXPECT_EQ(sample(*frame, 1, chroma_width - 1, last_row),
                  test::fakeva_cb(5, uint32_t(chroma_width - 1 + l / 2), uint32_t(last_row + t / 2), bits));
        EXPECT_EQ(sample(*frame, 2, 0, 0), test::fakeva_cr(5, l / 2, t / 2, bits));
        // The image and its read cover the coded picture.
        const auto& get = session.control().calls;
        // The last vaGetImage call is checked: its width and height arguments are the coded size,
        // not the cropped one.
        const auto image =
            std::find_if(get.rbegin(), get.rend(), [](const auto& call) { return call.name == "vaGetImage"; });
        EXPECT_EQ(image->args[3], c.picture.width);
        EXPECT_EQ(image->args[4], c.picture.height);
    }
}

TEST_F(ReadBackTest, ColourAndToneMapping) {
    struct Case {
        const char* name;
        uint8_t depth;
        uint8_t transfer;
        uint8_t matrix;
        PixelFormat format;
        ColorMatrix colour;
    };
    // Only the 10-bit BT.2020 cases come out as RGBA; the same transfers in BT.709 or at 8 bits
    // stay YUV.
    const Case cases[] = {
        {"HLG in BT.2020", 10, 18, 9, PixelFormat::Rgba8, ColorMatrix::Bt2020},
        {"PQ in BT.2020 constant luminance", 10, 16, 10, PixelFormat::Rgba8, ColorMatrix::Bt2020},
        {"HLG in BT.709", 10, 18, 1, PixelFormat::Yuv420p10, ColorMatrix::Bt709},
        {"PQ at 8 bits", 8, 16, 9, PixelFormat::Yuv420p8, ColorMatrix::Bt2020},
        {"unspecified matrix", 8, 1, 2, PixelFormat::Yuv420p8, ColorMatrix::Bt709},
        {"BT.601", 8, 1, 6, PixelFormat::Yuv420p8, ColorMatrix::Bt601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture p{.width = 64, .height = 32, .depth = c.depth};
        p.signal.transfer_characteristics = c.transfer;
        p.signal.matrix_coeffs = c.matrix;
        p.signal.video_full_range_flag = true;
        auto frame = decode_and_read(p);
        ASSERT_TRUE(frame) << frame.error().message();
        EXPECT_EQ(frame->format, c.format);
        EXPECT_EQ(frame->matrix, c.colour);
        EXPECT_TRUE(frame->full_range);
        if (c.format == PixelFormat::Rgba8) {
            EXPECT_EQ(frame->planes[0].size(), 64u * 32 * 4);
            // RGBA is one packed plane of four bytes per pixel, so 64 × 4 gives a stride of 256
            // and the chroma planes stay empty.
            EXPECT_EQ(frame->strides, (std::array<size_t, 3>{256, 0, 0}));
            EXPECT_TRUE(frame->planes[1].empty() && frame->planes[2].empty());
        }
    }
}

TEST_F(ReadBackTest, EveryFailureSaysTheSameAndUnmaps) {
    struct Case {
        const char* name;
        std::function<void(test::FakeVaControl&)> arrange;
    };
    // Each case makes one step fail or shortens the image rows; all must end with the same
    // InvalidData message and no mapping left open.
    const Case cases[] = {
        {"vaSyncSurface",
         [](auto& c) {
             c.failures = {{"vaSyncSurface", 1}};
         }},
        {"vaQueryImageFormats",
         [](auto& c) {
             c.failures = {{"vaQueryImageFormats", 2}};
         }},
        {"vaCreateImage",
         [](auto& c) {
             c.failures = {{"vaCreateImage", 1}};
         }},
        {"vaGetImage",
         [](auto& c) {
             c.failures = {{"vaGetImage", 1}};
         }},
        {"vaMapBuffer",
         [](auto& c) {
             c.failures = {{"vaMapBuffer", 1}};
         }},
        {"rows shorter than the picture", [](auto& c) { c.pitch_padding = -2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State and control are reset before the failure is arranged, so each case starts from a
        // fresh context.
        state.reset();
        session.control().reset();
        c.arrange(session.control());
        auto frame = decode_and_read({});
        ASSERT_FALSE(frame);
        EXPECT_EQ(frame.error().kind(), MediaError::Kind::InvalidData);
        EXPECT_EQ(frame.error().message(), "reading a decoded picture back from the GPU failed");
        EXPECT_EQ(session.control().live.mappings, 0);
        // A failed vaMapBuffer maps nothing, so that call is discounted before maps are compared
        // with unmaps.
        EXPECT_EQ(session.control().count("vaMapBuffer") - (c.name == std::string("vaMapBuffer") ? 1 : 0),
                  session.control().count("vaUnmapBuffer"));
    }
}

// Two leases from one context share one image: it is created once yet fetched into for each read.
TEST_F(ReadBackTest, TheImageIsMadeOncePerContext) {
    state.emplace(display);
    const hevc::HevcSps sps = sps_of({});
    auto first = state->setup_context(sps);
    auto second = state->setup_context(sps);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(read_back(*state, **first, hevc::hevc_pic::output_format(sps)));
    ASSERT_TRUE(read_back(*state, **second, hevc::hevc_pic::output_format(sps)));
    EXPECT_EQ(session.control().count("vaCreateImage"), 1u);
    EXPECT_EQ(session.control().count("vaGetImage"), 2u);
}

}  // namespace
}  // namespace slx::vaapi
