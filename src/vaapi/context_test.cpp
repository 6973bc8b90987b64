/*
 * Tests VaDecoderState against a fake VA-API session. Each test opens a display on one fake render
 * node and drives setup_context with SPSs built by sps_of. It then checks the driver calls the
 * fake recorded, their arguments, and the fake's counts of live objects. The cases cover the
 * surface count, reuse and exhaustion of leases, when a context is kept or rebuilt, the order of
 * teardown, and that a failed or refused setup leaves no driver object alive.
 */
#include "vaapi/context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/fake_va/fake_va_session.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

// Sets only the fields the context reads: size, both depths, DPB size and reorder count. The
// defaults give 4 + 2 + 7 = 13 surfaces, the count several tests expect for an unrebuilt context.
hevc::HevcSps sps_of(uint32_t width, uint32_t height, uint8_t depth, uint8_t dpb_minus1 = 4, uint8_t reorder = 2) {
    hevc::HevcSps sps;
    sps.pic_width_in_luma_samples = width;
    sps.pic_height_in_luma_samples = height;
    sps.bit_depth_luma = sps.bit_depth_chroma = depth;
    sps.sps_max_dec_pic_buffering_minus1 = dpb_minus1;
    sps.sps_max_num_reorder_pics = reorder;
    return sps;
}

class ContextTest : public ::testing::Test {
protected:
    // Opens the display through the cache over the fake session's device paths; the dereference
    // assumes the open succeeds.
    ContextTest() {
        session.add_node(128);
        display = *VaDisplay::open(cache, session.paths());
    }
    // Names of the driver calls recorded from index `first` on. Taking the count before an action
    // lets a test see only that action's calls.
    std::vector<std::string> calls_since(size_t first) const {
        std::vector<std::string> names = session_names();
        return {names.begin() + static_cast<ptrdiff_t>(first), names.end()};
    }
    // The helper is const, so the session is reached through a const_cast to read its recorded
    // call names.
    std::vector<std::string> session_names() const { return const_cast<FakeVaSession&>(session).control().names(); }
    // Searches the record backwards for the most recent call with this name. The result is
    // dereferenced unchecked, so the named call must have been made.
    const test::FakeVaCall& last(const char* name) {
        const auto& calls = session.control().calls;
        return *std::find_if(calls.rbegin(), calls.rend(), [&](const auto& c) { return c.name == name; });
    }

    FakeVaSession session;
    DisplayCache cache;
    std::shared_ptr<VaDisplay> display;
};

// With dpb_minus1 4 and reorder 2 the setup asks for 4 + 2 + 7 = 13 surfaces of 352x288 YUV420. It
// first queries attributes and makes a Main-profile VLD config, then a context over all 13.
TEST_F(ContextTest, MakesDpbPlusReorderPlusSevenSurfaces) {
    VaDecoderState state(display);
    auto lease = state.setup_context(sps_of(352, 288, 8, 4, 2));
    ASSERT_TRUE(lease) << lease.error().message();
    EXPECT_EQ(last("vaGetConfigAttributes").args, (std::vector<int64_t>{VAProfileHEVCMain, VAEntrypointVLD, 1}));
    EXPECT_EQ(last("vaCreateConfig").args,
              (std::vector<int64_t>{VAProfileHEVCMain, VAEntrypointVLD, VA_RT_FORMAT_YUV420}));
    EXPECT_EQ(last("vaCreateSurfaces").args, (std::vector<int64_t>{VA_RT_FORMAT_YUV420, 352, 288, 13}));
    // The fake records vaCreateContext's width at index 1, its flag at 3 and the surface count at
    // 4.
    EXPECT_EQ(last("vaCreateContext").args[1], 352);
    EXPECT_EQ(last("vaCreateContext").args[3], VA_PROGRESSIVE);
    EXPECT_EQ(last("vaCreateContext").args[4], 13);
    EXPECT_EQ(session.control().live.surfaces, 13);
}

