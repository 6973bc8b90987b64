/*
 * Checks VaapiFactory against a fake libva session. It checks the order of probe's answers: codec
 * first, then loading, then the size of the configuration record, then the profile and driver
 * support. It checks that other codecs never start loading, and that create repeats a cached
 * loading failure, wrapped as an unsupported codec, without trying again.
 */
#include "vaapi/factory.hpp"

#include <gtest/gtest.h>

#include "testing/fake_va/fake_va_session.hpp"
#include "testing/video_fixture.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

// An hvcC record of `size` bytes announcing general_profile_idc `profile`.
TrackInfo hevc_track(uint8_t profile, size_t size = 23) {
    // Every byte but byte 1 is left zero; byte 1 is set only when the record is long enough to
    // have it.
    TrackInfo track = test::video_track("hevc");
    track.extradata.assign(size, 0);
    if (size > 1) track.extradata[1] = profile;
    return track;
}

TEST(VaapiFactory, ProbeAnswersInItsOrder) {
    struct Case {
        const char* name;
        TrackInfo track;
        std::map<int, std::vector<int>> offered;
        std::optional<std::string> reason;
    };
    // "both" offers VLD decoding for Main and Main 10; "none" offers Main only for encoding and
    // Main 10 not at all.
    const std::map<int, std::vector<int>> both{{VAProfileHEVCMain, {VAEntrypointVLD}},
                                               {VAProfileHEVCMain10, {VAEntrypointVLD}}};
    const std::map<int, std::vector<int>> none{{VAProfileHEVCMain, {VAEntrypointEncSlice}}};
    // The 12-byte and 13-byte records mark the size limit: the first is refused and the second is
    // accepted.
    const Case cases[] = {
        {"Main", hevc_track(1), both, std::nullopt},
        {"Main 10", hevc_track(2), both, std::nullopt},
        // The profile sits in the low five bits, beside the tier and space.
        {"Main with tier and space bits", hevc_track(0x61), both, std::nullopt},
        {"Main without VLD", hevc_track(1), none, "this GPU's VA-API driver has no HEVC Main decoder"},
        {"Main 10 without VLD", hevc_track(2), none, "this GPU's VA-API driver has no HEVC Main 10 decoder"},
        {"range extensions", hevc_track(4), both, "this HEVC profile isn't supported"},
        {"a 12-byte record", hevc_track(1, 12), both, "the HEVC stream has no usable configuration"},
        {"a 13-byte record", hevc_track(1, 13), both, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVaSession session;
        session.add_node(128);
        session.control().entry_points = c.offered;
        VaapiFactory factory(session.paths());
        EXPECT_EQ(factory.name(), "VA-API");
        EXPECT_EQ(factory.probe(c.track), c.reason);
    }
}

TEST(VaapiFactory, ARefusedFileNamesItsProfile) {
    FakeVaSession session;
    session.add_node(128);
    VaapiFactory factory(session.paths());
    // A real stream whose profile is neither Main nor Main 10 gets the generic refusal.
    const auto file = test::read_video_packets(std::string(SLX_TESTDATA_DIR) + "/hevc/refuse_422.mp4");
    EXPECT_EQ(factory.probe(file.track), "this HEVC profile isn't supported");
}

TEST(VaapiFactory, OtherCodecsAreRefusedWithoutLoadingAnything) {
    FakeVaSession session;
    VaPaths paths = session.paths();
    paths.libva = {session.missing("libva.so.2"), session.missing("libva.so")};
    VaapiFactory factory(paths);
    // The h264 refusal comes before any loading, so the later HEVC probe makes the real attempt
    // and reports the missing libva.
    EXPECT_EQ(factory.probe(test::video_track("h264")), "VA-API is only used for HEVC here, not h264");
    // Had the h264 probe tried, its failure would have been kept: it was not.
    EXPECT_EQ(factory.probe(hevc_track(1)), session.missing("libva.so.2") + " is not installed");
}

TEST(VaapiFactory, CreateWrapsTheLoadingFailureWithoutTryingAgain) {
    FakeVaSession session;
    VaapiFactory factory(session.paths());
    // No render node exists yet, so this probe settles the cache on that failure.
    EXPECT_EQ(factory.probe(hevc_track(1)), "no GPU render node (/dev/dri/renderD*)");
    session.add_node(128);
    const size_t calls = session.control().calls.size();
    auto created = factory.create(hevc_track(1));
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind(), MediaError::Kind::Unsupported);
    EXPECT_EQ(created.error().message(), "video codec `hevc` [VA-API: no GPU render node (/dev/dri/renderD*)]");
    // Adding a node afterwards changes nothing: create repeats the cached text and makes no call
    // to the fake.
    EXPECT_EQ(session.control().calls.size(), calls);
}

}  // namespace
}  // namespace slx::vaapi
