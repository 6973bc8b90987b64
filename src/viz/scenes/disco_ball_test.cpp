#include <gtest/gtest.h>

#include <set>

#include "viz/scenes/disco_ball.hpp"
#include "viz/scenes/scene_fixture.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz {
namespace {

constexpr FrameStep disco_still{};

// The floor's sweep light is the only difference between a fully spread
// sweep and one that has just restarted, so it shows where the tiles are.
TEST(DiscoBall, FloorRowsAndTilesLeaveDarkLinesBetweenThem) {
    VizState spread = rebuilt_state(7, 640, 360);
    ASSERT_EQ(spread.width, 320u);
    spread.beat_ramp = 1.0f;
    VizState restarted = spread;
    restarted.beat_ramp = 0.0f;
    scenes::disco_ball(spread, disco_still);
    scenes::disco_ball(restarted, disco_still);

    const float w = 320.0f, h = 180.0f, cx = 160.0f;
    std::set<uint64_t> expected_rows, lit_rows;
    for (int r = 0; r < 7; ++r) {
        const float t0 = static_cast<float>(r) / 7.0f, t1 = static_cast<float>(r + 1) / 7.0f;
        const auto y0 = static_cast<int64_t>(0.62f * h + 0.38f * h * t0 * t0);
        const auto y1 = static_cast<int64_t>(0.62f * h + 0.38f * h * t1 * t1) - 1;
        for (int64_t y = y0; y < std::min<int64_t>(y1, 180); ++y) expected_rows.insert(static_cast<uint64_t>(y));

        if (y1 - y0 < 1) continue;
        // Tiles of this row, each its own run of lit columns.
        const int n = 4 + 2 * r;
        const float s = 0.35f + 0.9f * t1;
        std::vector<bool> expected(320, false);
        for (int c = 0; c < n; ++c) {
            const float u0 = static_cast<float>(c) / static_cast<float>(n) - 0.5f;
            const float u1 = static_cast<float>(c + 1) / static_cast<float>(n) - 0.5f;
            const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(cx + 2.0f * w * u0 * s) + 1, 0);
            const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(cx + 2.0f * w * u1 * s) - 1, 320);
            for (int64_t x = x0; x < x1; ++x) expected[static_cast<size_t>(x)] = true;
        }
        for (uint64_t x = 0; x < 320; ++x) {
            const size_t i = (static_cast<uint64_t>(y0) * 320 + x) * 4;
            EXPECT_EQ(spread.canvas[i + 1] != restarted.canvas[i + 1] || spread.canvas[i] != restarted.canvas[i],
                      expected[x])
                << r << " " << x;
        }
    }
    for (uint64_t y = 0; y < 180; ++y) {
        for (uint64_t x = 0; x < 320; ++x) {
            const size_t i = (y * 320 + x) * 4;
            if (spread.canvas[i] != restarted.canvas[i] || spread.canvas[i + 2] != restarted.canvas[i + 2])
                lit_rows.insert(y);
        }
    }
    EXPECT_EQ(lit_rows, expected_rows);
}

// Entries worked out by hand for the ball turned by 0.3, treble 0.5, phase 0
// and a beat pulse of 1 at the third beat: the three lights' specular terms,
// the flares the beat chose, the cap at 1.6 and the back of the ball unlit.
TEST(DiscoBall, FacetTableForAFixedTurnAndTreble) {
    VizState s = rebuilt_state(7, 64, 36);
    s.sway_phase = 0.3f;
    s.treble = 0.5f;
    s.phase = 0.0f;
    s.beat_pulse = 1.0f;
    s.beat_count = 3;
    const scenes::disco::FacetTable table = scenes::disco::light_facets(s, scenes::disco::frame_of(s));
    struct Entry {
        size_t idx;  // 14 x longitude + latitude
        double value;
    };
    const Entry entries[] = {
        {7, 1.1938971},     // facing the viewer, flared
        {20, 0.20859670},   // lit, no flare
        {37, 0.00021965},   // barely catching a light
        {75, 0.90000197},   // at the rim, almost all flare
        {317, 1.5594090},   // bright, under the cap
        {318, 1.6},         // capped
        {21, 1.6},          // capped with its flare
        {360, 0.0010450},   //
        {371, 0.13200853},  //
        {203, 0.0},         // facing away
    };
    for (const Entry& e : entries) EXPECT_NEAR(table[e.idx], e.value, 1e-4 * e.value + 1e-7) << e.idx;
    for (size_t j = 0; j < scenes::disco::longitudes; ++j) {
        // Longitudes 11 to 14 face away whatever the latitude.
        if (j < 11 || j > 14) continue;
        for (size_t k = 0; k < scenes::disco::latitudes; ++k)
            EXPECT_EQ(table[j * scenes::disco::latitudes + k], 0.0f) << j << " " << k;
    }
}

TEST(DiscoBall, AStillFrameRedrawsTheSamePicture) {
    VizState s = rebuilt_state(7, 400, 300);
    s.phase = 12.5f;
    s.treble = s.level = 0.7f;
    s.beat_pulse = 1.0f;
    scenes::disco_ball(s, disco_still);
    const std::vector<uint8_t> first = s.canvas;
    scenes::disco_ball(s, disco_still);
    EXPECT_EQ(s.canvas, first);
}

TEST(DiscoBall, ABallWiderThanTheCanvasLandsOnItsBorders) {
    // 8 pixels wide, the ball 34 pixels in radius around row 68.
    VizState s = rebuilt_state(7, 16, 400);
    ASSERT_EQ(s.width, 8u);
    scenes::disco_ball(s, disco_still);
    const auto lit = [&](uint64_t x, uint64_t y) {
        const uint8_t* p = &s.canvas[(y * 8 + x) * 4];
        return p[0] + p[1] + p[2] > 120;
    };
    for (const uint64_t x : {0u, 7u}) {
        int mirrors = 0;
        for (uint64_t y = 42; y < 94; ++y) mirrors += lit(x, y);
        // Grout lines cover a little of the ball, mirrors the rest.
        EXPECT_GT(mirrors, 35) << x;
    }
}

}  // namespace
}  // namespace slx::viz
