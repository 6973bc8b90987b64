#pragma once

// The H.264 decoder behind the VideoDecoder interface: packets become NAL
// units, parameter sets and slices; the picture lifecycle decides references
// and output and sends the picture engine its messages.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/video_decoder.hpp"
#include "h264/params/params.hpp"
#include "h264/params/slice_header.hpp"
#include "h264/picture/engine.hpp"
#include "h264/picture/poc.hpp"
#include "h264/records.hpp"
#include "h264/slice/buffer_pool.hpp"
#include "h264/slice/slice_job.hpp"
#include "par/frame_sink.hpp"

namespace slx::h264 {

// The picture whose slices are being collected.
struct CurrentPicture {
    std::vector<SliceRecord> slices;
    H264SliceHeader header;
    DpbEntry entry;
    std::shared_ptr<const H264Sps> sps;
    PocValues poc;
    int64_t pts = 0;
    bool seen_mb0 = false;
    bool output_allowed = false;  // from an IDR picture or recovery point on
};

struct ScaleCache {
    std::shared_ptr<const H264Sps> sps;
    std::shared_ptr<const H264Pps> pps;
    std::shared_ptr<const LevelScaleTables> tables;
};

struct H264DecoderState {
    std::optional<H264Error> pending_error;
    SpsTable sps_table;
    PpsTable pps_table;
    std::vector<DpbEntry> dpb;
    std::deque<OutputPicture> output_queue;
    std::vector<uint8_t> rbsp_scratch;
    PictureEngine engine;
    std::optional<CurrentPicture> current;
    std::shared_ptr<H264Counters> counters = std::make_shared<H264Counters>();
    std::shared_ptr<Generation> generation = std::make_shared<Generation>(0);
    std::shared_ptr<SliceBufferPool> buffers = std::make_shared<SliceBufferPool>();
    size_t nal_length_size = 4;
    std::shared_ptr<const H264Sps> active_sps;
    PocState poc_state;
    uint64_t pictures_started = 0;
    std::optional<ScaleCache> scale_cache;
    size_t max_macroblocks = 36864;
    std::optional<par::SliceExecutor> executor;
    std::optional<par::FrameSink<PictureEngine>> sink;
    uint32_t prev_ref_frame_num = 0;
    int32_t max_long_term_frame_idx = -1;
    uint32_t next_picture_id = 1;
    // The stream was refused: nothing more is decoded until a reset.
    std::optional<H264Error> refusal;
    // The same for a picture whose memory could not be had, with its size.
    std::optional<MediaError> out_of_memory;
    // A unit of the packet that the stream's profile cannot hold: damage the
    // caller is told of. Its picture and the packet's other slices are dropped.
    std::optional<H264Error> damage;
    bool packet_damaged = false;
    // Pictures are shown from an IDR picture or a recovery point on; damage to
    // a reference picture waits for the next one.
    bool recovered = false;
    std::optional<uint32_t> recovery_frame_cnt;  // of a recovery point SEI, for the next picture
    std::optional<uint32_t> recovery_frame_num;  // where showing starts again
    // After a recovery point, pictures of a lower POC precede it in output
    // order and were predicted from pictures before it.
    std::optional<int32_t> leading_poc_limit;
};

// A parsed avcC record.
struct AvcConfig {
    std::vector<std::vector<uint8_t>> sps;
    std::vector<std::vector<uint8_t>> pps;
    size_t nal_length_size = 4;
    uint16_t profile = 0;
    uint8_t level = 0;
};

namespace avcc {
std::optional<AvcConfig> parse(std::span<const uint8_t> record);
std::optional<std::vector<std::vector<uint8_t>>> read_nal_array(std::span<const uint8_t> record, size_t count,
                                                                size_t& position);
}  // namespace avcc

class H264Decoder final : public VideoDecoder {
public:
    using Engine = PictureEngine;

    static MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track,
                                                             std::optional<par::FrameSink<PictureEngine>> sink,
                                                             std::optional<par::SliceExecutor> executor);
    // Cancels the jobs in flight, then lets the executor's threads and then the
    // sink's thread end.
    ~H264Decoder() override;

    MediaResult<void> send_packet(const Packet& packet) override;
    std::optional<VideoFrame> receive_frame() override;
    void reset() override;
    MediaResult<void> drain() override;
    size_t queued() const override;

    H264DecoderState& state() { return state_; }

    // Picture lifecycle.
    static void start_picture(H264DecoderState& s, const H264SliceHeader& header, std::shared_ptr<const H264Sps> sps,
                              int64_t pts);
    static void finish_picture(H264DecoderState& s);
    static void push_slice(CurrentPicture& picture, SliceRecord record);
    static RefLists slice_ref_lists(H264DecoderState& s, const H264SliceHeader& header, const H264Sps& sps,
                                    int32_t poc);
    static bool bump(H264DecoderState& s);
    // The motion of the picture at list 1 position 0, for direct prediction.
    static std::shared_ptr<MotionFieldCell> colocated_motion(const H264DecoderState& s, const RefLists& lists);
    static void evict_unused(H264DecoderState& s);
    static void reset_state(H264DecoderState& s);
    static EngineMessage::Output output_message(const H264Sps& sps, const DpbEntry& entry);

    // NAL flow.
    static H264Result<void> configure_from_avcc(H264DecoderState& s, std::span<const uint8_t> record);
    static H264Result<void> split_packet(H264DecoderState& s, std::span<const uint8_t> data, int64_t pts);
    static H264Result<void> handle_nal(H264DecoderState& s, std::span<const uint8_t> nal, int64_t pts);
    void collect_output();

private:
    H264DecoderState state_;
    std::deque<VideoFrame> frames_;
};

// Sends a message to the sink or runs it on the inline engine.
void send_message(H264DecoderState& s, EngineMessage message);

// The decoder as the player makes it: with a frame sink and, for
// slice_threads of at least 1, a slice executor with that many threads.
MediaResult<std::unique_ptr<VideoDecoder>> new_decoder(const TrackInfo& track, size_t slice_threads);

}  // namespace slx::h264
