#include "hevc/params/sps.hpp"

namespace slx::hevc::hevc_ps {
namespace {

constexpr size_t max_pictures = 16;

// Reads the explicit form: two counts, then for each picture a step minus one and a used flag.
// Steps are summed outward from zero, so S0 comes out strictly decreasing and S1 strictly
// increasing.
MediaResult<StRefPicSet> parse_explicit(HevcBitReader& reader) {
    HEVC_TRY(num_negative, hevc_bits::read_ue(reader));
    HEVC_TRY(num_positive, hevc_bits::read_ue(reader));
    // Each count is checked on its own before the sum, so two huge ue values cannot wrap the
    // 32-bit sum to a small number and pass.
    if (num_negative > max_pictures || num_positive > max_pictures || num_negative + num_positive > max_pictures)
        return fail_invalid("too many pictures in a short-term RPS");
    StRefPicSet set;
    // Summed in 64 bits: sixteen steps near the ue maximum would overflow int32 before the range
    // check could catch it.
    int64_t poc = 0;
    for (uint32_t i = 0; i < num_negative; ++i) {
        HEVC_TRY(delta_minus1, hevc_bits::read_ue(reader));
        HEVC_TRY(used, hevc_bits::read_flag(reader));
        poc -= int64_t{delta_minus1} + 1;
        // Refusing anything below INT32_MIN keeps the narrowing cast on the next line exact.
        if (poc < INT32_MIN) return fail_invalid("short-term RPS reference");
        set.delta_poc_s0.push_back(static_cast<int32_t>(poc));
        set.used_by_curr_pic_s0.push_back(used);
    }
    // S1 steps count up from the current picture again, not from the last S0 delta.
    poc = 0;
    for (uint32_t i = 0; i < num_positive; ++i) {
        HEVC_TRY(delta_minus1, hevc_bits::read_ue(reader));
        HEVC_TRY(used, hevc_bits::read_flag(reader));
        poc += int64_t{delta_minus1} + 1;
        if (poc > INT32_MAX) return fail_invalid("short-term RPS reference");
        set.delta_poc_s1.push_back(static_cast<int32_t>(poc));
        set.used_by_curr_pic_s1.push_back(used);
    }
    return set;
}

}  // namespace

// Index 0 is always explicit. A set at index num_sets is the one coded in a slice header, and only
// that one may name its reference with delta_idx.
MediaResult<StRefPicSet> parse_st_ref_pic_set(HevcBitReader& reader, size_t st_rps_idx, size_t num_sets,
                                              std::span<const StRefPicSet> sets) {
    bool predicted = false;
    if (st_rps_idx != 0) {
        HEVC_TRY(flag, hevc_bits::read_flag(reader));
        predicted = flag;
    }
    if (!predicted) return parse_explicit(reader);

    uint32_t delta_idx_minus1 = 0;
    // Sets inside the SPS always predict from the set just before them (delta_idx_minus1 stays 0).
    // For example, a slice's set with index 3 and a coded value of 1 uses set 1.
    if (st_rps_idx == num_sets) {
        HEVC_TRY(value, hevc_bits::read_ue(reader));
        delta_idx_minus1 = value;
    }
    const int64_t ref_idx = static_cast<int64_t>(st_rps_idx) - (int64_t{delta_idx_minus1} + 1);
    if (ref_idx < 0) return fail_invalid("short-term RPS predicts from a set that does not exist");
    // Only the sets already parsed can be referenced; a caller passing fewer than st_rps_idx sets
    // gets this error rather than an out-of-range read.
    if (static_cast<size_t>(ref_idx) >= sets.size()) return fail_invalid("short-term RPS reference");
    const StRefPicSet& ref = sets[static_cast<size_t>(ref_idx)];

    HEVC_TRY(sign, hevc_bits::read_flag(reader));
    HEVC_TRY(abs_minus1, hevc_bits::read_ue(reader));
    // A sign flag of 1 makes the step negative: abs_minus1 = 0 gives deltaRps -1.
    const int64_t delta_rps = (sign ? -1 : 1) * (int64_t{abs_minus1} + 1);

    const size_t count = ref.num_delta_pocs();
    // There is one flag pair per reference delta, in S0-then-S1 order, plus one pair for deltaRps
    // at index count. use_delta defaults to true and is read only when used_by_curr is false.
    std::vector<bool> used_by_curr(count + 1);
    std::vector<bool> use_delta(count + 1, true);
    for (size_t j = 0; j <= count; ++j) {
        HEVC_TRY(used, hevc_bits::read_flag(reader));
        used_by_curr[j] = used;
        if (!used) {
            HEVC_TRY(use, hevc_bits::read_flag(reader));
            use_delta[j] = use;
        }
    }

    // Derivation of H.265 7.4.8: candidate deltas are the reference set's
    // deltas shifted by deltaRps, and deltaRps itself (index count).
    const size_t n0 = ref.delta_poc_s0.size();
    const size_t n1 = ref.delta_poc_s1.size();
    std::vector<int64_t> s0, s1;
    std::vector<bool> u0, u1;
    // Drops a candidate whose use_delta flag is cleared or whose sign does not match the list
    // being built; the used flag at the same index goes with each kept value.
    auto keep = [&](int64_t value, size_t j, bool negative) {
        if (!use_delta[j]) return;
        if (negative ? value < 0 : value > 0) {
            (negative ? s0 : s1).push_back(value);
            (negative ? u0 : u1).push_back(used_by_curr[j]);
        }
    };
    // S0 is built nearest first: the S1 deltas walked backwards, then deltaRps, then S0 forwards.
    // Because the reference lists are sorted, the new negatives come out decreasing. The next
    // three lines mirror this for S1.
    for (size_t i = n1; i-- > 0;) keep(ref.delta_poc_s1[i] + delta_rps, n0 + i, true);
    keep(delta_rps, count, true);
    for (size_t i = 0; i < n0; ++i) keep(ref.delta_poc_s0[i] + delta_rps, i, true);
    for (size_t i = n0; i-- > 0;) keep(ref.delta_poc_s0[i] + delta_rps, i, false);
    keep(delta_rps, count, false);
    for (size_t i = 0; i < n1; ++i) keep(ref.delta_poc_s1[i] + delta_rps, n0 + i, false);

    // The cap is applied after filtering, because a predicted set can hold up to one more
    // candidate than its reference.
    if (s0.size() + s1.size() > max_pictures) return fail_invalid("too many pictures in a short-term RPS");
    StRefPicSet set;
    for (size_t i = 0; i < s0.size(); ++i) {
        // A reference delta near INT32_MIN shifted by a large negative deltaRps can fall below it;
        // the int64 arithmetic lets this be caught before narrowing.
        if (s0[i] < INT32_MIN) return fail_invalid("short-term RPS reference");
        set.delta_poc_s0.push_back(static_cast<int32_t>(s0[i]));
        set.used_by_curr_pic_s0.push_back(u0[i]);
    }
    for (size_t i = 0; i < s1.size(); ++i) {
        if (s1[i] > INT32_MAX) return fail_invalid("short-term RPS reference");
        set.delta_poc_s1.push_back(static_cast<int32_t>(s1[i]));
        set.used_by_curr_pic_s1.push_back(u1[i]);
    }
    return set;
}

StRefPicSet clone_st_rps(const StRefPicSet& set) { return set; }

}  // namespace slx::hevc::hevc_ps
