#include "hevc/cabac/engine.hpp"

#include <gtest/gtest.h>

#include <random>

#include "testing/hevc_writer.hpp"

namespace slx::hevc {
namespace {

TEST(HevcCabac, EngineStartNearTheEnd) {
    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    CabacEngine e;
    e.data = data.data();
    e.len = data.size();
    hevc_cabac::init_engine(e, 4);
    EXPECT_EQ(e.value, 0x05000000u);
    EXPECT_EQ(e.overrun, 24u);
    EXPECT_TRUE(e.read_past_end());
    hevc_cabac::init_engine(e, 5);
    EXPECT_EQ(e.overrun, 32u);
    hevc_cabac::init_engine(e, 0);
    EXPECT_EQ(e.overrun, 0u);  // set, not added to
    EXPECT_EQ(e.bits, 23u);
    EXPECT_EQ(e.range, 510u);
    EXPECT_EQ(e.bit_position(), 9u);
}

TEST(HevcCabac, ContextInitialisation) {
    CabacContexts at_low, at_zero, at_high, at_51;
    hevc_cabac::init_contexts(at_low, 2, false, -12);
    hevc_cabac::init_contexts(at_zero, 2, false, 0);
    hevc_cabac::init_contexts(at_high, 2, false, 60);
    hevc_cabac::init_contexts(at_51, 2, false, 51);
    EXPECT_EQ(at_low, at_zero);
    EXPECT_EQ(at_high, at_51);
    EXPECT_EQ(at_zero[11], 1);  // initValue 154: pStateIdx 0, valMps 1 at every qp
    EXPECT_EQ(at_51[11], 1);
    CabacContexts p_slice, p_with_init, b_slice;
    hevc_cabac::init_contexts(p_slice, 1, false, 30);
    hevc_cabac::init_contexts(p_with_init, 1, true, 30);
    hevc_cabac::init_contexts(b_slice, 0, false, 30);
    EXPECT_EQ(p_with_init, b_slice);  // P with cabac_init_flag takes initType 2, B's own
    EXPECT_NE(p_slice, b_slice);
}

// A reader of what the writer made, with the contexts it started from (an
// I slice at QP 30).
struct WrittenBins {
    CabacEngine engine;
    CabacContexts contexts;