// With 0 and 0 the context holds 7 surfaces. A lease that is dropped frees its surface, and the
// next setup leases that same one. Once 7 leases are held, the eighth setup fails, yet the context
// stays.
TEST_F(ContextTest, LeasesTheSurfaceFreedLastUntilNoneIsLeft) {
    VaDecoderState state(display);
    auto first = state.setup_context(sps_of(64, 64, 8, 0, 0));  // 7 surfaces
    ASSERT_TRUE(first);
    const uint32_t id = (*first)->surface();
    // Dropping the only reference to the lease returns its surface to the pool.
    first->reset();
    auto again = state.setup_context(sps_of(64, 64, 8, 0, 0));
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->surface(), id);
    std::vector<std::shared_ptr<SurfaceLease>> held{*again};
    for (int i = 0; i < 6; ++i) held.push_back(*state.setup_context(sps_of(64, 64, 8, 0, 0)));
    auto none = state.setup_context(sps_of(64, 64, 8, 0, 0));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "out of decoder surfaces");
    EXPECT_TRUE(state.has_context());
}

// Going from 8 to 10 bits at one size rebuilds. The read-back image is destroyed before the
// context, surfaces and config. The new config is preceded by the attribute and image-format
// queries that check the driver can take the stream.
TEST_F(ContextTest, ADepthChangeRebuildsAndDestroysTheImageFirst) {
    VaDecoderState state(display);
    ASSERT_TRUE(state.setup_context(sps_of(64, 64, 8)));
    ASSERT_TRUE(state.read_back_image(VA_FOURCC_NV12));
    const size_t before = session_names().size();
    ASSERT_TRUE(state.setup_context(sps_of(64, 64, 10)));
    const std::vector<std::string> rebuild = calls_since(before);
    const std::vector<std::string> expected{
        "vaDestroyImage",       "vaDestroyContext",    "vaDestroySurfaces", "vaDestroyConfig",  "vaGetConfigAttributes",
        "vaMaxNumImageFormats", "vaQueryImageFormats", "vaCreateConfig",    "vaCreateSurfaces", "vaCreateContext"};
    EXPECT_EQ(rebuild, expected);
    EXPECT_EQ(last("vaCreateConfig").args,
              (std::vector<int64_t>{VAProfileHEVCMain10, VAEntrypointVLD, VA_RT_FORMAT_YUV420_10}));
    // The image is not remade by the rebuild; only a later read_back_image call makes one.
    EXPECT_EQ(session.control().live.images, 0);
}

// Only size and depth force a rebuild. A larger DPB keeps the first context and its 13 surfaces. A
// rebuilt one has the new SPS's count, e.g. 4 + 2 + 7 = 13 for the size cases.
TEST_F(ContextTest, AFittingContextIsKept) {
    struct Case {
        const char* name;
        hevc::HevcSps next;
        bool rebuilt;
    };
    const Case cases[] = {
        {"a larger DPB", sps_of(64, 64, 8, 6, 4), false},
        {"another width", sps_of(80, 64, 8), true},
        {"another height", sps_of(64, 80, 8), true},
        {"another depth", sps_of(64, 64, 10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case; the previous one is destroyed at the end of its iteration, so
        // the live count is this state's alone.
        VaDecoderState state(display);
        ASSERT_TRUE(state.setup_context(sps_of(64, 64, 8)));
        const size_t contexts = session.control().count("vaCreateContext");
        ASSERT_TRUE(state.setup_context(c.next));
        EXPECT_EQ(session.control().count("vaCreateContext"), contexts + (c.rebuilt ? 1 : 0));
        EXPECT_EQ(session.control().live.surfaces,
                  c.rebuilt ? int{c.next.sps_max_dec_pic_buffering_minus1} + c.next.sps_max_num_reorder_pics + 7 : 13);
    }
}

// Each case makes one setup call fail. That must give InvalidData with one generic message, no
// context and no live object. A second setup, whose calls are later ones than the failing call,
// must then succeed.
TEST_F(ContextTest, AFailedSetUpLeavesNothingAndIsRetried) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"vaGetConfigAttributes", "the GPU decoder could not be set up"},
        {"vaQueryImageFormats", "the GPU decoder could not be set up"},
        {"vaCreateConfig", "the GPU decoder could not be set up"},
        {"vaCreateSurfaces", "the GPU decoder could not be set up"},
        {"vaCreateContext", "the GPU decoder could not be set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Failures are keyed by call name and ordinal. The count so far plus 1 is the very next
        // use of that call.
        session.control().failures = {{c.call, static_cast<int>(session.control().count(c.call)) + 1}};
        VaDecoderState state(display);
        auto failed = state.setup_context(sps_of(64, 64, 8));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), MediaError::Kind::InvalidData);
        EXPECT_EQ(failed.error().message(), c.message);
        EXPECT_FALSE(state.has_context());
        EXPECT_EQ(session.control().live.total(), 0);
        EXPECT_TRUE(state.setup_context(sps_of(64, 64, 8)));
    }
}

