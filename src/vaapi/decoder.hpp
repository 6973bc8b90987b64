#pragma once

// The HEVC decoder whose slices the GPU decodes: the bitstream logic (NAL
// units, parameter sets, slice headers, reference sets, the decoded picture
// buffer and output order) stays here; pictures live in GPU surfaces and are
// read back when they are output.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/decoder/output_queue.hpp"
#include "core/video_decoder.hpp"
#include "hevc/decoder/decoder.hpp"
#include "hevc/decoder/picture.hpp"
#include "hevc/dpb.hpp"
#include "hevc/front_end.hpp"
#include "vaapi/context.hpp"
#include "vaapi/submission.hpp"

namespace slx::vaapi {

// A picture of the decoded picture buffer, its samples in a GPU surface.
struct VaDpbEntry {
    int64_t pts = 0;
    std::shared_ptr<SurfaceLease> surface;
    int32_t poc = 0;
    uint32_t latency_count = 0;
    hevc::RefMark marking = hevc::RefMark::None;
    bool needed_for_output = false;
    // Output takes the window, depth and colour of the SPS the picture was decoded with.
    hevc::OutputFormat format;
};

class VaapiHevcDecoder final : public VideoDecoder {
public:
    static MediaResult<std::unique_ptr<VideoDecoder>> create(std::shared_ptr<VaDisplay> display,
                                                             const TrackInfo& track);
    explicit VaapiHevcDecoder(std::shared_ptr<VaDisplay> display) : va_(std::move(display)) {}

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override { return 0; }

    MediaResult<void> finish_picture();
    MediaResult<void> output_next();

    // Each submitted picture's references are noted here when set.
    void note_references(std::vector<hevc::ReferenceNote>* notes) { notes_ = notes; }

private:
    MediaResult<void> bump(const hevc::HevcSps& sps, bool before_decoding);
    MediaResult<void> output_all();
    MediaResult<void> submit(hevc::PendingPicture& pending, const hevc::HevcSps& sps, const hevc::HevcPps& pps,
                             const hevc::PictureRefs& refs, int32_t poc, std::shared_ptr<SurfaceLease> lease);
    std::vector<ReferenceEntry> reference_surfaces(const std::vector<hevc::RefTableEntry>& table) const;
    size_t waiting_for_output() const;
    void retain_dpb();
    bool context_changes(const hevc::HevcSps& sps) const;

    std::vector<VaDpbEntry> dpb_;
    FrameQueue output_;
    VaDecoderState va_;
    hevc::PictureFrontEnd front_;
    std::optional<uint8_t> active_sps_id_;
    std::vector<hevc::ReferenceNote>* notes_ = nullptr;
};

}  // namespace slx::vaapi
