/*
 * Turns packets into NAL units and drives the decoder state. split_packet cuts each packet into
 * length-prefixed units and handle_nal dispatches each one by type: parameter sets are parsed and
 * stored, and SEI and delimiter units close the current picture. Slices go through handle_slice,
 * which checks admission, finishes and starts pictures, and queues a SliceRecord for each slice.
 * An Unsupported error becomes a lasting refusal that stops the stream. Damage costs the packet's
 * picture, and the packet's later slices are skipped. The public methods wrap this: they turn
 * finished OutputPictures into VideoFrames and decide which errors reach the caller.
 */
#include "h264/decoder/decoder.hpp"

#include <algorithm>

#include "core/picture/sample_block.hpp"
#include "h264/params/sei.hpp"

namespace slx::h264 {

namespace avcc {

// Reads count units, each behind a two-byte big-endian length, and advances position past them.
// The bytes 00 03 followed by three bytes give one 3-byte unit. A record cut short gives nullopt.
std::optional<std::vector<std::vector<uint8_t>>> read_nal_array(std::span<const uint8_t> record, size_t count,
                                                                size_t& position) {
    std::vector<std::vector<uint8_t>> units;
    for (size_t i = 0; i < count; ++i) {
        if (position + 2 > record.size()) return std::nullopt;
        const size_t length = size_t{record[position]} << 8 | record[position + 1];
        position += 2;
        // Comparing against the remaining byte count avoids overflowing position + length; the
        // check above keeps this subtraction from wrapping.
        if (length > record.size() - position) return std::nullopt;
        units.emplace_back(record.begin() + static_cast<ptrdiff_t>(position),
                           record.begin() + static_cast<ptrdiff_t>(position + length));
        position += length;
    }
    return units;
}

// Needs at least 7 bytes and a first byte of 1. Bytes after the PPS array are ignored.
std::optional<AvcConfig> parse(std::span<const uint8_t> record) {
    if (record.size() < 7 || record[0] != 1) return std::nullopt;
    AvcConfig c;
    c.profile = static_cast<uint16_t>(record[1] << 8 | record[2]);
    c.level = record[3];
    // The low two bits give a length prefix of 1 to 4 bytes.
    c.nal_length_size = (record[4] & 3u) + 1;
    size_t position = 6;
    auto sps = read_nal_array(record, record[5] & 0x1Fu, position);
    // Fails when no byte is left for the PPS count.
    if (!sps || position >= record.size()) return std::nullopt;
    const size_t pps_count = record[position++];
    auto pps = read_nal_array(record, pps_count, position);
    if (!pps) return std::nullopt;
    c.sps = std::move(*sps);
    c.pps = std::move(*pps);
    return c;
}

}  // namespace avcc

namespace {

constexpr uint32_t max_slices_per_picture = 36864;

// Whether the stream's profile can hold data partitions and SP/SI slices:
// Extended, and Baseline that does not promise Main's constraints
// (constraint_set1_flag). In any other profile such a unit is damage.
bool carries_extended_tools(const H264Sps& sps) {
    const bool main_constraints = (sps.constraint_flags & 0x40) != 0;
    return (sps.profile_idc == 88 || sps.profile_idc == 66) && !main_constraints;
}

// A unit of a tool the decoder lacks: a refusal where the profile allows the
// tool; where it cannot, damage that costs the unit's picture.
H264Result<void> lacking_tool(H264DecoderState& s, const H264Sps* sps, const char* refusal, const char* damage) {
    // With no SPS stored, there is no profile to judge by, and the unit is refused. Damage is
    // stored in s.damage, which split_packet and send_packet act on.
    if (!sps || carries_extended_tools(*sps)) return fail_unsupported(refusal);
    s.damage = H264Error::invalid(damage);
    return fail(*s.damage);
}

// The SPS that tells the stream's profile: the active one, else the first stored.
const H264Sps* stream_sps(const H264DecoderState& s) {
    // The active SPS comes first; otherwise the first non-null entry in table order is used.
    if (s.active_sps) return s.active_sps.get();
    for (const auto& sps : s.sps_table)
        if (sps) return sps.get();
    return nullptr;
}

// The refusals of streams the decoder cannot decode, in the order they are checked.
H264Result<void> admit(H264DecoderState& s, const ParsedSlice& p) {
    const H264Sps& sps = *p.sps;
    if (p.header.field_pic_flag || sps.mb_adaptive_frame_field_flag)
        return fail_unsupported("interlaced video (PAFF/MBAFF)");
    // Multiplying in 64 bits keeps a huge width times height from wrapping below the limit.
    if (uint64_t{sps.pic_width_in_mbs} * sps.frame_height_in_mbs() > s.max_macroblocks)
        return fail_unsupported("picture larger than the decoder's size limit");
    if (sps.chroma_format_idc != 1 || sps.separate_colour_plane_flag)
        return fail_unsupported("chroma format other than 4:2:0");
    if (sps.bit_depth_luma != 8 || sps.bit_depth_chroma != 8 || sps.qpprime_y_zero_transform_bypass_flag)
        return fail_unsupported("bit depth above 8 or lossless coding");
    if (p.pps->num_slice_groups > 1) return fail_unsupported("slice groups (FMO)");
    if (p.header.slice_type == SliceSP || p.header.slice_type == SliceSI)
        return lacking_tool(s, &sps, "SP/SI slices", "SP/SI slice in a stream whose profile has none");
    return {};
}

// Keeps one cache entry, matched by the identity of the SPS and PPS objects. Parameter sets parsed
// again become new objects, so the tables are built again and replace the entry.
std::shared_ptr<const LevelScaleTables> level_scale(H264DecoderState& s, const ParsedSlice& p) {
    if (s.scale_cache && s.scale_cache->sps == p.sps && s.scale_cache->pps == p.pps) return s.scale_cache->tables;
    const ScalingMatrices m = h264_scaling::build_matrices(p.sps->scaling_lists, p.pps->scaling_lists);
    auto tables = std::make_shared<const LevelScaleTables>(h264_params::build_level_scale(m));
    s.scale_cache = ScaleCache{p.sps, p.pps, tables};
    return tables;
}

H264Result<void> handle_slice(H264DecoderState& s, std::span<const uint8_t> nal, int64_t pts) {
    std::vector<uint8_t> rbsp;
    // handle_nal never passes an empty unit, so nal.size() - 1 cannot wrap.
    rbsp.reserve(nal.size() - 1);
    rbsp::extract(nal.subspan(1), rbsp);
    const bool idr = (nal[0] & 0x1F) == 5;
    const auto nal_ref_idc = static_cast<uint8_t>((nal[0] >> 5) & 3);
    auto parsed = parse_slice_header(rbsp, idr, nal_ref_idc, s.sps_table, s.pps_table);
    if (!parsed) return fail(parsed.error());
    if (auto admitted = admit(s, *parsed); !admitted) return admitted;
    const H264SliceHeader& h = parsed->header;
    // A redundant slice is dropped after admission but before it can finish or start a picture.
    if (h.redundant_pic_cnt != 0) return {};

    if (s.current) {
        const CurrentPicture& c = *s.current;
        // Finishes the current picture when this slice belongs to a new one, or when a second
        // slice starting at macroblock 0 arrives. A fresh picture is then started for this slice.
        if (is_new_picture(c.header, h, c.sps->pic_order_cnt_type) || (h.first_mb_in_slice == 0 && c.seen_mb0))
            H264Decoder::finish_picture(s);
    }
    if (!s.current) H264Decoder::start_picture(s, h, parsed->sps, pts);
    CurrentPicture& c = *s.current;
    // Every slice holds a macroblock, so a picture never needs more slices
    // than it has macroblocks; more would wrap the 16-bit slice numbers.
    const size_t limit = std::min<size_t>(max_slices_per_picture, c.entry.width_mbs * c.entry.height_mbs);
    // A 2x2-macroblock picture accepts 4 slices, and a fifth fails as invalid.
    if (c.slices.size() >= limit) return fail_invalid("too many slices in one picture");

    SliceRecord record;
    record.ref_lists = H264Decoder::slice_ref_lists(s, h, *parsed->sps, c.poc.pic_order_cnt);
    record.level_scale = level_scale(s, *parsed);
    // Only B slices need the colocated motion.
    if (h.slice_type == SliceB) record.colocated = H264Decoder::colocated_motion(s, record.ref_lists);
    if (h.first_mb_in_slice == 0) c.seen_mb0 = true;
    SliceEntry& e = record.entry;
    e.ref_lists = record.ref_lists;
    if (h.pred_weight_table) e.pred_weights = h.pred_weight_table->clone();
    e.poc = c.poc.pic_order_cnt;
    e.constrained_intra_pred_flag = parsed->pps->constrained_intra_pred_flag;
    // P slices take weighted_pred_flag and B slices weighted_bipred_idc; every other slice type
    // gets 0.
    e.weighted_mode = h.slice_type == SliceP   ? static_cast<uint8_t>(parsed->pps->weighted_pred_flag)
                      : h.slice_type == SliceB ? static_cast<uint8_t>(parsed->pps->weighted_bipred_idc)
                                               : 0;
    e.disable_deblocking_filter_idc = static_cast<uint8_t>(h.disable_deblocking_filter_idc);
    // The header carries the offsets halved; they are stored doubled.
    e.filter_offset_a = static_cast<int8_t>(h.slice_alpha_c0_offset_div2 * 2);
    e.filter_offset_b = static_cast<int8_t>(h.slice_beta_offset_div2 * 2);
    record.rbsp = std::move(rbsp);
    record.header = h;
    record.sps = std::move(parsed->sps);
    record.pps = std::move(parsed->pps);
    record.poc = c.poc.pic_order_cnt;
    H264Decoder::push_slice(c, std::move(record));
    return {};
}

ColorMatrix frame_matrix(uint8_t matrix_coefficients, size_t height) {
    switch (matrix_coefficients) {
        case 1: return ColorMatrix::Bt709;
        case 5:
        case 6: return ColorMatrix::Bt601;
        case 9:
        case 10: return ColorMatrix::Bt2020;
        // Codes not listed fall back by picture height: 1080 rows give Bt709 and 576 give Bt601.
        default: return height >= 720 ? ColorMatrix::Bt709 : ColorMatrix::Bt601;
    }
}

}  // namespace

H264Result<void> H264Decoder::handle_nal(H264DecoderState& s, std::span<const uint8_t> nal, int64_t pts) {
    // A unit with its top bit set is rejected before dispatch.
    if (nal.empty() || (nal[0] & 0x80)) return fail_invalid("bad NAL header");
    const unsigned type = nal[0] & 0x1F;
    switch (type) {
        case 1:
        case 5: {
            // Once the packet has been marked damaged, its remaining slices are skipped without an
            // error.
            if (s.packet_damaged) return {};
            auto handled = handle_slice(s, nal, pts);
            // Counts every failing slice, refusals and damage alike.
            if (!handled) s.counters->slices_failed.fetch_add(1, std::memory_order_relaxed);
            return handled;
        }
        case 2:
        case 3:
        case 4:
            return lacking_tool(s, stream_sps(s), "data partitioning",
                                "data partition in a stream whose profile has none");
        case 6: {
            finish_picture(s);
            // The scratch buffer is moved out, cleared and moved back, so its capacity is reused
            // from unit to unit.
            std::vector<uint8_t> rbsp = std::move(s.rbsp_scratch);
            rbsp.clear();
            rbsp::extract(nal.subspan(1), rbsp);
            // recovery_frame_cnt changes only when the SEI carries a value.
            if (auto count = h264_params::recovery_frame_cnt(rbsp)) s.recovery_frame_cnt = count;
            s.rbsp_scratch = std::move(rbsp);
            return {};
        }
        case 9:
        case 10:
        case 11: finish_picture(s); return {};
        case 7:
        case 8: {
            finish_picture(s);
            std::vector<uint8_t> rbsp = std::move(s.rbsp_scratch);
            rbsp.clear();
            rbsp::extract(nal.subspan(1), rbsp);
            H264Result<void> result;
            // A parse failure is returned and leaves the tables unchanged. PPS parsing needs the
            // SPS table.
            if (type == 7) {
                if (auto sps = h264_params::parse_sps(rbsp)) h264_params::store_sps(s.sps_table, std::move(*sps));
                else result = fail(sps.error());
            } else {
                if (auto pps = h264_params::parse_pps(rbsp, s.sps_table))
                    h264_params::store_pps(s.pps_table, std::move(*pps));
                else result = fail(pps.error());
            }
            s.rbsp_scratch = std::move(rbsp);
            return result;
        }
        // Other unit types are ignored.
        default: return {};
    }
}

H264Result<void> H264Decoder::split_packet(H264DecoderState& s, std::span<const uint8_t> data, int64_t pts) {
    // A refused stream decodes nothing more: what follows the refusal could
    // only give pictures built on what was not decoded.
    if (s.refusal) return fail(*s.refusal);
    // The prefix length is clamped to 1..4 bytes, whatever nal_length_size holds.
    const size_t n = std::clamp<size_t>(s.nal_length_size, 1, 4);
    std::optional<H264Error> first;
    // The damage flags are per packet.
    s.packet_damaged = false;
    s.damage.reset();
    size_t pos = 0;
    // Stops when fewer bytes remain than a length prefix needs; those trailing bytes are ignored.
    while (pos + n <= data.size()) {
        size_t length = 0;
        // Big-endian: with n = 4, the bytes 00 00 01 02 give 258.
        for (size_t i = 0; i < n; ++i) length = length << 8 | data[pos + i];
        const size_t start = pos + n;
        // A length running past the end is clipped, so a truncated unit is still handled. A zero
        // length gives end == start and is skipped.
        const size_t end = length > data.size() - start ? data.size() : start + length;
        pos = end;
        if (end <= start) continue;
        const auto nal = data.subspan(start, end - start);
        const auto handled = handle_nal(s, nal, pts);
        if (handled) continue;
        // The rest of the packet is not read, and every later call returns this refusal at once.
        if (handled.error().kind() == H264Error::Kind::Unsupported) {
            // The picture under assembly is dropped, not finished with a hole.
            s.current.reset();
            s.refusal = handled.error();
            return fail(handled.error());
        }
        if (s.damage && !s.packet_damaged) {
            // The packet's picture is lost; when it was a reference picture,
            // the pictures predicted from it are not shown either, up to the
            // next IDR picture or recovery point.
            s.current.reset();
            s.packet_damaged = true;
            // A damaged unit with a nonzero nal_ref_idc clears recovered.
            if (nal[0] & 0x60) s.recovered = false;
        }
        // Only the first error is returned, but the loop goes on with the packet's later units.
        if (!first) first = handled.error();
    }
    finish_picture(s);
    // pending_error is cleared even when an earlier error is the one returned.
    std::optional<H264Error> pending = std::exchange(s.pending_error, std::nullopt);
    if (first) return fail(*first);
    if (pending) return fail(*pending);
    return {};
}

// An SPS failure aborts the configuration; PPS failures are ignored.
H264Result<void> H264Decoder::configure_from_avcc(H264DecoderState& s, std::span<const uint8_t> record) {
    auto config = avcc::parse(record);
    if (!config) return fail_invalid("bad avcC record");
    s.nal_length_size = config->nal_length_size;
    // An SPS the decoder cannot accept refuses the track now, with its
    // reason, rather than losing every slice quietly later.
    for (const auto& unit : config->sps)
        if (auto handled = handle_nal(s, unit, 0); !handled) return handled;
    for (const auto& unit : config->pps) (void)handle_nal(s, unit, 0);
    return {};
}

MediaResult<std::unique_ptr<VideoDecoder>> H264Decoder::create(const TrackInfo& track,
                                                               std::optional<par::FrameSink<PictureEngine>> sink,
                                                               std::optional<par::SliceExecutor> executor) {
    if (track.kind != TrackKind::Video || track.codec != "h264")
        return slx::fail_unsupported("not an H.264 stream: " + track.codec);
    auto decoder = std::make_unique<H264Decoder>();
    decoder->state_.sink = std::move(sink);
    decoder->state_.executor = std::move(executor);
    // Without extradata, nothing is configured and nal_length_size keeps its initial value.
    if (!track.extradata.empty()) {
        if (auto configured = configure_from_avcc(decoder->state_, track.extradata); !configured)
            return std::unexpected(configured.error().to_media());
    }
    return std::unique_ptr<VideoDecoder>(std::move(decoder));
}

MediaResult<std::unique_ptr<VideoDecoder>> new_decoder(const TrackInfo& track, size_t slice_threads) {
    install_wait();
    return par::new_sliced_decoder<H264Decoder>(track, slice_threads);
}

H264Decoder::~H264Decoder() {
    // The generation counter is raised before the executor and the sink are released.
    state_.generation->fetch_add(1, std::memory_order_acq_rel);
    state_.executor.reset();
    state_.sink.reset();
}

// Each round first moves the sink's finished pictures into output_queue and stops only when that
// queue is empty.
void H264Decoder::collect_output() {
    for (;;) {
        if (state_.sink) state_.sink->take_output(state_.output_queue);
        if (state_.output_queue.empty()) return;
        OutputPicture o = std::move(state_.output_queue.front());
        state_.output_queue.pop_front();
        if (o.out_of_memory) {
            // A picture without memory produces no frame. Only the first such picture sets the
            // refusal.
            if (!state_.out_of_memory) state_.out_of_memory = picture_memory_refusal(o.width, o.height);
            continue;
        }
        VideoFrame f;
        f.planes = std::move(o.planes);
        f.strides = o.strides;
        f.pts = o.pts;
        f.width = static_cast<uint32_t>(o.width);
        f.height = static_cast<uint32_t>(o.height);
        f.full_range = o.full_range;
        f.format = PixelFormat::Yuv420p8;
        f.matrix = frame_matrix(o.matrix_coefficients, o.height);
        frames_.push_back(std::move(f));
    }
}

MediaResult<void> H264Decoder::send_packet(const Packet& packet) {
    // A picture without memory refuses the stream, as other refusals do.
    if (state_.out_of_memory) return std::unexpected(*state_.out_of_memory);
    const H264Result<void> split = split_packet(state_, packet.data, packet.pts);
    collect_output();
    if (state_.out_of_memory) return std::unexpected(*state_.out_of_memory);
    // Refusals and units the stream's profile rules out reach the caller;
    // other damage costs a slice and is concealed.
    if (!split && split.error().kind() == H264Error::Kind::Unsupported)
        return std::unexpected(split.error().to_media());
    // Errors that are neither refusals nor set in state_.damage are swallowed here, and the packet
    // counts as accepted.
    if (state_.damage) return std::unexpected(state_.damage->to_media());
    return {};
}

std::optional<VideoFrame> H264Decoder::receive_frame() {
    // Collects first, so pictures finished since the last call can be returned.
    collect_output();
    if (frames_.empty()) return std::nullopt;
    VideoFrame f = std::move(frames_.front());
    frames_.pop_front();
    return f;
}

void H264Decoder::reset() {
    reset_state(state_);
    frames_.clear();
}

MediaResult<void> H264Decoder::drain() {
    // Finishes the open picture, calls bump until it returns false, and waits for the sink to go
    // idle before collecting the last output.
    finish_picture(state_);
    while (bump(state_)) {
    }
    if (state_.sink) state_.sink->wait_idle();
    state_.pending_error.reset();
    collect_output();
    if (state_.out_of_memory) return std::unexpected(*state_.out_of_memory);
    return {};
}

// Without a sink, nothing counts as queued.
size_t H264Decoder::queued() const { return state_.sink ? state_.sink->queued() : 0; }

}  // namespace slx::h264
