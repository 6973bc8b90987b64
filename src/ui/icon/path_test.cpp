#include "ui/icon/path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace slx::icon {
namespace {

TEST(PathLexer, Numbers) {
    struct Case {
        std::string_view text;
        std::vector<float> values;  // read one after another
        size_t end;                 // read position afterwards
    };
    const Case cases[] = {
        {"12", {12}, 2},     {"-3.5", {-3.5f}, 4}, {"0.5.5", {0.5f, 0.5f}, 5},
        {".01", {0.01f}, 3}, {"+7, 8", {7, 8}, 5}, {"1e5", {1}, 1},  // no exponent
        {"-", {-0.0f}, 1},   {".", {0}, 0},        {"", {0}, 0},
        {" ,\n5", {5}, 4},   {"3-4", {3, -4}, 3},
    };
    for (const Case& c : cases) {
        PathLexer lex(c.text);
        for (const float v : c.values) {
            const float got = lex.number();
            EXPECT_FLOAT_EQ(got, v) << "«" << c.text << "»";
            EXPECT_EQ(std::signbit(got), std::signbit(v)) << "«" << c.text << "»";
        }
        EXPECT_EQ(lex.position(), c.end) << "«" << c.text << "»";
    }
}

TEST(PathLexer, FractionDigitsAccumulateWithAFloatFactor) {
    PathLexer lex("3.008");
    EXPECT_EQ(lex.number(), 3.0f + 0.0f * 0.1f + 0.0f * (0.1f * 0.1f) + 8.0f * (0.1f * 0.1f * 0.1f));
}

std::vector<Subpath> parse(std::string_view text) {
    std::vector<Subpath> out;
    parse_path(text, out);
    return out;
}

void expect_points(const Subpath& s, std::vector<Point> points, bool closed) {
    ASSERT_EQ(s.points.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(s.points[i].x, points[i].x, 1e-4f) << i;
        EXPECT_NEAR(s.points[i].y, points[i].y, 1e-4f) << i;
    }
    EXPECT_EQ(s.closed, closed);
}

TEST(PathParse, LinesAbsoluteRelativeAndRepeated) {
    const auto abs = parse("M2 2L6 6");
    const auto rel = parse("m2 2l4 4");
    ASSERT_EQ(abs.size(), 1u);
    ASSERT_EQ(rel.size(), 1u);
    expect_points(abs[0], {{2, 2}, {6, 6}}, false);
    expect_points(rel[0], {{2, 2}, {6, 6}}, false);
    const auto repeated = parse("M2 2 6 6 10 2");
    ASSERT_EQ(repeated.size(), 1u);
    expect_points(repeated[0], {{2, 2}, {6, 6}, {10, 2}}, false);
    const auto hv = parse("M1 1h3v2H0V0");
    expect_points(hv[0], {{1, 1}, {4, 1}, {4, 3}, {0, 3}, {0, 0}}, false);
}

TEST(PathParse, SubpathsOpenClosedAndDropped) {
    const auto close = parse("M18 6 6 18");
    expect_points(close[0], {{18, 6}, {6, 18}}, false);
    EXPECT_TRUE(parse("M5 5").empty());                // one point, open: dropped
    expect_points(parse("M5 5Z")[0], {{5, 5}}, true);  // a closed dot
    // After Z a drawing command starts at the subpath's start.
    const auto after = parse("M1 1L4 1L4 4ZL1 8");
    ASSERT_EQ(after.size(), 2u);
    expect_points(after[0], {{1, 1}, {4, 1}, {4, 4}}, true);
    expect_points(after[1], {{1, 1}, {1, 8}}, false);
    // A new M stores the open subpath before it.
    EXPECT_EQ(parse("M0 0L1 1M5 5L6 6").size(), 2u);
}

TEST(PathParse, CurvesAreFlattened) {
    const auto cubic = parse("M0 0C0 10 10 10 10 0");
    ASSERT_EQ(cubic[0].points.size(), 15u);
    EXPECT_NEAR(cubic[0].points[7].y, 7.5f, 1e-4f);  // t = 0.5
    const auto quad = parse("M0 0Q5 10 10 0");
    ASSERT_EQ(quad[0].points.size(), 11u);
    EXPECT_NEAR(quad[0].points[5].y, 5.0f, 1e-4f);
    // S reflects the previous C's second control point; T the previous Q's.
    expect_points(parse("M0 0C0 10 10 10 10 0S20 -10 20 0")[0],
                  parse("M0 0C0 10 10 10 10 0C10 -10 20 -10 20 0")[0].points, false);
    expect_points(parse("M0 0Q5 10 10 0T20 0")[0], parse("M0 0Q5 10 10 0Q15 -10 20 0")[0].points, false);
    // Without a curve before, the first control point is the current point.
    expect_points(parse("M0 0S10 10 10 0")[0], parse("M0 0C0 0 10 10 10 0")[0].points, false);
}

TEST(PathParse, Arcs) {
    // A half circle of radius 5 around (5, 0), clockwise on screen.
    const auto half = parse("M0 0A5 5 0 0 1 10 0");
    ASSERT_EQ(half[0].points.size(), 1u + 14u);
    for (const Point p : half[0].points) EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5.0f, 1e-4f);
    EXPECT_LT(half[0].points[7].y, -4.9f);
    // The other sweep goes the other way; flags may be packed ("011").
    const auto other = parse("M0 0a5 5 0 0010 0");
    EXPECT_GT(other[0].points[7].y, 4.9f);
    // Radii too small for the chord grow to fit.
    const auto grown = parse("M0 0A1 1 0 0 1 10 0");
    EXPECT_NEAR(grown[0].points.back().x, 10.0f, 1e-4f);
    // Zero radius: a straight line. Same end point: nothing.
    expect_points(parse("M0 0A0 5 0 0 1 10 0")[0], {{0, 0}, {10, 0}}, false);
    EXPECT_TRUE(parse("M3 3A5 5 0 0 1 3 3").empty());
    // A full circle from two arcs: 28 points a turn.
    const auto circle = parse("M2 12A10 10 0 1 0 22 12A10 10 0 1 0 2 12Z");
    EXPECT_EQ(circle[0].points.size(), 1u + 14u + 14u);
}

TEST(PathParse, ReadingAlwaysEnds) {
    // Characters that are no command, number or separator end the text.
    EXPECT_EQ(parse("M1 1L2 2#L5 5").size(), 1u);
    EXPECT_EQ(parse("M1 1L2 2 e 9 9").size(), 1u);
    EXPECT_EQ(parse("M1 1L2 2Z 3 4").size(), 1u);
    EXPECT_EQ(parse("M1 1L2 2\tL3 3").size(), 1u);
    std::mt19937 rng(5);
    static constexpr char alphabet[] = "MLHVCSQTAZmlhvcsqtazXe0123456789.-+ ,\n#\t";
    for (int i = 0; i < 100000; ++i) {
        std::string s;
        const size_t n = rng() % 40;
        for (size_t k = 0; k < n; ++k) s += alphabet[rng() % (sizeof(alphabet) - 1)];
        (void)parse(s);
    }
}

}  // namespace
}  // namespace slx::icon
