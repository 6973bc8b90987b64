#pragma once

// The bitstream side both HEVC decoders share: a packet's NAL units, the
// parameter sets they carry, the slice segments gathered into the picture
// they code, and that picture's activation (its PPS checked against its SPS,
// whether it is decoded at all, its POC). What a picture then becomes, in
// memory or on the GPU, is the decoder's.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "hevc/dpb.hpp"
#include "hevc/params/ps_table.hpp"

namespace slx::hevc {

// The slice segments of the picture being gathered.
struct PendingPicture {
    std::vector<std::vector<uint8_t>> nal_units;
    std::vector<HevcSliceHeader> headers;
    int64_t pts = 0;
    size_t max_segments = 0;
};

// A gathered picture ready to decode, with copies of its parameter sets.
struct ActivePicture {
    PendingPicture pending;
    HevcSps sps;
    HevcPps pps;
    int32_t poc = 0;
    // An IRAP picture that starts a coded video sequence.
    bool irap_no_rasl = false;
    // No picture was decoded before it since the start or a reset.
    bool first = false;
    // Later pictures derive their POC from this one's.
    bool anchors_poc = false;
};

class PictureFrontEnd {
public:
    // Decodes the gathered picture: the decoder's step, which takes it.
    using FinishPicture = std::function<MediaResult<void>()>;

    // Reads an hvcC record: the NAL length size and the parameter sets.
    MediaResult<void> configure(std::span<const uint8_t> hvcc);
    // Gathers a packet's NAL units. The gathered picture is finished before
    // a parameter set or an end of sequence, at the next picture's first
    // segment and at the packet's end, a packet being one access unit. The
    // first failure is returned; the units after it are still read.
    MediaResult<void> send_packet(const Packet& packet, const FinishPicture& finish);
    // The gathered picture, activated: nothing when none was gathered, or
    // when it is not decoded (before the first IRAP picture, or a RASL
    // picture after an IRAP picture that starts a sequence).
    MediaResult<std::optional<ActivePicture>> take_picture();
    // Once a picture is decoded.
    void picture_decoded(const ActivePicture& picture);
    void reset();

    std::optional<ParameterSets> lookup_parameter_sets(uint32_t pps_id) const { return parameter_sets_.lookup(pps_id); }
    const ParameterSetTable& parameter_sets() const { return parameter_sets_; }

private:
    MediaResult<void> handle_nal(std::span<const uint8_t> nal, int64_t pts, const FinishPicture& finish);
    MediaResult<void> handle_slice(std::span<const uint8_t> nal, int64_t pts, const FinishPicture& finish);

    ParameterSetTable parameter_sets_;
    std::optional<PendingPicture> pending_;
    size_t nal_length_size_ = 4;
    PocSplit prev_tid0_poc_;
    bool first_picture_ = true;
    bool after_end_of_sequence_ = false;
    bool no_rasl_output_ = false;
};

}  // namespace slx::hevc
