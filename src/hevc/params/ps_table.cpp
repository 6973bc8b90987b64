/*
 * Fills ParameterSetTable from SPS and PPS NAL units and answers lookups by PPS id. A lookup
 * succeeds only when the PPS and the SPS it names are both stored, and it returns them as
 * clone_pps and clone_sps results.
 */
#include "hevc/params/ps_table.hpp"

#include <vector>

#include "hevc/bits.hpp"
#include "hevc/stream.hpp"

namespace slx::hevc {

namespace {

constexpr uint8_t sps_nal = 33;
constexpr uint8_t pps_nal = 34;

}  // namespace

MediaResult<void> ParameterSetTable::store(std::span<const uint8_t> nal) {
    if (hevc_stream::skipped_unit(nal)) return {};
    // The unit type is the first header byte shifted right by one. The two-byte header is dropped
    // before emulation prevention bytes are removed.
    const uint8_t type = nal[0] >> 1;
    if (type != sps_nal && type != pps_nal) return {};
    std::vector<uint8_t> rbsp;
    std::vector<size_t> removed;
    hevc_bits::unescape(nal.subspan(2), rbsp, removed);
    if (type == sps_nal) {
        HEVC_TRY(sps, hevc_ps::parse_sps(rbsp));
        const uint8_t id = sps.sps_seq_parameter_set_id;
        sps_[id] = std::move(sps);
    } else {
        HEVC_TRY(pps, hevc_ps::parse_pps(rbsp));
        const uint8_t id = pps.pps_pic_parameter_set_id;
        // parse_pps bounds the id to 63, so it always indexes one of the 64 slots.
        pps_[id] = std::move(pps);
    }
    return {};
}

std::optional<ParameterSets> ParameterSetTable::lookup(uint32_t pps_id) const {
    if (pps_id >= pps_.size() || !pps_[pps_id]) return std::nullopt;
    const HevcPps& pps = *pps_[pps_id];
    // parse_pps bounds the SPS id to 15, within the 16 slots. A PPS whose SPS has not been stored
    // yet is not found.
    if (!sps_[pps.pps_seq_parameter_set_id]) return std::nullopt;
    return ParameterSets{hevc_ps::clone_pps(pps), hevc_ps::clone_sps(*sps_[pps.pps_seq_parameter_set_id])};
}

}  // namespace slx::hevc
