/*
 * Derives reference picture state for HEVC. derive_rps turns a slice header's RPS into POC lists.
 * mark_references matches those POCs to buffer entries, claiming each entry at most once and
 * remarking the buffer, and returns a reference table plus the current sets as table positions.
 * build_ref_lists turns the sets into RefPicList0 and RefPicList1; rematch_references finds the
 * table again by POC after entries were removed; resolve_refs maps table rows to pictures.
 * picture_order_count derives a POC from its lsb and the previous split that poc_split produced.
 */
#include "hevc/dpb.hpp"

#include <algorithm>

namespace slx::hevc::hevc_dpb {
namespace {

int64_t non_negative_mod(int64_t value, int64_t modulus) {
    // The modulus must be positive. The result lies in 0..modulus-1, so -1 mod 16 gives 15.
    const int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// POCs out of the signed 32-bit range name no picture; they are left out.
void push_poc(std::vector<int32_t>& list, int64_t poc) {
    if (poc >= INT32_MIN && poc <= INT32_MAX) list.push_back(static_cast<int32_t>(poc));
}

}  // namespace

RefPicSetPocs derive_rps(const HevcSliceHeader& header, int32_t poc, uint32_t max_pic_order_cnt_lsb) {
    RefPicSetPocs out;
    // An IDR picture keeps no references, so all lists stay empty.
    if (is_idr(header.nal_unit_type)) return out;
    const StRefPicSet& rps = header.short_term_rps;
    for (size_t i = 0; i < rps.delta_poc_s0.size(); ++i)
        push_poc(rps.used_by_curr_pic_s0[i] ? out.st_curr_before : out.st_foll, int64_t{poc} + rps.delta_poc_s0[i]);
    for (size_t i = 0; i < rps.delta_poc_s1.size(); ++i)
        push_poc(rps.used_by_curr_pic_s1[i] ? out.st_curr_after : out.st_foll, int64_t{poc} + rps.delta_poc_s1[i]);
    const int64_t max = max_pic_order_cnt_lsb;
    for (const HevcLongTermEntry& entry : header.long_term) {
        int64_t value = entry.poc_lsb;
        // With msb present, the value becomes a full POC: lsb plus the current POC's msb, minus
        // cycle·max. POC 8, max 16, lsb 4 and cycle 1 give 4 + 0 - 16 = -12. Without msb, only the
        // lsb is kept and later matched by remainder.
        if (entry.msb_present) value += poc - non_negative_mod(poc, max) - int64_t{entry.delta_poc_msb_cycle} * max;
        if (value < INT32_MIN || value > INT32_MAX) continue;
        (entry.used_by_curr ? out.lt_curr : out.lt_foll).push_back({static_cast<int32_t>(value), entry.msb_present});
    }
    return out;
}

RefPicLists build_ref_lists(const HevcSliceHeader& header, const CurrentRefs& current) {
    RefPicLists lists;
    const size_t total = current.st_curr_before.size() + current.st_curr_after.size() + current.lt_curr.size();
    if (header.slice_type == SliceType::I || total == 0) return lists;
    auto build = [&](const std::vector<uint32_t>& first, const std::vector<uint32_t>& second, unsigned active,
                     const std::optional<std::vector<uint32_t>>& entries) {
        std::vector<uint32_t> temp;
        // temp cycles through the before set, the after set and the long-term set until it holds
        // max(active, total) entries. Sets {0,1}, {2}, {} with active 5 give 0,1,2,0,1.
        const size_t length = std::max<size_t>(active, total);
        while (temp.size() < length) {
            for (const auto* set : {&first, &second, &current.lt_curr})
                for (uint32_t position : *set)
                    if (temp.size() < length) temp.push_back(position);
        }
        std::vector<uint32_t> list(active);
        for (unsigned i = 0; i < active; ++i) {
            // With modification entries, entry i picks temp[entries[i]], and entries past the end
            // count as 0. Without them, entry i picks temp[i]. The index is taken modulo temp's
            // size, so entry 5 of three picks position 2.
            const size_t index = entries ? (i < entries->size() ? (*entries)[i] : 0) : i;
            list[i] = temp[index % temp.size()];
        }
        return list;
    };
    lists.l0 = build(current.st_curr_before, current.st_curr_after, header.num_ref_idx_l0_active, header.list_entry_l0);
    // L1 swaps the two short-term sets, so pictures after the current one come first.
    if (header.slice_type == SliceType::B)
        lists.l1 =
            build(current.st_curr_after, current.st_curr_before, header.num_ref_idx_l1_active, header.list_entry_l1);
    return lists;
}

std::vector<uint32_t> present_refs(const std::vector<uint32_t>& positions,
                                   const std::vector<std::optional<uint32_t>>& table) {
    std::vector<uint32_t> out;
    // Each position must index the table. Unmapped positions are dropped and the order is kept.
    for (uint32_t position : positions)
        if (table[position]) out.push_back(*table[position]);
    return out;
}

std::vector<HevcRefPicture> resolve_refs(const std::vector<RefTableEntry>& refs, const std::vector<DpbEntry>& dpb) {
    std::vector<HevcRefPicture> out;
    out.reserve(refs.size());
    // Each dpb_index must be valid for dpb; the picture is held by shared ownership.
    for (const RefTableEntry& ref : refs) out.push_back({dpb[ref.dpb_index].picture, ref.poc, ref.long_term});
    return out;
}

PocSplit poc_split(int32_t poc, uint32_t max_pic_order_cnt_lsb) {
    const int64_t lsb = non_negative_mod(poc, max_pic_order_cnt_lsb);
    // POC -1 with max 16 gives lsb 15 and msb -16.
    return {static_cast<int32_t>(lsb), static_cast<int32_t>(poc - lsb)};
}

PictureRefs mark_references(std::span<MarkingEntry> dpb, const RefPicSetPocs& rps, uint32_t max_pic_order_cnt_lsb) {
    // claimed makes each buffer entry serve at most one RPS entry.
    std::vector<bool> claimed(dpb.size(), false);
    std::vector<RefTableEntry> long_table;
    std::vector<bool> long_current;
    const int64_t max = max_pic_order_cnt_lsb;
    const auto find_long_term = [&](const LongTermPoc& lt, bool current) {
        for (size_t i = 0; i < dpb.size(); ++i) {
            const MarkingEntry& e = dpb[i];
            // Any usable marked entry can be claimed as long-term, even one marked short-term.
            if (e.marking == RefMark::None || claimed[i] || !e.usable) continue;
            const bool found =
                lt.full ? e.poc == lt.value : non_negative_mod(e.poc, max) == non_negative_mod(lt.value, max);
            if (!found) continue;
            claimed[i] = true;
            long_table.push_back({i, e.poc, true});
            long_current.push_back(current);
            return;
        }
    };
    // Long-term entries are matched first. A short-term entry with the same POC then finds its
    // picture already claimed.
    for (const LongTermPoc& lt : rps.lt_curr) find_long_term(lt, true);
    for (const LongTermPoc& lt : rps.lt_foll) find_long_term(lt, false);

    PictureRefs refs;
    // Only the first short-term entry of the POC is looked at.
    const auto find_short_term = [&](int32_t poc, std::vector<uint32_t>* set) {
        for (size_t i = 0; i < dpb.size(); ++i) {
            // The search stops at the first short-term entry with the POC. If that entry is
            // claimed or unusable, the reference is missing, even when a later entry has the same
            // POC.
            if (dpb[i].marking != RefMark::ShortTerm || dpb[i].poc != poc) continue;
            if (!claimed[i] && dpb[i].usable) {
                claimed[i] = true;
                // st_foll passes null. Its pictures enter the table and stay references but join
                // no current set.
                if (set) set->push_back(static_cast<uint32_t>(refs.table.size()));
                refs.table.push_back({i, poc, false});
            }
            return;
        }
    };
    for (int32_t poc : rps.st_curr_before) find_short_term(poc, &refs.current.st_curr_before);
    for (int32_t poc : rps.st_curr_after) find_short_term(poc, &refs.current.st_curr_after);
    for (int32_t poc : rps.st_foll) find_short_term(poc, nullptr);
    // Long-term rows come after every short-term row, and each gets its position as it is
    // appended.
    for (size_t k = 0; k < long_table.size(); ++k) {
        if (long_current[k]) refs.current.lt_curr.push_back(static_cast<uint32_t>(refs.table.size()));
        refs.table.push_back(long_table[k]);
    }

    // Marks change only after all matching, so matching sees the old marks. Unclaimed entries stop
    // being references, and long-term matches become long-term.
    for (size_t i = 0; i < dpb.size(); ++i)
        if (!claimed[i]) dpb[i].marking = RefMark::None;
    for (const RefTableEntry& entry : long_table) dpb[entry.dpb_index].marking = RefMark::LongTerm;
    return refs;
}

PictureRefs rematch_references(const PictureRefs& refs, std::span<const MarkingEntry> dpb) {
    PictureRefs out;
    std::vector<std::optional<uint32_t>> moved(refs.table.size());
    for (size_t k = 0; k < refs.table.size(); ++k)
        for (size_t i = 0; i < dpb.size(); ++i) {
            // Takes the first still-marked entry with the POC, whatever its long_term flag. moved
            // maps each old table position to its new one.
            if (dpb[i].marking == RefMark::None || dpb[i].poc != refs.table[k].poc) continue;
            moved[k] = static_cast<uint32_t>(out.table.size());
            out.table.push_back({i, refs.table[k].poc, refs.table[k].long_term});
            break;
        }
    out.current.st_curr_before = present_refs(refs.current.st_curr_before, moved);
    out.current.st_curr_after = present_refs(refs.current.st_curr_after, moved);
    out.current.lt_curr = present_refs(refs.current.lt_curr, moved);
    return out;
}

MediaResult<int32_t> picture_order_count(uint32_t lsb, uint32_t max_pic_order_cnt_lsb, PocSplit prev,
                                         bool irap_no_rasl) {
    const int64_t m = max_pic_order_cnt_lsb;
    const int64_t value = lsb;
    int64_t msb = 0;
    // An IRAP with NoRaslOutputFlag keeps msb 0.
    if (!irap_no_rasl) {
        // With max 16, lsb 2 after 14 drops by 12, which is at least 8, so msb rises by 16 and the
        // POC is 18. An upward jump must be more than half, so lsb 14 after 6 keeps the msb.
        if (value < prev.lsb && prev.lsb - value >= m / 2) msb = int64_t{prev.msb} + m;
        else if (value > prev.lsb && value - prev.lsb > m / 2) msb = int64_t{prev.msb} - m;
        else msb = prev.msb;
    }
    const int64_t poc = msb + value;
    // The POC must fit in 32 bits.
    if (poc < INT32_MIN || poc > INT32_MAX) return fail_invalid("picture order count out of range");
    return static_cast<int32_t>(poc);
}

}  // namespace slx::hevc::hevc_dpb
