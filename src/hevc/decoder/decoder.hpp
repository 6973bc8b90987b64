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
#include "hevc/decoder/pic_context.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/dpb.hpp"
#include "hevc/front_end.hpp"

namespace slx::hevc {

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

    std::optional<ParameterSets> lookup_parameter_sets(uint32_t pps_id) const {
        return front_.lookup_parameter_sets(pps_id);
    }
    // Decodes the pending picture, if any, and moves pictures to the output.
    MediaResult<void> finish_picture();
    // Outputs the waiting picture with the smallest POC.
    MediaResult<void> output_pictures();
    // The pictures in the decoded picture buffer.
    size_t buffered_pictures() const { return dpb_.size(); }
    // Each decoded picture's references are noted here when set.
    void note_references(std::vector<ReferenceNote>* notes) { notes_ = notes; }

private:
    // The steps of a picture start before its samples are decoded.
    MediaResult<PictureRefs> start_picture(const ActivePicture& picture);
    MediaResult<void> bump(const HevcSps& sps, bool before_decoding);
    size_t waiting_for_output() const;
    void remove_unused();

    std::vector<DpbEntry> dpb_;
    FrameQueue output_;
    PictureFrontEnd front_;
    hevc_frame::FramePool frame_pool_;
    // Output frames' blocks, shared with the frames handed out; a few spares
    // cover the frames waiting in queues ahead of the screen.
    SamplePool frame_blocks_{6};
    // The per-picture tables, kept so that each picture reuses their memory.
    HevcPicContext pic_context_;
    std::vector<ReferenceNote>* notes_ = nullptr;
};

}  // namespace slx::hevc