// Refusals come from the driver's render-target formats lacking the stream's depth, or from a
// 10-bit stream with no P010 image format. They are Unsupported, not InvalidData, and leave
// nothing alive.
TEST_F(ContextTest, AStreamTheDriverCannotHandIsRefused) {
    struct Case {
        const char* name;
        uint32_t rt_formats;
        std::vector<uint32_t> fourccs;
        uint8_t depth;
    };
    const Case cases[] = {
        {"no 10-bit render target", VA_RT_FORMAT_YUV420, {VA_FOURCC_NV12, VA_FOURCC_P010}, 10},
        {"no 8-bit render target", VA_RT_FORMAT_YUV420_10, {VA_FOURCC_NV12, VA_FOURCC_P010}, 8},
        {"10-bit without P010 images", VA_RT_FORMAT_YUV420 | VA_RT_FORMAT_YUV420_10, {VA_FOURCC_NV12}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.control().rt_formats = c.rt_formats;
        session.control().image_fourccs = c.fourccs;
        VaDecoderState state(display);
        auto refused = state.setup_context(sps_of(64, 64, c.depth));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), MediaError::Kind::Unsupported);
        EXPECT_EQ(refused.error().message(), "the GPU cannot decode this stream");
        EXPECT_EQ(session.control().live.total(), 0);
    }
}

// A lease taken from a context since rebuilt is released late. Its surface id must never return to
// the new pool. Leasing until the first failure must yield exactly 7 surfaces, all live in the
// fake.
TEST_F(ContextTest, ALeaseOfARebuiltContextGivesNothingBack) {
    VaDecoderState state(display);
    auto old = state.setup_context(sps_of(64, 64, 8, 0, 0));
    ASSERT_TRUE(old);
    const uint32_t stale = (*old)->surface();
    ASSERT_TRUE(state.setup_context(sps_of(128, 64, 8, 0, 0)));  // the lease taken here is dropped at once
    // Released only now, after the context that owned its surface was destroyed.
    old->reset();
    // Every lease now names a surface of the new context.
    std::vector<std::shared_ptr<SurfaceLease>> held;
    // Leases until setup_context returns an error, i.e. until the pool is empty.
    for (auto lease = state.setup_context(sps_of(128, 64, 8, 0, 0)); lease;
         lease = state.setup_context(sps_of(128, 64, 8, 0, 0))) {
        EXPECT_NE((*lease)->surface(), stale);
        EXPECT_TRUE(session.control().surfaces.contains((*lease)->surface()));
        held.push_back(*lease);
    }
    EXPECT_EQ(held.size(), 7u);
}

// Dropping the state destroys its objects in order: image, context, surfaces, config.
TEST_F(ContextTest, DroppingTheStateDestroysItsObjectsInOrder) {
    auto state = std::make_unique<VaDecoderState>(display);
    auto lease = state->setup_context(sps_of(64, 64, 8));
    ASSERT_TRUE(lease);
    ASSERT_TRUE(state->read_back_image(VA_FOURCC_NV12));
    const size_t before = session_names().size();
    state.reset();
    EXPECT_EQ(calls_since(before),
              (std::vector<std::string>{"vaDestroyImage", "vaDestroyContext", "vaDestroySurfaces", "vaDestroyConfig"}));
    lease->reset();  // a lease outliving its decoder gives nothing back
    // The factory's cache still holds the display.
    EXPECT_EQ(session.control().count("vaTerminate"), 0u);
}

}  // namespace
}  // namespace slx::vaapi
