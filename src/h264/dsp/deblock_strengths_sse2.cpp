// The boundary strengths of an inter macroblock on 128-bit vectors: four
// blocks of an edge per vector, one 32-bit lane each, every edge of a
// direction packed into one vector of 16 bS bytes.

#include "h264/dsp/kernels_impl.hpp"

#ifdef __SSE2__
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "h264/records.hpp"

namespace slx::h264::dsp {

namespace {

// Four blocks: each list's picture id (-1 when unused) and vector (0 when unused).
struct Blocks {
    __m128i ref[2];
    __m128i mv[2];
};

inline __m128i ones() { return _mm_set1_epi32(-1); }

// |a - b| of each 16-bit component, saturated.
inline __m128i distance(__m128i a, __m128i b) { return _mm_max_epi16(_mm_subs_epi16(a, b), _mm_subs_epi16(b, a)); }

// All ones on the lanes whose two distances are below 4 in both components.
inline __m128i near(__m128i distances) {
    return _mm_cmpeq_epi32(_mm_and_si128(distances, _mm_set1_epi16(~3)), _mm_setzero_si128());
}

// All ones on the lanes where neither the lists in order nor the lists
// crossed pair up the same pictures with near vectors: bS 1. Unused lists
// pair up with each other only, which keeps the rule's count of lists.
// Without list 1 on either side the crossed pairing holds only where the
// one in order does, and list 1 pairs up everywhere.
template <bool both_lists>
inline __m128i motion_differs(const Blocks& p, const Blocks& q) {
    if (!both_lists) {
        const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(p.ref[0], q.ref[0]), near(distance(p.mv[0], q.mv[0])));
        return _mm_xor_si128(same, ones());
    }
    const __m128i straight =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(p.ref[0], q.ref[0]), _mm_cmpeq_epi32(p.ref[1], q.ref[1])),
                      near(_mm_or_si128(distance(p.mv[0], q.mv[0]), distance(p.mv[1], q.mv[1]))));
    const __m128i crossed =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(p.ref[0], q.ref[1]), _mm_cmpeq_epi32(p.ref[1], q.ref[0])),
                      near(_mm_or_si128(distance(p.mv[0], q.mv[1]), distance(p.mv[1], q.mv[0]))));
    return _mm_xor_si128(_mm_or_si128(straight, crossed), ones());
}

// The picture id of 8x8 block i, no_picture (all ones) for an unused list.
inline int32_t ref_of(const int8_t* idx, const int32_t* id, ptrdiff_t i) { return id[i] | (int32_t{idx[i]} >> 31); }
inline __m128i pairs(int32_t first, int32_t second) { return _mm_set_epi32(second, second, first, first); }
inline __m128i used_only(__m128i mv, __m128i ref) { return _mm_and_si128(mv, _mm_cmpgt_epi32(ref, ones())); }
inline __m128i load_mv(const MotionField::Mv* mv) {
    int32_t v;
    std::memcpy(&v, mv, 4);
    return _mm_cvtsi32_si128(v);
}
inline __m128i load_row(const MotionField::Mv* mv) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mv)); }

// 0xFF in byte i where bit i is set.
inline __m128i bit_bytes(unsigned bits) {
    const __m128i v = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(bits & 0xFF)),
                                         _mm_set1_epi8(static_cast<char>((bits >> 8) & 0xFF)));
    const __m128i select = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
}

// Bit x + 4y to bit y + 4x.
inline unsigned transpose_bits(unsigned b) {
    unsigned t = (b ^ (b >> 3)) & 0x0A0A;
    b ^= t ^ (t << 3);
    t = (b ^ (b >> 6)) & 0x00CC;
    b ^= t ^ (t << 6);
    return b;
}

// The four edges' lane masks and coded-block bits to bS bytes; bit e of the
// result when edge e has a non-zero bS.
inline unsigned finish(const __m128i (&differs)[4], unsigned coded, std::array<uint8_t, 16>& out) {
    const __m128i motion =
        _mm_packs_epi16(_mm_packs_epi32(differs[0], differs[1]), _mm_packs_epi32(differs[2], differs[3]));
    const __m128i bs =
        _mm_max_epu8(_mm_and_si128(motion, _mm_set1_epi8(1)), _mm_and_si128(bit_bytes(coded), _mm_set1_epi8(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), bs);
    unsigned set = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bs, _mm_setzero_si128())));
    set |= set >> 1;
    set |= set >> 2;
    return (set & 1) | ((set >> 3) & 2) | ((set >> 6) & 4) | ((set >> 9) & 8);
}

}  // namespace

