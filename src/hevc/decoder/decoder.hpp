#pragma once

// The HEVC decoder behind the VideoDecoder interface: packets become NAL
// units, parameter sets and slice segments; each gathered picture is started,
// decoded and kept in the decoded picture buffer until it is output.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/decoder/output_queue.hpp"
#include "core/video_decoder.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/dpb.hpp"
#include "hevc/params/pps.hpp"
#include "hevc/params/ps_table.hpp"
#include "hevc/params/slice_header.hpp"
#include "hevc/params/sps.hpp"

namespace slx::hevc {

// The slice segments of the picture being gathered.
struct PendingPicture {
    std::vector<std::vector<uint8_t>> nal_units;
    std::vector<HevcSliceHeader> headers;
    int64_t pts = 0;
    size_t max_segments = 0;
};

// The reference table of a picture and its current sets.
struct PictureRefs {
    std::vector<RefTableEntry> table;
    CurrentRefs current;
};

// What a decoded picture referenced: its reference table, current sets and
// each slice segment's lists. Tests compare the decoders' notes.
struct ReferenceNote {
    int64_t pts = 0;
    int32_t poc = 0;
    PictureRefs refs;
    std::vector<RefPicLists> lists;
};

class HevcDecoder final : public VideoDecoder {
public:
    static MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track);

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override { return 0; }

    // Parses an SPS or PPS NAL unit into its slot; other units are ignored.
    MediaResult<void> store_parameter_set(std::span<const uint8_t> nal);
    std::optional<ParameterSets> lookup_parameter_sets(uint32_t pps_id) const;
    // Decodes the pending picture, if any, and moves pictures to the output.
    MediaResult<void> finish_picture();
    // Outputs the waiting picture with the smallest POC.
    MediaResult<void> output_pictures();
    // The pictures in the decoded picture buffer.
    size_t buffered_pictures() const { return dpb_.size(); }
    // Each decoded picture's references are noted here when set.
    void note_references(std::vector<ReferenceNote>* notes) { notes_ = notes; }

private:
    MediaResult<void> handle_nal(std::span<const uint8_t> nal, int64_t pts);
    MediaResult<void> handle_slice(std::span<const uint8_t> nal, int64_t pts);
    // The steps of a picture start before its samples are decoded.
    MediaResult<PictureRefs> start_picture(const PendingPicture& pending, const HevcSps& sps, int32_t poc,
                                           bool irap_no_rasl);
    MediaResult<void> bump(const HevcSps& sps, bool before_decoding);
    size_t waiting_for_output() const;
    void remove_unused();

    std::vector<DpbEntry> dpb_;
    FrameQueue output_;
    ParameterSetTable parameter_sets_;
    std::optional<PendingPicture> pending_;
    hevc_frame::FramePool frame_pool_;
    size_t nal_length_size_ = 4;
    PocSplit prev_tid0_poc_;
    std::optional<uint8_t> active_sps_id_;
    bool first_picture_ = true;
    bool after_end_of_sequence_ = false;
    bool no_rasl_output_ = false;
    std::vector<ReferenceNote>* notes_ = nullptr;
};

}  // namespace slx::hevc
