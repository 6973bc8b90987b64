/*
 * Compares the backdrop-row entry of each table make_kernels builds, for every level cpu::levels()
 * lists, against backdrop_row_scalar. The row lengths sit around the vector widths, and the column
 * terms, row terms and strengths include ordinary, extreme and non-finite values.
 */
#include "viz/kernels.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <random>
#include <vector>

namespace slx::viz {
namespace {

TEST(VizKernels, EveryBackdropRowFormMatchesTheScalarForm) {
    // The test runs either way; the note only records in the log which forms this processor could
    // check.
    if (cpu::level() < cpu::Level::Avx2) std::cout << "no AVX2 here: only the SSE2 form is checked\n";
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // A fixed seed gives the same column terms, and so the same failure, on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> term(0.0f, 0.7f);
    // Lengths around the vector widths, so every tail is walked.
    for (const size_t n : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 17u, 640u, 643u}) {
        std::vector<float> columns(n);
        for (float& c : columns) c = term(rng);
        // A few columns of extreme values among the ordinary ones.
        if (n > 4) {
            columns[1] = nan;
            columns[2] = -inf;
            columns[3] = -1e30f;
        }
        struct Case {
            float row_term, strength;
        };
        const Case cases[] = {{0.0f, 0.18f}, {0.1f, 0.85f}, {0.38f, 0.35f}, {0.0f, 40.0f},
                              {0.0f, -3.0f}, {0.2f, nan},   {0.0f, inf},    {nan, 0.5f}};
        for (const Case& c : cases) {
            // The two buffers start with different words, 1 here and 2 below, so a form that
            // leaves a pixel unwritten shows as a mismatch instead of matching by chance.
            std::vector<uint32_t> want(n, 1);
            backdrop_row_scalar(columns.data(), c.row_term, c.strength, want.data(), n);
            for (const cpu::Level level : cpu::levels()) {
                std::vector<uint32_t> got(n, 2);
                make_kernels(level).backdrop_row(columns.data(), c.row_term, c.strength, got.data(), n);
                EXPECT_EQ(got, want) << cpu::name(level) << ", " << n << " columns, row " << c.row_term << ", strength "
                                     << c.strength;
            }
        }
    }
}

}  // namespace
}  // namespace slx::viz