uint8_t inter_strengths_sse2(const StrengthInputs& in, EdgeStrengths& out) {
    const MotionField& f = *in.motion;
    const ptrdiff_t mv_stride = static_cast<ptrdiff_t>(4 * f.width_mbs);
    const ptrdiff_t ref_stride = static_cast<ptrdiff_t>(2 * f.width_mbs);
    const size_t mv_first = 4 * in.mb_x + 4 * in.mb_y * static_cast<size_t>(mv_stride);
    const size_t ref_first = 2 * in.mb_x + 2 * in.mb_y * static_cast<size_t>(ref_stride);
    // Rows and columns of the macroblock's blocks (with uniform motion only
    // the first, which stands for all), the top neighbour's last row and the
    // left neighbour's last column.
    Blocks rows[4], columns[4], top, left;
    int32_t highest_list1 = no_picture;  // the largest list 1 picture id read: no_picture when unused
    for (size_t l = 0; l < 2; ++l) {
        const int8_t* idx = f.ref_idx[l].data() + ref_first;
        const int32_t* id = f.ref_id[l].data() + ref_first;
        const MotionField::Mv* mv = f.mv[l].data() + mv_first;
        int32_t highest = no_picture;
        const auto ref = [&](ptrdiff_t i) {
            const int32_t r = ref_of(idx, id, i);
            highest = std::max(highest, r);
            return r;
        };
        if (in.uniform) {
            const __m128i refs = _mm_set1_epi32(ref(0));
            rows[0].ref[l] = columns[0].ref[l] = refs;
            rows[0].mv[l] = columns[0].mv[l] = used_only(_mm_shuffle_epi32(load_mv(mv), 0), refs);
        } else {
            const int32_t r00 = ref(0), r10 = ref(1), r01 = ref(ref_stride), r11 = ref(ref_stride + 1);
            const __m128i row_refs[2] = {pairs(r00, r10), pairs(r01, r11)};
            const __m128i column_refs[2] = {pairs(r00, r01), pairs(r10, r11)};
            __m128i r[4];
            for (size_t y = 0; y < 4; ++y) {
                rows[y].ref[l] = row_refs[y / 2];
                r[y] = rows[y].mv[l] = used_only(load_row(mv + static_cast<ptrdiff_t>(y) * mv_stride), row_refs[y / 2]);
            }
            const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
            const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
            const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
                                  _mm_unpackhi_epi64(t2, t3)};
            for (size_t x = 0; x < 4; ++x) {
                columns[x].ref[l] = column_refs[x / 2];
                columns[x].mv[l] = c[x];
            }
        }
        if (in.top) {
            top.ref[l] = pairs(ref(-ref_stride), ref(1 - ref_stride));
            top.mv[l] = used_only(load_row(mv - mv_stride), top.ref[l]);
        }
        if (in.left) {
            left.ref[l] = pairs(ref(-1), ref(ref_stride - 1));
            const __m128i m01 = _mm_unpacklo_epi32(load_mv(mv - 1), load_mv(mv + mv_stride - 1));
            const __m128i m23 = _mm_unpacklo_epi32(load_mv(mv + 2 * mv_stride - 1), load_mv(mv + 3 * mv_stride - 1));
            left.mv[l] = used_only(_mm_unpacklo_epi64(m01, m23), left.ref[l]);
        }
        if (l == 1) highest_list1 = highest;
    }
    const bool list1_used = highest_list1 != no_picture;

    __m128i vertical[4], horizontal[4];
    for (size_t e = 0; e < 4; ++e) vertical[e] = horizontal[e] = _mm_setzero_si128();
    const auto compare = [&]<bool both_lists>() {
        if (in.left) vertical[0] = motion_differs<both_lists>(left, columns[0]);
        if (in.top) horizontal[0] = motion_differs<both_lists>(top, rows[0]);
        if (in.uniform) return;
        for (size_t e = in.transform_8x8 ? 2 : 1; e < 4; e += in.transform_8x8 ? 2 : 1) {
            vertical[e] = motion_differs<both_lists>(columns[e - 1], columns[e]);
            horizontal[e] = motion_differs<both_lists>(rows[e - 1], rows[e]);
        }
    };
    if (list1_used) compare.template operator()<true>();
    else compare.template operator()<false>();

    // Coded blocks on either side: bit segment + 4 · edge.
    const unsigned edges = (in.transform_8x8 ? 0x0F0Fu : 0xFFFFu) & ~0xFu;
    const unsigned nonzero_t = transpose_bits(in.nonzero);
    const unsigned coded_v = ((nonzero_t | (nonzero_t << 4)) & edges) |
                             (in.left ? (nonzero_t | (transpose_bits(in.left_nonzero) >> 12)) & 0xF : 0);
    const unsigned coded_h =
        ((in.nonzero | (in.nonzero << 4)) & edges) | (in.top ? (in.nonzero | (in.top_nonzero >> 12)) & 0xF : 0);
    const unsigned v = finish(vertical, coded_v, out.vertical);
    const unsigned h = finish(horizontal, coded_h, out.horizontal);
    return static_cast<uint8_t>(v | (h << 4));
}

}  // namespace slx::h264::dsp

#endif
