/*
 * Checks the transform against a direct DFT computed in double precision, for three sizes and
 * seeded random complex input.
 */
#include "core/dsp/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace slx {
namespace {

TEST(Fft, MatchesADirectTransformOnRandomInput) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (size_t n : {size_t{8}, size_t{512}, size_t{2048}}) {
        std::vector<float> re(n), im(n);
        for (size_t i = 0; i < n; ++i) {
            re[i] = value(random);
            im[i] = value(random);
        }
        const std::vector<float> in_re = re, in_im = im;
        Fft(n).process(re.data(), im.data());
        double worst = 0.0;
        for (size_t k = 0; k < n; ++k) {
            double sum_re = 0.0, sum_im = 0.0;
            for (size_t t = 0; t < n; ++t) {
                // Reducing k·t modulo n keeps the angle within one turn, so the reference loses no
                // accuracy to large arguments.
                const double a = -2.0 * std::numbers::pi * static_cast<double>((k * t) % n) / static_cast<double>(n);
                sum_re += in_re[t] * std::cos(a) - in_im[t] * std::sin(a);
                sum_im += in_re[t] * std::sin(a) + in_im[t] * std::cos(a);
            }
            worst = std::max({worst, std::fabs(sum_re - re[k]), std::fabs(sum_im - im[k])});
        }
        // Rounding grows with log2(n) stages over sums of size about sqrt(n).
        EXPECT_LT(worst, 2e-5 * std::sqrt(static_cast<double>(n)) * std::log2(static_cast<double>(n))) << n;
    }
}

}  // namespace
}  // namespace slx
