/*
 * Drives VaDisplay::open against a fake libva session. The cases cover a missing library or
 * symbol, no usable node, and a failing driver, each with its exact text. They check which render
 * node stays open and that the last holder terminates the display before closing it. Further tests
 * show that a failed driver's node is closed and the next node serves, that a cached failure is
 * never retried, and that an open display is shared. Others cover how VLD support decides the
 * profiles and how check_status words a failure.
 */
#include "vaapi/display.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "testing/fake_va/fake_va_session.hpp"
#include "vaapi/status.hpp"

namespace slx::vaapi {
namespace {

using test::FakeVaSession;

// One loading scenario: arrange changes the session and paths before the open, failure is the
// expected ending of the error text, and open_node stays 0 when no node should be left open.
struct LoadingCase {
    const char* name;
    std::function<void(FakeVaSession&, VaPaths&)> arrange;
    const char* failure;     // nullptr: the display opens
    uint32_t open_node = 0;  // the node the display holds
};

TEST(VaDisplay, OpensOrSaysWhyNot) {
    // The fake session's paths cover nodes 128 to 135, so node 136 is outside the range tried and
    // node 135 is the last one inside it.
    const LoadingCase cases[] = {
        {"only the plain names exist", [](FakeVaSession& s, VaPaths&) { s.add_node(128); }, nullptr, 128},
        {"no libva-drm",
         [](FakeVaSession& s, VaPaths& p) {
             s.add_node(128);
             p.libva_drm = {s.missing("libva-drm.so.2"), s.missing("libva-drm.so")};
         },
         "libva-drm.so.2 is not installed"},
        {"no libva",
         [](FakeVaSession& s, VaPaths& p) {
             p.libva = {s.missing("libva.so.2"), s.missing("libva.so")};
         },
         "libva.so.2 is not installed"},
        {"no vaSyncSurface",
         [](FakeVaSession& s, VaPaths& p) {
             s.add_node(128);
             p.libva[1] = SLX_FAKEVA_NOSYNC_PATH;
         },
         "libva has no vaSyncSurface"},
        {"no render node", [](FakeVaSession&, VaPaths&) {}, "no GPU render node (/dev/dri/renderD*)"},
        {"the only driver fails",
         [](FakeVaSession& s, VaPaths&) {
             s.add_node(128);
             s.control().failures.push_back({"vaInitialize", 1, 1});
         },
         "the GPU driver did not start (VA-API status 1)"},
        {"a node past the last one", [](FakeVaSession& s, VaPaths&) { s.add_node(136); },
         "no GPU render node (/dev/dri/renderD*)"},
        {"the last node", [](FakeVaSession& s, VaPaths&) { s.add_node(135); }, nullptr, 135},
    };
    for (const LoadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVaSession session;
        VaPaths paths = session.paths();
        c.arrange(session, paths);
        // The cache sits in an optional so that reset() can drop the cache's own reference, which
        // lets the test watch the display being destroyed.
        std::optional<DisplayCache> cache(std::in_place);
        auto display = VaDisplay::open(*cache, paths);
        if (c.failure) {
            ASSERT_FALSE(display);
            // The text names the first name tried; a missing library also
            // means no node was opened.
            EXPECT_TRUE(display.error().ends_with(c.failure)) << display.error();
            const std::string_view failure = c.failure;
            // These failures happen while loading, before the node loop, so no DRM display may
            // have been requested.
            if (failure.ends_with("not installed") || failure.starts_with("libva has")) {
                EXPECT_EQ(session.control().count("vaGetDisplayDRM"), 0u);
            }
        } else {
            ASSERT_TRUE(display) << display.error();
            EXPECT_TRUE((*display)->has_main());
            EXPECT_TRUE((*display)->has_main10());
        }
        // Exactly the expected node is open, and no node at all when open_node is 0.
        for (uint32_t n = 128; n <= 136; ++n) EXPECT_EQ(session.node_open(n), n == c.open_node) << n;

        // The last holder terminates the display, then closes its node.
        display = std::unexpected(std::string());
        cache.reset();
        if (c.open_node) {
            // vaTerminate must be the last recorded call, so the node is closed only after the
            // display has been terminated.
            EXPECT_EQ(session.control().names().back(), "vaTerminate");
            EXPECT_FALSE(session.node_open(c.open_node));
        }
    }
}

// Node 128's driver fails to start, so its descriptor is closed without vaTerminate and node 129
// gives the display.
TEST(VaDisplay, AFailedDriverIsClosedAndTheNextNodeServes) {
    FakeVaSession session;
    session.add_node(128);
    session.add_node(129);
    session.control().failures.push_back({"vaInitialize", 1, 1});
    DisplayCache cache;
    auto display = VaDisplay::open(cache, session.paths());
    ASSERT_TRUE(display) << display.error();
    EXPECT_FALSE(session.node_open(128));
    EXPECT_TRUE(session.node_open(129));
    EXPECT_EQ(session.control().count("vaTerminate"), 0u);  // the failed display was never initialized
}

// The first request fails for lack of nodes, and the cache keeps that failure for good.
TEST(VaDisplay, AFailureIsNeverRetried) {
    FakeVaSession session;
    DisplayCache cache;
    const VaPaths paths = session.paths();
    ASSERT_FALSE(VaDisplay::open(cache, paths));
    // A node appearing later is not looked at: nothing is opened or called.
    session.add_node(128);
    const size_t calls = session.control().calls.size();
    auto again = VaDisplay::open(cache, paths);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "no GPU render node (/dev/dri/renderD*)");
    // An unchanged call count shows the cache answered without running the open again.
    EXPECT_EQ(session.control().calls.size(), calls);
    EXPECT_FALSE(session.node_open(128));
}

TEST(VaDisplay, AnOpenDisplayIsSharedNotReopened) {
    FakeVaSession session;
    session.add_node(128);
    DisplayCache cache;
    auto first = VaDisplay::open(cache, session.paths());
    auto second = VaDisplay::open(cache, session.paths());
    ASSERT_TRUE(first && second);
    // Both requests get the same VaDisplay object, and the driver was initialized only once.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(session.control().count("vaInitialize"), 1u);
}

// Only VAEntrypointVLD counts: a profile offered only for encoding is not decodable, and VLD is
// found even when it is not listed first.
TEST(VaDisplay, VldDecidesWhichProfilesCount) {
    struct Case {
        const char* name;
        std::map<int, std::vector<int>> offered;
        bool main;
        bool main10;
    };
    const Case cases[] = {
        {"Main only", {{VAProfileHEVCMain, {VAEntrypointVLD}}}, true, false},
        {"Main 10 without VLD",
         {{VAProfileHEVCMain, {VAEntrypointVLD}}, {VAProfileHEVCMain10, {VAEntrypointEncSlice}}},
         true,
         false},
        {"VLD after another entry point",
         {{VAProfileHEVCMain10, {VAEntrypointEncSlice, VAEntrypointVLD}}},
         false,
         true},
        {"no HEVC", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVaSession session;
        session.add_node(128);
        session.control().entry_points = c.offered;
        DisplayCache cache;
        auto display = VaDisplay::open(cache, session.paths());
        ASSERT_TRUE(display) << display.error();
        EXPECT_EQ((*display)->has_main(), c.main);
        EXPECT_EQ((*display)->has_main10(), c.main10);
    }
}

// The constructor queries Main before Main 10. The failure injected here leaves Main reported and
// hides Main 10, so a failed query clears only its own profile and the open still succeeds.
TEST(VaDisplay, AFailedEntryPointQueryOnlyHidesTheProfile) {
    FakeVaSession session;
    session.add_node(128);
    session.control().failures.push_back({"vaQueryConfigEntrypoints", 2, VA_STATUS_ERROR_OPERATION_FAILED});
    DisplayCache cache;
    auto display = VaDisplay::open(cache, session.paths());
    ASSERT_TRUE(display) << display.error();
    EXPECT_TRUE((*display)->has_main());
    EXPECT_FALSE((*display)->has_main10());
}

// A success status passes. A failure becomes an InvalidData error whose message joins the
// operation name with the driver's text for that status.
TEST(CheckStatus, NamesTheOperationAndLibvasWords) {
    FakeVaSession session;
    session.add_node(128);
    DisplayCache cache;
    auto display = VaDisplay::open(cache, session.paths());
    ASSERT_TRUE(display) << display.error();
    EXPECT_TRUE(check_status((*display)->va(), "vaCreateBuffer", VA_STATUS_SUCCESS));
    auto failed = check_status((*display)->va(), "vaCreateBuffer", VA_STATUS_ERROR_ALLOCATION_FAILED);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), MediaError::Kind::InvalidData);
    EXPECT_EQ(failed.error().message(), "VA-API vaCreateBuffer failed: the fake driver failed");
}

}  // namespace
}  // namespace slx::vaapi
