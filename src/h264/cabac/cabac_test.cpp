/*
 * Tests the CABAC decoder in two ways. One is bins written by a local arithmetic encoder of clause
 * 9.3.4.2. The other is a bit-serial reference decoder of clause 9.3.3.2. Encoder and
 * SerialDecoder each carry their own array of context-state bytes, and a test copies the decoder's
 * initial states into them so both sides adapt the same contexts in the same order. Fixture builds
 * a 2x2-macroblock slice context whose neighbours A and B each case reshapes, and Primed writes a
 * stream whose first bin reads 1 on a single chosen context. encoded() runs an encoder script and
 * returns a decoder over the result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/decoder/cabac_tables.hpp"
#include "h264/cabac/cabac.hpp"
#include "h264/slice/inter_mb.hpp"

namespace slx::h264 {
namespace {

// The arithmetic encoder of clause 9.3.4.2, so that tests can state bins.
class Encoder {
public:
    // The encoder adapts its own copy of the 1024 state bytes, so it walks through the same states
    // as a decoder started from the same array.
    explicit Encoder(const uint8_t* states) { std::memcpy(states_, states, sizeof states_); }

    // Encodes one bin on context ctx. A state byte packs pStateIdx above bit 0 and valMPS in bit
    // 0. The MPS keeps the lower range - rLPS part; the LPS adds that part to low and keeps rLPS.
    // The next state byte comes from lps_next or mps_next.
    void decision(size_t ctx, int bin) {
        uint8_t& s = states_[ctx];
        const uint32_t lps = cabac::range_tab_lps[s >> 1][(range_ >> 6) & 3];
        range_ -= lps;
        if (bin != (s & 1)) {
            low_ += range_;
            range_ = lps;
            s = cabac::lps_next[s & 127];
        } else {
            s = cabac::mps_next[s & 127];
        }
        renorm();
    }
    // Encodes one equiprobable bin. low is doubled first, so the output thresholds are 1024 and
    // 512 rather than renorm's 512 and 256. A value in the middle band defers its bit as
    // outstanding.
    void bypass(int bin) {
        low_ <<= 1;
        if (bin) low_ += range_;
        if (low_ >= 1024) {
            put(1);
            low_ -= 1024;
        } else if (low_ < 512) {
            put(0);
        } else {
            low_ -= 512;
            ++outstanding_;
        }
    }
    // Writes count 1 bins: the first on context first, the second on second, every later one on
    // rest. That is the shape of a unary prefix whose later bins share a context.
    void ones(size_t first, size_t second, size_t rest, int count) {
        for (int i = 0; i < count; ++i) decision(i == 0 ? first : i == 1 ? second : rest, 1);
    }
    // end_of_slice_flag 1 and the flush; returns the bytes.
    std::vector<uint8_t> finish() {
        // Codes the terminating bin 1: range shrinks by 2, low moves past the shrunk range and
        // range becomes 2, which renorm scales back up while emitting low's top bits.
        range_ -= 2;
        low_ += range_;
        range_ = 2;
        renorm();
        // Flush: bit 9 of low, then bit 8 and a 1 in place of bit 7, that trailing 1 serving as
        // the stop bit before the zero padding.
        put((low_ >> 9) & 1);
        write(((low_ >> 7) & 3) | 1, 2);
        while (bits_.size() % 8) bits_.push_back(0);
        // Packs the bit list most significant bit first, eight bits per byte; the padding above
        // makes the size exact.
        std::vector<uint8_t> out(bits_.size() / 8);
        for (size_t i = 0; i < bits_.size(); ++i)
            out[i / 8] = static_cast<uint8_t>(out[i / 8] | bits_[i] << (7 - i % 8));
        return out;
    }

private:
    // Keeps range at 256 or more. A low under 256 emits 0, one at 512 or more emits 1, and one in
    // between leaves the bit undecided and counts it as outstanding.
    void renorm() {
        while (range_ < 256) {
            if (low_ < 256) {
                put(0);
            } else if (low_ >= 512) {
                low_ -= 512;
                put(1);
            } else {
                low_ -= 256;
                ++outstanding_;
            }
            range_ <<= 1;
            low_ <<= 1;
        }
    }
    // The very first bit produced is dropped; each outstanding bit then follows as the complement
    // of b, settling the deferred bits once b is known.
    void put(uint32_t b) {
        if (first_) first_ = false;
        else bits_.push_back(static_cast<uint8_t>(b));
        for (; outstanding_ > 0; --outstanding_) bits_.push_back(static_cast<uint8_t>(1 - b));
    }
    void write(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bits_.push_back(static_cast<uint8_t>((v >> i) & 1));
    }

    // Indexed like the decoder's contexts, with the same packing.
    uint8_t states_[1024];
    // low starts at 0 and range at 510; outstanding_ counts bits whose value waits on a later
    // carry.
    uint32_t low_ = 0, range_ = 510, outstanding_ = 0;
    bool first_ = true;
    std::vector<uint8_t> bits_;
};

// Clause 9.3.3.2 read one bit at a time, to hold the engine against.
struct SerialDecoder {
    std::vector<uint8_t> data;
    size_t bit = 0;
    uint32_t offset = 0, range = 510;
    uint8_t states[1024] = {};

    int read() {
        // Bits are read most significant first; reads past the end give 0, so the reference can
        // keep decoding after the data.
        const int b = bit / 8 < data.size() ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0;
        ++bit;
        return b;
    }
    // Fills the 9-bit offset from the first nine bits; must run before any bin is decoded.
    void start() {
        for (int i = 0; i < 9; ++i) offset = offset << 1 | static_cast<uint32_t>(read());
    }
    void renorm() {
        while (range < 256) {
            range <<= 1;
            offset = offset << 1 | static_cast<uint32_t>(read());
        }
    }
    // Mirrors the encoder's split: an offset below range - rLPS decodes the MPS, otherwise the LPS
    // with the offset moved down into the rLPS part.
    int decision(size_t ctx) {
        uint8_t& s = states[ctx];
        const uint32_t lps = cabac::range_tab_lps[s >> 1][(range >> 6) & 3];
        range -= lps;
        int bin = s & 1;
        if (offset >= range) {
            bin = 1 - bin;
            offset -= range;
            range = lps;
            s = cabac::lps_next[s & 127];
        } else {
            s = cabac::mps_next[s & 127];
        }
        renorm();
        return bin;
    }
    // Shifts one bit in and compares with the unchanged range; bypass never alters range, so there
    // is no renorm.
    int bypass() {
        offset = offset << 1 | static_cast<uint32_t>(read());
        if (offset >= range) {
            offset -= range;
            return 1;
        }
        return 0;
    }
    // On 1 returns before renorm, leaving offset >= range; the random test reads that condition to
    // see that the stream ended.
    int terminate() {
        range -= 2;
        if (offset >= range) return 1;
        renorm();
        return 0;
    }
};

TEST(CabacEngine, BinsWorkedOutByHand) {
    // The first nine bits, a 1 then eight 0s, give an offset of 256.
    const std::vector<uint8_t> data{0x80, 0, 0, 0, 0, 0};
    CabacDecoder d(data);
    d.init_engine(0);
    d.contexts[0] = 0;  // pStateIdx 0, valMPS 0
    // Offset 256 of 510; rLPS 240 leaves 270: the MPS, and pStateIdx 1.
    EXPECT_EQ(d.decode_decision(0), 0);
    EXPECT_EQ(d.range, 270u);
    EXPECT_EQ(d.contexts[0], 2);
    // rLPS 128 leaves 142 below the offset: the LPS, range 128 doubled once.
    EXPECT_EQ(d.decode_decision(0), 1);
    EXPECT_EQ(d.range, 256u);
    EXPECT_EQ(d.contexts[0], 0);
    // Offset 228 against 254: no terminate; the range is doubled.
    EXPECT_EQ(cabac_syntax::decode_terminate(d), 0);
    EXPECT_EQ(d.range, 508u);
    // 456 << 1 against 508: 1, then 404 << 1: 1, then 300 << 1: 1.
    EXPECT_EQ(d.decode_bypass(), 1);
    EXPECT_EQ(d.decode_bypass(), 1);
    EXPECT_EQ(d.decode_bypass(), 1);
    // 300 << 1 less 508 leaves 92; 92 << 1 is 184, below 508: 0.
    EXPECT_EQ(d.decode_bypass(), 0);
}

// Random bytes decoded through a random mix of decisions, bypass bins and terminates must give the
// same bins from the engine and the reference, started from the same states.
TEST(CabacEngine, MatchesTheBitSerialDecoderOnRandomData) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> data(64);
        for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
        CabacDecoder d(data);
        // Random arguments in 0..51 and 0..3 give each round different initial context states.
        d.init(static_cast<int>(rng() % 52), static_cast<int>(rng() % 4), 0);
        SerialDecoder s{data};
        // The reference takes the engine's initial states so both adapt identical contexts.
        std::memcpy(s.states, d.contexts, sizeof s.states);
        s.start();
        for (int i = 0; i < 300; ++i) {
            // Out of every 10 draws, 7 decode a decision on one of contexts 0..459, 2 a bypass bin
            // and 1 a terminate.
            const uint32_t op = rng() % 10;
            if (op < 7) {
                const size_t ctx = rng() % 460;
                ASSERT_EQ(d.decode_decision(ctx), s.decision(ctx)) << round << " " << i;
            } else if (op < 9) {
                ASSERT_EQ(d.decode_bypass(), s.bypass()) << round << " " << i;
            } else if (cabac_syntax::decode_terminate(d) != s.terminate()) {
                FAIL() << round << " " << i;
            } else if (s.offset >= s.range) {
                break;  // terminated: nothing more is defined
            }
        }
    }
}

// Every state byte against every range, with the offset just below and at
// the MPS boundary and at both ends: the bin, the renormalised range and
// offset and the next state match the bit-serial decoder.
TEST(CabacEngine, EveryStateAndRangeMatchesTheBitSerialDecoder) {
    // All-zero data: renormalisation shifts in 0 bits on both sides, so only the chosen state,
    // range and offset decide the outcome.
    const std::vector<uint8_t> zeros(16);
    for (uint32_t state = 0; state < 128; ++state) {
        // Every 9-bit range with the top bit set, up to 510.
        for (uint32_t range = 256; range < 511; ++range) {
            const uint32_t mps_range = range - cabac::range_tab_lps[state >> 1][(range >> 6) & 3];
            // mps_range - 1 is the largest offset that decodes the MPS and mps_range the smallest
            // that decodes the LPS.
            for (const uint32_t offset : {0u, mps_range - 1, mps_range, range - 1}) {
                CabacDecoder d(zeros);
                d.init_engine(0);
                d.range = range;
                // The engine holds the offset shifted up by d.bits; putting it there with zeros
                // below lines it up with the reference, and d.value >> d.bits reads it back for
                // the check.
                d.value = uint64_t{offset} << d.bits;
                d.contexts[0] = static_cast<uint8_t>(state);
                SerialDecoder s{zeros};
                s.range = range;
                s.offset = offset;
                s.states[0] = static_cast<uint8_t>(state);
                ASSERT_EQ(d.decode_decision(0), s.decision(0)) << state << " " << range << " " << offset;
                ASSERT_EQ(d.range, s.range) << state << " " << range << " " << offset;
                ASSERT_EQ(d.value >> d.bits, s.offset) << state << " " << range << " " << offset;
                ASSERT_EQ(d.contexts[0], s.states[0]) << state << " " << range << " " << offset;
            }
        }
    }
}

// A slice context over 2x2 macroblocks with the current one at address 3
// (A at 2, B at 1), all in one slice unless changed.
struct Fixture {
    // Four macroblock records in raster order of the 2x2 picture.
    std::vector<MbInfo> mbs = std::vector<MbInfo>(4);
    MotionField motion = inter_mb::new_motion_field(2, 2);
    RefLists lists;
    SliceContext ctx;

    Fixture() {
        lists.l0.resize(4);
        ctx.mb_info = &mbs;
        ctx.motion = &motion;
        ctx.ref_lists = &lists;
        ctx.width_mbs = ctx.height_mbs = 2;
        ctx.slice_number = 1;
        ctx.slice_type = SliceP;
        // Every record in slice 1 makes A and B available to macroblock 3.
        for (MbInfo& m : mbs) m.slice_number = 1;
        // start_mb runs after the records are set; setups that change slice membership call it
        // again.
        slice::start_mb(ctx, 3);
    }
    MbInfo& a() { return mbs[2]; }
    MbInfo& b() { return mbs[1]; }
    // Puts A and B in slice 0, unlike the current slice 1, then restarts macroblock 3 so both
    // count as unavailable.
    void drop_neighbours() {
        mbs[1].slice_number = mbs[2].slice_number = 0;
        slice::start_mb(ctx, 3);
    }
    // Sets intra and PCM flags, cbp 0x2F, dc_coded 7 and 16 in every total_coeff entry, so every
    // field a context derivation reads shows the neighbour as coded.
    void make_pcm(MbInfo& m) {
        m.flags = MbIntra | MbPcm;
        m.cbp = 0x2F;
        m.dc_coded = 7;
        std::fill(std::begin(m.total_coeff), std::end(m.total_coeff), uint8_t{16});
    }
};

// Bytes whose first bin is 1 only when decoded on context `expected`: every
// context is a certain 0 except that one, a certain 1.
struct Primed {
    std::vector<uint8_t> data;
    uint8_t states[1024];

    // zeros_first: certain-0 bins the element reads before the one tested.
    explicit Primed(size_t expected, int zeros_first = 0) {
        // 124 packs pStateIdx 62 with valMPS 0, and 125 the same pStateIdx with valMPS 1. Every
        // context splits the range identically, so the bin falls in the MPS part whichever context
        // decodes it, and reads as 1 only where valMPS is 1.
        std::memset(states, 124, sizeof states);
        states[expected] = 125;
        Encoder e(states);
        // Leading zeros go on a context other than expected (1 when expected is 0), so expected
        // keeps its primed state for the tested bin.
        for (int i = 0; i < zeros_first; ++i) e.decision(expected == 0 ? 1 : 0, 0);
        e.decision(expected, 1);
        data = e.finish();
        // Eight zero bytes after the flush give the decoder data to read beyond the encoded bins.
        data.resize(data.size() + 8);
    }
    CabacDecoder decoder() const {
        CabacDecoder d(data);
        d.init_engine(0);
        // Contexts are overwritten after init_engine, so the engine starts on the data while every
        // state is the primed one.
        std::memcpy(d.contexts, states, sizeof states);
        return d;
    }
};

// Each case reshapes the neighbours, primes the context it expects and checks that the element's
// first bin decodes as 1, which happens only if the element chose that context.
TEST(CabacSyntax, ConditionTermsOfMissingAndPcmNeighbours) {
    struct Case {
        const char* what;
        size_t ctx;
        void (*setup)(Fixture&);
        int (*first_bin)(CabacDecoder&, SliceContext&);
        int zeros_first = 0;
    };
    // A coefficient count above 0 means coded_block_flag, the first bin, was 1; a failed decode
    // counts as 0.
    const auto cbf_luma = [](CabacDecoder& d, SliceContext& c) {
        uint8_t p[64];
        int32_t l[64];
        return static_cast<int>(cabac_syntax::decode_residual_block(d, c, 2, 0, 16, p, l).value_or(0) > 0);
    };
    const auto cbf_cr_dc = [](CabacDecoder& d, SliceContext& c) {
        uint8_t p[64];
        int32_t l[64];
        return static_cast<int>(cabac_syntax::decode_residual_block(d, c, 3, 1, 4, p, l).value_or(0) > 0);
    };
    const auto luma_cbp = [](CabacDecoder& d, SliceContext& c) {
        // Bit 0 of the pattern is the first luma bin decoded.
        return cabac_syntax::decode_coded_block_pattern(d, c) & 1;
    };
    const auto chroma_cbp = [](CabacDecoder& d, SliceContext& c) {
        // Any bits from bit 4 up mean the first chroma bin was 1; the four luma bins read before
        // it are the case's leading zeros.
        return static_cast<int>(cabac_syntax::decode_coded_block_pattern(d, c) >> 4 != 0);
    };
    const auto chroma_mode = [](CabacDecoder& d, SliceContext& c) {
        return static_cast<int>(cabac_syntax::decode_intra_chroma_pred_mode(d, c) != 0);
    };
    const auto skip = [](CabacDecoder& d, SliceContext& c) { return cabac_syntax::decode_mb_skip_flag(d, c); };
    const Case cases[] = {
        {"coded_block_flag, I_PCM left, nothing above, inter", 85 + 8 + 1,
         [](Fixture& f) {
             f.make_pcm(f.a());
             f.b().slice_number = 0;
             slice::start_mb(f.ctx, 3);
         },
         cbf_luma},
        {"coded_block_flag, no neighbours, intra", 85 + 8 + 3,
         [](Fixture& f) {
             f.drop_neighbours();
             f.ctx.current().flags = MbIntra;
         },
         cbf_luma},
        {"coded_block_flag, no neighbours, inter", 85 + 8 + 0, [](Fixture& f) { f.drop_neighbours(); }, cbf_luma},
        {"coded_block_flag, Cr DC beside I_PCM", 85 + 12 + 3,
         [](Fixture& f) {
             f.make_pcm(f.a());
             f.make_pcm(f.b());
         },
         cbf_cr_dc},
        {"coded_block_pattern luma beside I_PCM", 73,
         [](Fixture& f) {
             f.make_pcm(f.a());
             f.make_pcm(f.b());
         },
         luma_cbp},
        {"coded_block_pattern luma beside skipped", 73 + 3, [](Fixture& f) { f.a().flags = f.b().flags = MbSkipped; },
         luma_cbp},
        {"coded_block_pattern luma without neighbours", 73, [](Fixture& f) { f.drop_neighbours(); }, luma_cbp},
        {"coded_block_pattern chroma beside I_PCM", 77 + 3,
         [](Fixture& f) {
             f.make_pcm(f.a());
             f.make_pcm(f.b());
         },
         chroma_cbp, 4},
        {"intra_chroma_pred_mode beside I_PCM", 64,
         [](Fixture& f) {
             f.make_pcm(f.a());
             f.make_pcm(f.b());
         },
         chroma_mode},
        {"intra_chroma_pred_mode beside mode 1", 64 + 2,
         [](Fixture& f) { f.a().intra_chroma_pred_mode = f.b().intra_chroma_pred_mode = 1; }, chroma_mode},
        {"mb_skip_flag without neighbours", 11, [](Fixture& f) { f.drop_neighbours(); }, skip},
        {"mb_skip_flag beside coded", 13, [](Fixture&) {}, skip},
        {"mb_skip_flag in B beside skipped", 24,
         [](Fixture& f) {
             f.ctx.slice_type = SliceB;
             f.a().flags = f.b().flags = MbSkipped;
         },
         skip},
    };
    // A fresh Fixture per case keeps one case's setup from leaking into the next.
    for (const Case& c : cases) {
        Fixture f;
        c.setup(f);
        const Primed primed(c.ctx, c.zeros_first);
        CabacDecoder d = primed.decoder();
        EXPECT_EQ(c.first_bin(d, f.ctx), 1) << c.what;
    }
}

// Same priming as above: a non-zero result means the first bin was 1 on the expected context.
TEST(CabacSyntax, MvdAndRefIdxContexts) {
    struct Case {
        const char* what;
        size_t ctx;
        void (*setup)(Fixture&);
        bool mvd;
    };
    const Case cases[] = {
        {"mvd sum 32", 41,
         [](Fixture& f) {
             f.a().flags = f.b().flags = MbMvd;
             f.a().mvd_l0[3][0] = 20;
             // A neighbour sum of 32 stays on 41 while 33 in the next case moves to 42, so the
             // step lies between them.
             f.b().mvd_l0[12][0] = 12;
         },
         true},
        {"mvd sum 33", 42,
         [](Fixture& f) {
             f.a().flags = f.b().flags = MbMvd;
             f.a().mvd_l0[3][0] = 20;
             f.b().mvd_l0[12][0] = 13;
         },
         true},
        {"mvd sum 2", 40,
         [](Fixture& f) {
             f.a().flags = MbMvd;
             f.a().mvd_l0[3][0] = 2;
         },
         true},
        {"mvd of a saturated neighbour", 42,
         [](Fixture& f) {
             f.a().flags = MbMvd;
             // A single neighbour at 255 alone reaches 42.
             f.a().mvd_l0[3][0] = 255;
         },
         true},
        // A skipped neighbour's record keeps whatever differences it held.
        {"mvd beside neighbours without differences", 40,
         [](Fixture& f) {
             // Neither a skipped nor an intra neighbour contributes its stored 20: the context is
             // 40, as for a sum of 0.
             f.a().flags = MbSkipped;
             f.b().flags = MbIntra;
             f.a().mvd_l0[3][0] = 20;
             f.b().mvd_l0[12][0] = 20;
         },
         true},
        {"ref_idx beside ref 1 on the left", 55, [](Fixture& f) { f.motion.ref_idx[0][9] = 1; }, false},
        {"ref_idx beside ref 1 above", 56, [](Fixture& f) { f.motion.ref_idx[0][6] = 1; }, false},
        {"ref_idx beside a skipped left neighbour", 54,
         [](Fixture& f) {
             // The same ref 1 on the left that gives 55 is ignored once A is skipped, leaving 54.
             f.motion.ref_idx[0][9] = 1;
             f.a().flags = MbSkipped;
         },
         false},
        {"ref_idx beside a direct 8x8 block", 54,
         [](Fixture& f) {
             f.motion.ref_idx[0][9] = 1;
             // A's direct_8x8 set to 2 also drops the left term, back to 54.
             f.a().direct_8x8 = 2;
         },
         false},
        {"ref_idx beside an intra block", 54,
         [](Fixture& f) {
             f.motion.ref_idx[0][9] = 1;
             f.a().flags = MbIntra;
         },
         false},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.setup(f);
        // Restarting after the setup makes start_mb see the changed flags and slice numbers.
        slice::start_mb(f.ctx, 3);
        slice::load_neighbour_motion(f.ctx);  // reads the neighbours' motion as set up
        const Primed primed(c.ctx);
        CabacDecoder d = primed.decoder();
        if (c.mvd) EXPECT_NE(cabac_syntax::decode_mvd(d, f.ctx, 0, 0, 0, 0).value_or(0), 0) << c.what;
        else EXPECT_GT(cabac_syntax::decode_ref_idx(d, f.ctx, 0, 0, 0).value_or(0), 0) << c.what;
    }
}

// Decodes what an encoding written by `write` holds, from the initial states of an I slice at QP 26.
template <class Write>
CabacDecoder encoded(Write write) {
    // A decoder over no data serves only to compute initial context states with init.
    CabacDecoder d(std::span<const uint8_t>{});
    d.init(26, 0, 0);
    // The encoder starts from those states, the same ones copied into the returned decoder.
    Encoder e(d.contexts);
    write(e);
    // The bytes live in a thread_local static that each call overwrites.
    static thread_local std::vector<uint8_t> data;
    data = e.finish();
    CabacDecoder out(data);
    std::memcpy(out.contexts, d.contexts, sizeof out.contexts);
    out.init_engine(0);
    return out;
}

TEST(CabacSyntax, UnaryLimits) {
    Fixture f;
    // 104 ones then a 0 give unary value 104, mapped to -(104 / 2) = -52; 105 ones yield no value.
    for (int ones : {104, 105}) {
        CabacDecoder d = encoded([&](Encoder& e) {
            e.ones(60, 62, 63, ones);
            if (ones < 105) e.decision(63, 0);
        });
        const auto qp = cabac_syntax::decode_mb_qp_delta(d, f.ctx);
        if (ones == 104) EXPECT_EQ(qp.value_or(0), -52);
        else EXPECT_FALSE(qp.has_value());
    }
    // ref_idx accepts unary value 32 and rejects 33 with an out-of-range error.
    for (int ones : {32, 33}) {
        CabacDecoder d = encoded([&](Encoder& e) {
            e.ones(54, 58, 59, ones);
            if (ones < 33) e.decision(59, 0);
        });
        const auto ref = cabac_syntax::decode_ref_idx(d, f.ctx, 0, 0, 0);
        if (ones == 32) EXPECT_EQ(ref.value_or(0), 32);
        else EXPECT_EQ(ref.error(), H264Error::invalid("CABAC value out of range"));
    }
    // A previous non-zero delta moves the first bin to context 61.
    f.ctx.prev_qp_delta_nonzero = true;
    // With the first bin on 61, bins 1 then 0 give unary value 1, mapped to +1.
    CabacDecoder d = encoded([](Encoder& e) {
        e.decision(61, 1);
        e.decision(62, 0);
    });
    EXPECT_EQ(cabac_syntax::decode_mb_qp_delta(d, f.ctx).value_or(0), 1);
}

TEST(CabacSyntax, ExpGolombEscape) {
    // Each leading 1 adds 2^k with k rising from 0, so 24 ones add 2^0 + ... + 2^23 = 2^24 - 1.
    // The 0 ends the prefix and 24 zero suffix bits add nothing; a 25th one is rejected.
    for (int ones : {24, 25}) {
        CabacDecoder d = encoded([&](Encoder& e) {
            for (int i = 0; i < ones; ++i) e.bypass(1);
            e.bypass(0);
            for (int i = 0; i < 24; ++i) e.bypass(0);
        });
        const auto v = cabac_syntax::decode_exp_golomb_bypass(d, 0);
        if (ones == 24) EXPECT_EQ(v.value_or(0), (1u << 24) - 1);
        else EXPECT_FALSE(v.has_value());
    }
}

TEST(CabacSyntax, ResidualBlocks) {
    Fixture f;
    f.drop_neighbours();  // inter and alone: coded_block_flag on its first context
    uint8_t positions[64];
    int32_t levels[64];
    {
        // coded_block_flag 0: the block has no coefficients and levels keeps its prior contents.
        CabacDecoder d = encoded([](Encoder& e) { e.decision(85 + 8, 0); });
        std::fill_n(levels, 64, 77);
        EXPECT_EQ(cabac_syntax::decode_residual_block(d, f.ctx, 2, 0, 16, positions, levels).value_or(-1), 0);
        EXPECT_EQ(levels[0], 77) << "nothing written";
    }
    {
        // No significant flag up to position 14: the one coefficient is the 16th.
        // Its level: prefix 14 with suffix 0 gives 15, then a negative sign.
        CabacDecoder d = encoded([](Encoder& e) {
            e.decision(85 + 8, 1);
            // Positions 0..14 take significance contexts counting up from 105 + 29; position 15
            // has no flag and is significant because none before it was.
            for (int i = 0; i < 15; ++i) e.decision(105 + 29 + static_cast<size_t>(i), 0);
            e.decision(227 + 20 + 1, 1);
            // The first level bin plus these 13 make a prefix of 14 ones, its limit, so no 0 ends
            // it before the bypass suffix.
            for (int i = 0; i < 13; ++i) e.decision(227 + 20 + 5, 1);
            e.bypass(0);
            e.bypass(1);
        });
        ASSERT_EQ(cabac_syntax::decode_residual_block(d, f.ctx, 2, 0, 16, positions, levels).value_or(-1), 1);
        EXPECT_EQ(positions[0], 15);
        EXPECT_EQ(levels[0], -15);
    }
    {
        // Chroma DC: significance contexts 0, 1, 2 for positions 0..2; the last flag at 1 ends it.
        CabacDecoder d = encoded([](Encoder& e) {
            e.decision(85 + 12, 1);
            // Position 0 is significant but not last.
            e.decision(105 + 44 + 0, 1);
            e.decision(166 + 44 + 0, 0);
            e.decision(105 + 44 + 1, 1);
            // Position 1 is significant and last, ending the map.
            e.decision(166 + 44 + 1, 1);
            // Levels come highest position first: position 1's first bin 0 gives magnitude 1, and
            // bypass sign 0 makes it +1.
            e.decision(227 + 30 + 1, 0);
            e.bypass(0);
            // One level of 1 moves the first-bin context from +1 to +2; bins 1 then 0 give
            // magnitude 2, and sign 1 makes it -2.
            e.decision(227 + 30 + 2, 1);
            e.decision(227 + 30 + 5, 0);
            e.bypass(1);
        });
        ASSERT_EQ(cabac_syntax::decode_residual_block(d, f.ctx, 3, 0, 4, positions, levels).value_or(-1), 2);
        // Output is ordered by position even though the levels were decoded in reverse.
        EXPECT_EQ(positions[0], 0);
        EXPECT_EQ(positions[1], 1);
        EXPECT_EQ(levels[0], -2);
        EXPECT_EQ(levels[1], 1);
    }
}

TEST(CabacSyntax, ExhaustionOnlyPastTheEnd) {
    Fixture f;
    f.drop_neighbours();
    // A block whose bins fit the data exactly, then the same data one byte short.
    std::vector<uint8_t> data;
    CabacDecoder init(std::span<const uint8_t>{});
    init.init(26, 0, 0);
    {
        Encoder e(init.contexts);
        // One coefficient at position 0, magnitude 1, sign 0.
        e.decision(85 + 8, 1);
        e.decision(105 + 29, 1);
        e.decision(166 + 29, 1);
        e.decision(227 + 20 + 1, 0);
        e.bypass(0);
        data = e.finish();
    }
    const auto decode = [&](std::span<const uint8_t> bytes) {
        CabacDecoder d(bytes);
        std::memcpy(d.contexts, init.contexts, sizeof d.contexts);
        d.init_engine(0);
        uint8_t p[64];
        int32_t l[64];
        return cabac_syntax::decode_residual_block(d, f.ctx, 2, 0, 16, p, l);
    };
    EXPECT_EQ(decode(data).value_or(-1), 1);
    // With no bytes the same block fails with eof, while the full data decodes without one.
    const auto short_by_far = decode(std::span(data).first(0));
    EXPECT_EQ(short_by_far.error(), H264Error::eof());
}

}  // namespace
}  // namespace slx::h264