    explicit WrittenBins(const std::vector<uint8_t>& data) {
        engine.data = data.data();
        engine.len = data.size();
        hevc_cabac::init_engine(engine, 0);
        hevc_cabac::init_contexts(contexts, 2, false, 30);
    }
};

TEST(HevcCabac, DecodesWhatTheEncoderWrote) {
    std::mt19937 random(7);
    std::vector<std::pair<int, unsigned>> bins;  // context (-1 bypass), value
    test::hevcw::CabacWriter writer(30);
    for (int i = 0; i < 4000; ++i) {
        const int context = random() % 5 == 0 ? -1 : static_cast<int>(random() % 8);
        // Skewed bins so that states climb and LPS paths renormalise by several bits.
        const unsigned bin = context < 0 ? random() % 2 : (random() % 16 == 0 ? 0u : 1u) ^ (context & 1);
        bins.push_back({context, bin});
        if (context < 0) writer.bypass(bin);
        else writer.decision(context, bin);
    }
    writer.terminate(1);
    const std::vector<uint8_t> data = writer.finish();
    WrittenBins read(data);
    CabacEngine& e = read.engine;
    CabacContexts& contexts = read.contexts;
    for (size_t i = 0; i < bins.size(); ++i) {
        const auto [context, bin] = bins[i];
        const unsigned got =
            context < 0 ? hevc_cabac::decode_bypass(e) : hevc_cabac::decode_decision(e, contexts[context]);
        ASSERT_EQ(got, bin) << i;
    }
    EXPECT_EQ(hevc_cabac::decode_terminate(e), 1u);
    EXPECT_FALSE(e.read_past_end());
    EXPECT_EQ((e.bit_position() + 7) / 8, data.size());
}

// Runs of `min_count`..`max_count` bypass bins, each followed by a decision
// written through one of four contexts; skewed decisions leave the range at
// many values between the runs.
struct BypassRun {
    unsigned count;
    uint32_t value;
    unsigned decision;
};
struct BypassRuns {
    std::vector<BypassRun> runs;
    std::vector<uint8_t> data;
};
BypassRuns write_bypass_runs(unsigned seed, unsigned min_count, unsigned max_count) {
    std::mt19937 random(seed);
    BypassRuns written;
    test::hevcw::CabacWriter writer(30);
    for (int i = 0; i < 2000; ++i) {
        const unsigned count = min_count + random() % (max_count - min_count + 1);
        const uint32_t value = count == 0 ? 0 : static_cast<uint32_t>(random()) >> (32 - count);
        const unsigned decision = random() % 8 == 0 ? 1u : 0u;
        written.runs.push_back({count, value, decision});
        for (unsigned b = count; b-- > 0;) writer.bypass((value >> b) & 1);
        writer.decision(i % 4, decision);
    }
    writer.terminate(1);
    written.data = writer.finish();
    return written;
}

// Runs of bypass bins of every length up to 32 between decisions, read in
// one call each, as residual coding reads signs and suffixes.
TEST(HevcCabac, BypassRunsReadInOneCall) {
    const BypassRuns written = write_bypass_runs(11, 1, 32);
    WrittenBins read(written.data);
    CabacEngine& e = read.engine;
    for (size_t i = 0; i < written.runs.size(); ++i) {
        const BypassRun& run = written.runs[i];
        ASSERT_EQ(hevc_cabac::decode_bypass_bits(e, run.count), run.value) << i;
        ASSERT_EQ(hevc_cabac::decode_decision(e, read.contexts[i % 4]), run.decision) << i;
    }
    EXPECT_EQ(hevc_cabac::decode_terminate(e), 1u);
    EXPECT_FALSE(e.read_past_end());
}

// Short bypass runs between decisions, peeked as a window and taken from it,
// as coeff_abs_level_remaining reads a prefix and its suffix.
TEST(HevcCabac, BypassWindowTakesItsFirstBins) {
    const BypassRuns written = write_bypass_runs(13, 0, 8);
    WrittenBins read(written.data);
    CabacEngine& e = read.engine;
    for (size_t i = 0; i < written.runs.size(); ++i) {
        const BypassRun& run = written.runs[i];
        const hevc_cabac::BypassWindow window = hevc_cabac::peek_bypass(e);
        ASSERT_GE(window.count, 8u) << i;
        ASSERT_LE(window.count, 23u) << i;
        ASSERT_EQ(window.bins >> (window.count - run.count), run.value) << i;
        hevc_cabac::skip_bypass(e, window, run.count);
        ASSERT_EQ(hevc_cabac::decode_decision(e, read.contexts[i % 4]), run.decision) << i;
    }
    EXPECT_EQ(hevc_cabac::decode_terminate(e), 1u);
    EXPECT_FALSE(e.read_past_end());
}

// Damaged data can start the engine with the offset 510 or 511, at or above
// the range, where a quotient of the register by the range is wider than the
// bins it stands for. Runs and windows must still read what single bins read,
// whatever the offset and range.
TEST(HevcCabac, BypassRunsEqualSingleBinsAtEveryOffset) {
    const uint32_t ranges[] = {256, 300, 509, 510};
    std::mt19937 random(17);
    for (uint32_t range : ranges) {
        for (uint32_t offset = 0; offset < 512; ++offset) {
            std::vector<uint8_t> data(12);
            for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
            data[0] = static_cast<uint8_t>(offset >> 1);
            data[1] = static_cast<uint8_t>((offset & 1) << 7 | (data[1] & 0x7f));
            CabacEngine start;
            start.data = data.data();
            start.len = data.size();
            hevc_cabac::init_engine(start, 0);
            start.range = range;
            const auto single_bins = [](CabacEngine& e, unsigned n) {
                uint32_t value = 0;
                for (unsigned i = 0; i < n; ++i) value = (value << 1) | hevc_cabac::decode_bypass(e);
                return value;
            };
            for (unsigned n = 1; n <= 32; ++n) {
                CabacEngine run = start, single = start;
                ASSERT_EQ(hevc_cabac::decode_bypass_bits(run, n), single_bins(single, n))
                    << "range " << range << ", offset " << offset << ", " << n << " bins";
                ASSERT_EQ(run.bit_position(), single.bit_position());
                ASSERT_EQ(run.value >> run.bits, single.value >> single.bits);
            }
            CabacEngine peeked = start, single = start;
            const hevc_cabac::BypassWindow window = hevc_cabac::peek_bypass(peeked);
            ASSERT_EQ(window.bins, single_bins(single, window.count)) << "range " << range << ", offset " << offset;
            for (unsigned n = 0; n <= window.count; ++n) {
                CabacEngine taken = start, single = start;
                hevc_cabac::skip_bypass(taken, hevc_cabac::peek_bypass(taken), n);
                single_bins(single, n);
                ASSERT_EQ(taken.value >> taken.bits, single.value >> single.bits) << n;
            }
        }
    }
}

}  // namespace
}  // namespace slx::hevc
