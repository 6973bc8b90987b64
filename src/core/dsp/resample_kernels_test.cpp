#include "core/dsp/resample_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <vector>

namespace slx::resample {
namespace {

TEST(ResampleKernels, EveryVectorFormMatchesTheScalarForm) {
    if (cpu::level() < cpu::Level::Avx2) std::cout << "no AVX2 here: only the SSE2 forms are checked\n";
    struct Case {
        uint32_t in, out;
    };
    // Up and down, near one and far from it: the positions visit every phase.
    const Case cases[] = {{44100, 48000}, {48000, 44100}, {22050, 48000},
                          {96000, 48000}, {8000, 48000},  {48000, 48000}};
    constexpr size_t frames = 3000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> full_scale(-1.0f, 1.0f);
    for (const size_t channels : {1u, 2u}) {
        std::vector<float> input(frames * channels);
        for (float& x : input) x = full_scale(rng);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << ", " << channels << " channels");
            const double step = static_cast<double>(c.in) / c.out;
            const auto bank = filter_bank(step);
            const size_t room = static_cast<size_t>(frames / step) + 1;
            std::vector<float> want(room * channels);
            Cursor scalar_cursor{.position = static_cast<double>(lookahead), .step = step};
            const size_t want_frames =
                filter_scalar({bank.data(), input.data(), frames, want.data(), room}, channels, scalar_cursor);
            ASSERT_GE(static_cast<double>(want_frames), (frames - 2.0 * lookahead) / step);
            for (const cpu::Level level : cpu::levels()) {
                const Kernels table = make_kernels(level);
                const auto run = [&](BlendedRows* blended, size_t slot, std::vector<float>& got, double nudge = 0.0) {
                    got.assign(want.size(), -9.0f);
                    Cursor cursor{.position = lookahead + nudge, .step = step, .slot = slot};
                    const FilterJob job{bank.data(), input.data(), frames, got.data(), room, blended};
                    const size_t got_frames = channels == 1 ? table.mono(job, cursor) : table.stereo(job, cursor);
                    // A nudged walk only fills the rows.
                    if (nudge == 0.0) {
                        EXPECT_EQ(got_frames, want_frames) << cpu::name(level);
                        EXPECT_EQ(cursor.position, scalar_cursor.position) << cpu::name(level);
                    }
                };
                std::vector<float> got;
                run(nullptr, 0, got);
                for (size_t n = 0; n < want_frames * channels; ++n)
                    ASSERT_NEAR(got[n], want[n], 1e-6) << cpu::name(level) << " sample " << n;
                // Kept rows stay within the tolerance, even where the slots
                // are out of step with the phases they were made for.
                auto blended = BlendedRows::for_rates(c.in, c.out);
                ASSERT_NE(blended.period(), 0u);
                std::vector<float> kept;
                // Rows made for weights nearly a tolerance away serve.
                run(&blended, 0, kept, 0.9 * BlendedRows::weight_tolerance / phases);
                for (const size_t slot : {size_t{0}, size_t{1}, blended.period() - 1}) {
                    run(&blended, slot, kept);
                    for (size_t n = 0; n < want_frames * channels; ++n)
                        ASSERT_NEAR(kept[n], want[n], 1e-6)
                            << cpu::name(level) << " from slot " << slot << " sample " << n;
                }
                // Made a few frames a call, every output is summed as in one
                // call: no frame depends on the outputs made beside it.
                std::vector<float> pieces(want.size(), -9.0f);
                Cursor cursor{.position = static_cast<double>(lookahead), .step = step};
                for (size_t made = 0, piece = 1; made < want_frames; piece = piece % 7 + 1) {
                    const FilterJob job{bank.data(), input.data(), frames, pieces.data() + made * channels, piece};
                    made += channels == 1 ? table.mono(job, cursor) : table.stereo(job, cursor);
                }
                ASSERT_EQ(pieces, got) << cpu::name(level);
            }
        }
    }
}

// Every form walks the outputs' positions to the very phases and weights that
// summing the step output by output and splitting each sum gives, across the
// binades the positions pass through and for a step that falls halfway
// between two sums. The bank has two taps: (p, p + 1) blended and the weight
// or its complement; any order of summing them gives one result, so the
// outputs show each frame, phase and weight exactly.
TEST(ResampleKernels, PositionsFollowTheSummedSteps) {
    std::vector<FilterRow> bank(phases + 1, FilterRow{});
    for (size_t p = 0; p <= phases; ++p) {
        bank[p][history - 1] = static_cast<float>(p);
        bank[p][history] = static_cast<float>(p % 2);
    }
    constexpr size_t frames = 3000;
    const double steps[] = {44100.0 / 48000.0, 48000.0 / 44100.0, 1.0 + 0x1.8p-42, 7.37};
    for (const size_t channels : {1u, 2u}) {
        std::vector<float> input(frames * channels);
        for (size_t n = 0; n < input.size(); ++n) input[n] = static_cast<float>(1 + n % 7);
        for (const double step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << step << ", " << channels << " channels");
            // From the first frame, and from a start whose last bit is set, as
            // a cursor left by an earlier call may be: a sum halfway between
            // two then rounds one way once and the other way from then on.
            for (const double start : {static_cast<double>(lookahead), 1024.0 + 0x1p-42}) {
                std::vector<float> want;
                double position = start;
                for (; static_cast<size_t>(position) + lookahead < frames; position += step) {
                    const auto i = static_cast<size_t>(position);
                    const double phase = (position - static_cast<double>(i)) * phases;
                    const size_t p = std::min(static_cast<size_t>(phase), phases - 1);
                    const auto t = static_cast<float>(phase - static_cast<double>(p));
                    const float before = bank[p][history - 1] + (bank[p + 1][history - 1] - bank[p][history - 1]) * t;
                    const float at = bank[p][history] + (bank[p + 1][history] - bank[p][history]) * t;
                    for (size_t ch = 0; ch < channels; ++ch)
                        want.push_back(before * input[(i - 1) * channels + ch] + at * input[i * channels + ch]);
                }
                for (const cpu::Level level : cpu::levels()) {
                    const Kernels table = make_kernels(level);
                    std::vector<float> got(want.size() + channels, -9.0f);
                    Cursor cursor{.position = start, .step = step};
                    const FilterJob job{bank.data(), input.data(), frames, got.data(), want.size() / channels + 1};
                    const size_t made = channels == 1 ? table.mono(job, cursor) : table.stereo(job, cursor);
                    got.resize(made * channels);
                    ASSERT_EQ(got, want) << cpu::name(level) << " from " << start;
                    EXPECT_EQ(cursor.position, position) << cpu::name(level);
                }
            }
        }
    }
}

}  // namespace
}  // namespace slx::resample
