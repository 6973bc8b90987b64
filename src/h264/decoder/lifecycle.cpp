#include <algorithm>

#include "h264/decoder/decoder.hpp"
#include "h264/picture/dpb.hpp"

namespace slx::h264 {

namespace {

// Hands out the counter and advances it; once it reaches 2147483647 the next value is 1, so ids
// handed out after the wrap stay within positive int32_t.
int32_t take_picture_id(H264DecoderState& s) {
    const uint32_t id = s.next_picture_id;
    s.next_picture_id = id >= 2147483647u ? 1 : id + 1;
    return static_cast<int32_t>(id);
}

// At least one, so a stream declaring zero reference frames still keeps one reference in the
// sliding window and still invents one frame for a gap.
uint32_t max_refs(const H264Sps& sps) { return std::max<uint32_t>(sps.max_num_ref_frames, 1); }

// Removes by moving the last entry into slot i, so DPB order is not kept and callers walking the
// DPB must re-check i after a removal. The id is read before the move so the Remove message names
// the removed picture.
void remove_entry(H264DecoderState& s, size_t i) {
    const int32_t id = s.dpb[i].id;
    if (i + 1 != s.dpb.size()) s.dpb[i] = std::move(s.dpb.back());
    s.dpb.pop_back();
    send_message(s, EngineMessage{EngineMessage::Remove{id}});
}

// Whether a picture starting now may be shown: pictures are shown from an IDR
// picture or a recovery point on, and a picture that precedes the recovery
// point in output order is not (its references came before the entry).
bool recovery(H264DecoderState& s, const H264SliceHeader& h, const H264Sps& sps, int32_t poc) {
    // An IDR allows output at once and cancels any pending recovery target and leading-picture
    // limit.
    if (h.idr_pic_flag) {
        s.recovered = true;
        s.recovery_frame_num.reset();
        s.leading_poc_limit.reset();
    } else if (!s.recovered) {
        // The recovery count becomes a target frame_num once, modulo MaxFrameNum: frame_num 14,
        // count 4 and log2_max_frame_num 4 give 18 & 15 = 2.
        if (s.recovery_frame_cnt && !s.recovery_frame_num)
            s.recovery_frame_num = (h.frame_num + *s.recovery_frame_cnt) & ((1u << sps.log2_max_frame_num) - 1);
        if (s.recovery_frame_num && *s.recovery_frame_num == h.frame_num) {
            s.recovered = true;
            s.recovery_frame_num.reset();
            // The first picture at the target is shown, and its POC becomes the limit that hides
            // later-decoded pictures preceding it in output order; the limit stays until an IDR,
            // an operation 5 or a reset clears it.
            s.leading_poc_limit = poc;
        }
    }
    // Cleared on every picture, so a recovery count is read only by the picture that starts next.
    s.recovery_frame_cnt.reset();
    return s.recovered && (!s.leading_poc_limit || poc >= *s.leading_poc_limit);
}

void reset_order_state(H264DecoderState& s) {
    // Clears what orders pictures: POC state, the last reference frame_num and the long-term
    // bound, where -1 allows no long-term index.
    s.poc_state = PocState{};
    s.prev_ref_frame_num = 0;
    s.max_long_term_frame_idx = -1;
}

// Invents the frames that a frame_num gap leaves out.
void fill_frame_num_gap(H264DecoderState& s, const H264SliceHeader& h, const H264Sps& sps) {
    const uint32_t max_frame_num = 1u << sps.log2_max_frame_num;
    // Frames between the last reference and this one, modulo MaxFrameNum: last 3 and current 9
    // give 5.
    const uint32_t missing = (h.frame_num - s.prev_ref_frame_num - 1) & (max_frame_num - 1);
    // At most max_refs are invented, since the sliding window would release any beyond that: with
    // 4 references, 5 missing become frames 5..8.
    const uint32_t count = std::min(max_refs(sps), missing);
    std::optional<int32_t> source;
    uint64_t best = 0;
    // The source named to the engine is the most recently started reference, by serial; with no
    // reference in the DPB it stays empty.
    for (const DpbEntry& e : s.dpb) {
        if (e.reference != 0 && (!source || e.serial >= best)) {
            source = e.id;
            best = e.serial;
        }
    }
    std::vector<int32_t> ids;
    // All ids are taken before the single FillFrameNumGap message, so the engine learns of every
    // invented frame at once, in the order they are pushed.
    for (uint32_t i = 0; i < count; ++i) ids.push_back(take_picture_id(s));
    const size_t w = sps.pic_width_in_mbs, height = sps.frame_height_in_mbs();
    send_message(s, EngineMessage{EngineMessage::FillFrameNumGap{ids, source, w, height}});
    for (uint32_t i = 0; i < count; ++i) {
        // Invented frames take the last count frame_nums before the current one, the mask undoing
        // unsigned wrap: current 1 and count 4 give (1 - 4) & 15 = 13, then 14, 15, 0.
        const uint32_t g = (h.frame_num - count + i) & (max_frame_num - 1);
        DpbEntry e;
        e.width_mbs = w;
        e.height_mbs = height;
        e.serial = ++s.pictures_started;
        e.motion = h264_dpb::new_motion_field_cell(inter_mb::new_motion_field(w, height));
        e.id = ids[i];
        // The POC copies the largest in the DPB as it stands now, so later inventions see earlier
        // ones; an empty DPB gives 0.
        e.poc = s.dpb.empty() ? 0 : std::ranges::max(s.dpb, {}, &DpbEntry::poc).poc;
        e.frame_num = g;
        e.reference = 1;
        e.non_existing = 1;
        // The sliding window runs before the push so the DPB keeps at most max_refs references,
        // and evict_unused then drops what it released that is not waiting for output.
        h264_dpb::sliding_window(s.dpb, max_refs(sps), g, max_frame_num);
        s.dpb.push_back(std::move(e));
        H264Decoder::evict_unused(s);
        // Both counters move per frame so the next invented frame, and the current picture's POC,
        // see the last invented frame_num.
        s.prev_ref_frame_num = g;
        s.poc_state.prev_frame_num = g;
    }
}

}  // namespace

// With a sink the message goes to its thread; without one the engine handles it here and writes
// any output frame into the output queue.
void send_message(H264DecoderState& s, EngineMessage message) {
    if (s.sink) s.sink->post(std::move(message));
    else s.engine.handle(std::move(message), s.output_queue);
}

EngineMessage::Output H264Decoder::output_message(const H264Sps& sps, const DpbEntry& entry) {
    EngineMessage::Output m;
    // Sizes start as whole macroblocks of 16 samples.
    m.width = 16 * size_t{sps.pic_width_in_mbs};
    m.height = 16 * size_t{sps.frame_height_in_mbs()};
    if (sps.cropping) {
        const auto& c = *sps.cropping;
        // Crop offsets count in units of 2 samples across and 2 rows down, or 4 rows when the
        // stream may code fields: 6 units at the bottom of a 160-row frame that is not
        // frame_mbs_only remove 24 rows, leaving 136.
        const uint64_t unit_x = 2, unit_y = 2 * (2 - (sps.frame_mbs_only_flag ? 1 : 0));
        // Sums are taken in 64 bits so large offsets cannot wrap.
        const uint64_t horizontal = unit_x * (uint64_t{c[0]} + c[1]), vertical = unit_y * (uint64_t{c[2]} + c[3]);
        // If the offsets would leave no width or no height, the whole cropping is ignored, both
        // directions included.
        if (horizontal < m.width && vertical < m.height) {
            m.crop_left = static_cast<size_t>(unit_x * c[0]);
            m.crop_top = static_cast<size_t>(unit_y * c[2]);
            m.width -= static_cast<size_t>(horizontal);
            m.height -= static_cast<size_t>(vertical);
        }
    }
    m.pts = entry.pts;
    m.id = entry.id;
    if (sps.vui) {
        if (sps.vui->colour_description) m.matrix_coefficients = sps.vui->colour_description->matrix_coefficients;
        m.full_range = sps.vui->video_full_range_flag;
    }
    return m;
}

void H264Decoder::start_picture(H264DecoderState& s, const H264SliceHeader& h, std::shared_ptr<const H264Sps> sps,
                                int64_t pts) {
    const H264Sps& n = *sps;
    const H264Sps* a = s.active_sps.get();
    // A first SPS, or a change in size or reference count, outputs every waiting picture first,
    // then empties the DPB and the engine and restarts POC and frame_num tracking.
    if (!a || a->pic_width_in_mbs != n.pic_width_in_mbs || a->frame_height_in_mbs() != n.frame_height_in_mbs() ||
        a->max_num_ref_frames != n.max_num_ref_frames) {
        while (bump(s)) {
        }
        s.dpb.clear();
        send_message(s, EngineMessage{EngineMessage::Clear{}});
        reset_order_state(s);
    }
    s.active_sps = sps;
    if (!h.idr_pic_flag) {
        const uint32_t max_frame_num = 1u << n.log2_max_frame_num;
        // A repeat of the previous reference frame_num or its successor is normal; any other value
        // is a gap. The fill must run before the POC is computed because it moves
        // poc_state.prev_frame_num forward.
        if (h.frame_num != s.prev_ref_frame_num && h.frame_num != ((s.prev_ref_frame_num + 1) & (max_frame_num - 1)))
            fill_frame_num_gap(s, h, n);
    }
    CurrentPicture c;
    c.poc = poc::compute(s.poc_state, n, h);
    c.output_allowed = recovery(s, h, n, c.poc.pic_order_cnt);
    c.entry.width_mbs = n.pic_width_in_mbs;
    c.entry.height_mbs = n.frame_height_in_mbs();
    c.entry.pts = pts;
    c.entry.serial = ++s.pictures_started;
    // An empty motion cell for now, shared with the slice job through the entry.
    c.entry.motion = std::make_shared<MotionFieldCell>();
    // The id is taken after any gap ids, so invented frames take the ids just before this
    // picture's.
    c.entry.id = take_picture_id(s);
    c.entry.poc = c.poc.pic_order_cnt;
    c.entry.frame_num = h.frame_num;
    c.header = h;
    c.sps = std::move(sps);
    c.pts = pts;
    s.current = std::move(c);
}

void H264Decoder::push_slice(CurrentPicture& picture, SliceRecord record) {
    picture.slices.push_back(std::move(record));
}

void H264Decoder::finish_picture(H264DecoderState& s) {
    if (!s.current) return;
    // The picture is moved out and cleared first, so nothing below sees it as still open.
    CurrentPicture c = std::move(*s.current);
    s.current.reset();
    const H264Sps& sps = *c.sps;
    const H264SliceHeader& h = c.header;
    DpbEntry entry = std::move(c.entry);

    std::optional<int32_t> concealment;
    uint64_t best = 0;
    for (const DpbEntry& e : s.dpb) {
        // Concealment uses the newest entry, by serial, that is a reference or still waits for
        // output; with none, the job gets an empty value.
        if ((e.reference != 0 || e.needed_for_output) && (!concealment || e.serial >= best)) {
            concealment = e.id;
            best = e.serial;
        }
    }
    auto slot = std::make_shared<ResultSlot>();
    SliceJob job{std::move(c.slices),
                 concealment,
                 entry.motion,
                 slot,
                 s.counters,
                 s.generation,
                 s.buffers,
                 entry.width_mbs,
                 entry.height_mbs,
                 s.generation->load(std::memory_order_acquire),
                 entry.id};
    std::optional<H264Error> job_error;
    if (s.executor) {
        s.executor->spawn(QueuedSliceJob(std::move(job)));
    } else if (auto decoded = decode_slice(std::move(job)); !decoded) {
        job_error = decoded.error();
    }
    // The engine gets the picture's result slot whether the job was queued, ran or failed.
    send_message(s, EngineMessage{EngineMessage::DecodePicture{std::move(slot)}});
    s.counters->pictures.fetch_add(1, std::memory_order_relaxed);
    // A picture before recovery is still marked as a reference but is never output.
    entry.needed_for_output = c.output_allowed ? 1 : 0;

    const uint32_t max_frame_num = 1u << sps.log2_max_frame_num;
    bool mmco5 = false;
    if (h.nal_ref_idc != 0) {
        static const DecRefPicMarking no_marking;
        mmco5 = h264_dpb::mark_references(s.dpb, entry, h.dec_ref_pic_marking ? *h.dec_ref_pic_marking : no_marking,
                                          h.idr_pic_flag, max_refs(sps), h.frame_num, max_frame_num,
                                          s.max_long_term_frame_idx);
        if (mmco5) {
            s.leading_poc_limit.reset();
            // Operation 5 rebases the picture to POC 0 and frame_num 0; temp is the top POC minus
            // the smaller field POC, computed unsigned so it cannot overflow: top 12 and bottom 10
            // give 2, top 10 and bottom 12 give 0.
            const int32_t bottom = std::min(c.poc.top_field_order_cnt, c.poc.bottom_field_order_cnt);
            const int32_t temp =
                static_cast<int32_t>(static_cast<uint32_t>(c.poc.top_field_order_cnt) - static_cast<uint32_t>(bottom));
            entry.poc = 0;
            entry.frame_num = 0;
            s.poc_state.prev_frame_num = 0;
            s.poc_state.prev_frame_num_offset = 0;
            s.prev_ref_frame_num = 0;
            // POC type 0 then counts on from an msb of 0 and an lsb of temp.
            if (sps.pic_order_cnt_type == 0) {
                s.poc_state.prev_pic_order_cnt_msb = 0;
                s.poc_state.prev_pic_order_cnt_lsb = temp;
            }
        } else {
            s.poc_state.prev_frame_num = h.frame_num;
            s.poc_state.prev_frame_num_offset = c.poc.frame_num_offset;
            s.prev_ref_frame_num = h.frame_num;
            if (sps.pic_order_cnt_type == 0) {
                // The msb is the top POC minus its lsb, so the next picture can rebuild its own
                // POC from it.
                s.poc_state.prev_pic_order_cnt_msb =
                    static_cast<int32_t>(static_cast<uint32_t>(c.poc.top_field_order_cnt) - h.pic_order_cnt_lsb);
                s.poc_state.prev_pic_order_cnt_lsb = static_cast<int32_t>(h.pic_order_cnt_lsb);
            }
        }
    } else {
        // A non-reference picture moves the frame_num state POC needs but not prev_ref_frame_num,
        // which the gap check compares against.
        entry.reference = 0;
        s.poc_state.prev_frame_num = h.frame_num;
        s.poc_state.prev_frame_num_offset = c.poc.frame_num_offset;
    }

    // An IDR or operation 5 outputs every waiting picture before the current one joins the DPB,
    // since POCs count from zero again.
    if (h.idr_pic_flag || mmco5) {
        while (bump(s)) {
        }
    }
    evict_unused(s);
    const size_t size = h264_params::dpb_size(sps);
    // Whether any waiting picture comes before this one in output order.
    const bool waiting_before = std::any_of(
        s.dpb.begin(), s.dpb.end(), [&](const DpbEntry& e) { return e.needed_for_output && e.poc < entry.poc; });
    // Neither a reference nor to be shown: the engine drops it and it never enters the DPB.
    if (entry.reference == 0 && !entry.needed_for_output) {
        send_message(s, EngineMessage{EngineMessage::Remove{entry.id}});
    } else if (entry.reference == 0 && !waiting_before && s.dpb.size() >= size) {
        EngineMessage::Output output = output_message(sps, entry);
        output.last_use = true;
        send_message(s, EngineMessage{output});
        send_message(s, EngineMessage{EngineMessage::Remove{entry.id}});
    } else {
        // Making room never outputs a picture that follows the current one:
        // a leading picture after an I picture of an open GOP waits beside it.
        const auto next_precedes = [&] {
            const DpbEntry* next = nullptr;
            for (const DpbEntry& e : s.dpb)
                if (e.needed_for_output && (!next || e.poc < next->poc)) next = &e;
            return next && next->poc < entry.poc;
        };
        // Room is made by output only while the earliest waiting picture precedes the current one;
        // otherwise the push goes ahead with the DPB full.
        while (s.dpb.size() >= size && next_precedes() && bump(s)) {
        }
        s.dpb.push_back(std::move(entry));
        size_t limit = size;
        // Reorder limit: with POC type 2 output order is decode order, so nothing waits; otherwise
        // max_num_reorder_frames capped at the DPB size, or the DPB size itself.
        if (sps.pic_order_cnt_type == 2) limit = 0;
        else if (sps.vui && sps.vui->max_num_reorder_frames)
            limit = std::min<size_t>(*sps.vui->max_num_reorder_frames, size);
        for (;;) {
            const auto waiting = static_cast<size_t>(
                std::count_if(s.dpb.begin(), s.dpb.end(), [](const DpbEntry& e) { return e.needed_for_output != 0; }));
            // Outputs smallest POCs until no more than limit pictures wait, or nothing is left to
            // output.
            if (waiting <= limit || !bump(s)) break;
        }
    }
    // A slice error surfaces only after the picture has been placed.
    if (job_error && !s.pending_error) s.pending_error = job_error;
}

bool H264Decoder::bump(H264DecoderState& s) {
    // best equal to the DPB size means none found yet.
    size_t best = s.dpb.size();
    for (size_t i = 0; i < s.dpb.size(); ++i)
        if (s.dpb[i].needed_for_output && (best == s.dpb.size() || s.dpb[i].poc < s.dpb[best].poc)) best = i;
    if (best == s.dpb.size()) return false;
    DpbEntry& e = s.dpb[best];
    // Without an active SPS the picture is only marked as output and no message is sent.
    if (s.active_sps) {
        EngineMessage::Output output = output_message(*s.active_sps, e);
        // last_use tells the engine the picture is no longer a reference.
        output.last_use = e.reference == 0;
        send_message(s, EngineMessage{output});
    }
    e.needed_for_output = 0;
    // Only non-reference entries leave here; a reference stays until marking releases it.
    if (e.reference == 0) remove_entry(s, best);
    return true;
}

void H264Decoder::evict_unused(H264DecoderState& s) {
    // i advances only when nothing was removed, since remove_entry moves the last entry into i.
    for (size_t i = 0; i < s.dpb.size();) {
        if (s.dpb[i].reference == 0 && !s.dpb[i].needed_for_output) remove_entry(s, i);
        else ++i;
    }
}

RefLists H264Decoder::slice_ref_lists(H264DecoderState& s, const H264SliceHeader& h, const H264Sps& sps, int32_t poc) {
    // Intra slices predict from nothing, so both lists stay empty.
    if (h.slice_type == SliceI || h.slice_type == SliceSI) return {};
    const std::array<h264_dpb::DpbRefList, 2> lists = h264_dpb::build_ref_lists(s.dpb, h, sps.log2_max_frame_num, poc);
    std::optional<size_t> substitute;
    bool any_empty = false;
    // A missing list entry will take the first present one, list 0 scanned before list 1.
    for (const auto& list : lists)
        for (const auto& e : list) {
            if (!e) any_empty = true;
            else if (!substitute) substitute = e;
        }
    // Failing that, the newest DPB entry by serial stands in, reference or not.
    if (any_empty && !substitute) {
        for (size_t i = 0; i < s.dpb.size(); ++i)
            if (!substitute || s.dpb[i].serial > s.dpb[*substitute].serial) substitute = i;
    }
    if (any_empty && !substitute) {
        // Nothing to predict from: a grey reference frame stands in.
        const int32_t id = take_picture_id(s);
        const size_t w = sps.pic_width_in_mbs, height = sps.frame_height_in_mbs();
        send_message(s, EngineMessage{EngineMessage::FillFrameNumGap{{id}, std::nullopt, w, height}});
        DpbEntry e;
        e.width_mbs = w;
        e.height_mbs = height;
        e.motion = h264_dpb::new_motion_field_cell(inter_mb::new_motion_field(w, height));
        e.id = id;
        e.poc = poc;
        e.frame_num = h.frame_num - 1;
        e.reference = 1;
        e.non_existing = 1;
        s.dpb.push_back(std::move(e));
        // Pushed before the lists are copied, so its index is valid in the result.
        substitute = s.dpb.size() - 1;
    }
    RefLists out;
    for (size_t l = 0; l < 2; ++l) {
        auto& dst = l == 0 ? out.l0 : out.l1;
        for (const auto& e : lists[l]) {
            const size_t i = e ? *e : *substitute;
            const DpbEntry& d = s.dpb[i];
            // Each entry keeps its DPB index, POC, id and whether it is long-term; indices hold
            // only until the DPB next changes.
            dst.push_back({i, d.poc, d.id, d.reference == 2});
        }
    }
    return out;
}

std::shared_ptr<MotionFieldCell> H264Decoder::colocated_motion(const H264DecoderState& s, const RefLists& lists) {
    // Null when list 1 is empty or its first index no longer lies in the DPB.
    if (lists.l1.empty() || lists.l1[0].dpb_index >= s.dpb.size()) return nullptr;
    return s.dpb[lists.l1[0].dpb_index].motion;
}

void H264Decoder::reset_state(H264DecoderState& s) {
    // Drops the open picture and the DPB without outputting anything.
    s.current.reset();
    s.dpb.clear();
    // Raising the generation sets slice jobs built before the reset apart from later ones.
    s.generation->fetch_add(1, std::memory_order_acq_rel);
    send_message(s, EngineMessage{EngineMessage::Clear{}});
    if (s.sink) {
        // Waits for the sink's thread and takes what it produced, which is then cleared with the
        // rest of the queue, so nothing from before the reset stays queued.
        s.sink->wait_idle();
        s.sink->take_output(s.output_queue);
    }
    s.output_queue.clear();
    reset_order_state(s);
    // Refusal, memory and damage flags and recovery tracking start over, so output waits again for
    // an IDR or a recovery point.
    s.refusal.reset();
    s.out_of_memory.reset();
    s.damage.reset();
    s.packet_damaged = false;
    s.recovered = false;
    s.recovery_frame_cnt.reset();
    s.recovery_frame_num.reset();
    s.leading_poc_limit.reset();
}

}  // namespace slx::h264
