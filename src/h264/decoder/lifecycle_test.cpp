/*
 * Tests the decoder's lifecycle from two sides: whole streams built with the test writer go
 * through a decoder and the frames that come out are checked, while H264DecoderState or a bare DPB
 * vector is driven directly through start_picture, reset_state and mark_references. Stream and
 * OneMbStream build the parameter sets and IDR packets, and skipped_p_picture writes a
 * one-macroblock P slice by hand so frame_num and marking operations can be chosen freely. The
 * cases cover cropping, output order and direct output, flushing on SPS change, id wrap, frame_num
 * gaps, sliding-window and adaptive marking across frame_num wrap, and DPB bounds with and without
 * threads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h264/decoder/decoder.hpp"
#include "h264/picture/dpb.hpp"
#include "testing/h264_writer.hpp"
#include "testing/video_fixture.hpp"

namespace slx::h264 {
namespace {

namespace w = test::h264w;

TEST(OutputMessage, CropUnits) {
    H264Sps s;
    s.pic_width_in_mbs = 11;
    s.pic_height_in_map_units = 5;
    s.frame_mbs_only_flag = false;  // frames of 10 macroblock rows, crop unit 4 rows
    s.cropping = std::array<uint32_t, 4>{0, 0, 0, 6};
    const auto m = H264Decoder::output_message(s, DpbEntry{});
    // Width is 11 * 16 = 176; 6 units of 4 rows take 24 of the 160 rows.
    EXPECT_EQ(m.width, 176u);
    EXPECT_EQ(m.height, 136u);
    s.frame_mbs_only_flag = true;
    s.pic_height_in_map_units = 9;
    s.cropping = std::array<uint32_t, 4>{1, 2, 1, 0};
    const auto c = H264Decoder::output_message(s, DpbEntry{});
    // Frame-only units are 2 in both directions: left 1 and right 2 take 6 columns, 176 - 6 = 170,
    // and top 1 takes 2 of 144 rows.
    EXPECT_EQ(c.crop_left, 2u);
    EXPECT_EQ(c.crop_top, 2u);
    EXPECT_EQ(c.width, 170u);
    EXPECT_EQ(c.height, 142u);
    // Left and right covering the whole width: the cropping is ignored as a whole.
    s.cropping = std::array<uint32_t, 4>{44, 44, 1, 0};
    // (44 + 44) * 2 = 176 is not below the width 176, so the top offset is dropped as well.
    const auto ignored = H264Decoder::output_message(s, DpbEntry{});
    EXPECT_EQ(ignored.width, 176u);
    EXPECT_EQ(ignored.height, 144u);
    EXPECT_EQ(ignored.crop_top, 0u);
}

struct Stream {
    w::SpsFields sps;
    w::PpsFields pps;
    std::vector<uint8_t> parameter_sets() const {
        // NAL types 7 and 8, SPS then PPS, in one packet with nal_ref_idc 3.
        return w::packet({w::nal(3, 7, w::sps_rbsp(sps)), w::nal(3, 8, w::pps_rbsp(pps))});
    }
    std::vector<uint8_t> idr(unsigned idr_id = 0) const {
        w::SliceFields f;
        f.idr_pic_id = idr_id;
        test::BitWriter b = w::slice_header(f);
        // One grey macroblock per map unit fills the picture.
        w::grey_macroblocks(b, size_t{sps.width_mbs} * sps.height_map_units);
        b.trailing();
        // NAL type 5, an IDR slice.
        return w::packet({w::nal(3, 5, b.data())});
    }
};

std::vector<VideoFrame> run(const std::vector<std::vector<uint8_t>>& packets) {
    auto d = H264Decoder::create(test::video_track("h264"), {}, {});
    std::vector<Packet> p(packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        p[i].data = packets[i];
        // pts is the packet index, so the parameter set packet takes pts 0 and the first picture
        // pts 1.
        p[i].pts = static_cast<int64_t>(i);
    }
    return test::decode_all(**d, p).frames;
}

TEST(Lifecycle, IdrPicturesComeOutInDecodeOrder) {
    Stream s;
    const auto frames = run({s.parameter_sets(), s.idr(0), s.idr(1), s.idr(2)});
    ASSERT_EQ(frames.size(), 3u);
    // Each IDR outputs the waiting pictures before itself, so output follows decode order: pts 1,
    // 2, 3.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(frames[i].pts, static_cast<int64_t>(i + 1));
}

TEST(Lifecycle, NonReferencePictureIsOutputDirectlyWhenTheDpbIsFull) {
    // 396 macroblocks at level 1.0: a DPB of one frame.
    Stream s;
    s.sps.level_idc = 10;
    s.sps.width_mbs = 22;
    s.sps.height_map_units = 18;
    w::SliceFields f;
    f.idr = false;
    // nal_ref_idc 0 and frame_num 1 make a non-reference picture right after the IDR.
    f.nal_ref_idc = 0;
    f.frame_num = 1;
    test::BitWriter b = w::slice_header(f);
    w::grey_macroblocks(b, 396);
    b.trailing();
    auto d = H264Decoder::create(test::video_track("h264"), {}, {});
    auto& h = static_cast<H264Decoder&>(**d);
    // NAL type 1 with nal_ref_idc 0 carries the non-reference slice.
    for (const auto& packet : {s.parameter_sets(), s.idr(0), w::packet({w::nal(0, 1, b.data())})}) {
        Packet p;
        p.data = packet;
        ASSERT_TRUE(h.send_packet(p));
    }
    // The IDR picture stays as the reference; the other never entered the DPB.
    ASSERT_EQ(h.state().dpb.size(), 1u);
    EXPECT_EQ(h.state().dpb[0].reference, 1);
    // The engine holds only the IDR too, since the direct output sends Remove right after Output.
    EXPECT_EQ(h.state().engine.store().size(), 1u);
    int frames = 0;
    while (h.receive_frame()) ++frames;
    // Both the IDR and the directly output picture reach the caller.
    EXPECT_EQ(frames, 2);
}

TEST(Lifecycle, SizeChangeOutputsEveryWaitingPictureFirst) {
    Stream small, large;
    // Width 4 macroblocks gives 64 samples against the default's 32; each size change outputs the
    // waiting picture before clearing, so all three come out in order.
    large.sps.width_mbs = 4;
    const auto frames = run({small.parameter_sets(), small.idr(0), large.parameter_sets(), large.idr(1),
                             small.parameter_sets(), small.idr(0)});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].width, 32u);
    EXPECT_EQ(frames[1].width, 64u);
    EXPECT_EQ(frames[2].width, 32u);
}

TEST(Lifecycle, PictureIdsWrap) {
    H264DecoderState s;
    s.next_picture_id = 2147483647;
    H264Sps sps;
    sps.pic_width_in_mbs = sps.pic_height_in_map_units = 1;
    H264SliceHeader h;
    h.idr_pic_flag = true;
    // An IDR start takes id 2147483647 and leaves the counter at 1.
    H264Decoder::start_picture(s, h, std::make_shared<const H264Sps>(sps), 0);
    EXPECT_EQ(s.current->entry.id, 2147483647);
    EXPECT_EQ(s.next_picture_id, 1u);
}

TEST(Lifecycle, FrameNumGapAfterResetIsFilledWithGreyFrames) {
    H264DecoderState s;
    H264Sps sps;
    sps.pic_width_in_mbs = sps.pic_height_in_map_units = 1;
    sps.max_num_ref_frames = 2;
    sps.pic_order_cnt_type = 2;
    sps.log2_max_frame_num = 4;
    H264SliceHeader h;
    h.frame_num = 7;
    h.nal_ref_idc = 1;
    // A non-IDR frame_num 7 on a fresh state: (7 - 0 - 1) & 15 = 6 missing, capped at
    // max_num_ref_frames 2, so frames 5 and 6 are invented.
    H264Decoder::start_picture(s, h, std::make_shared<const H264Sps>(sps), 0);
    ASSERT_EQ(s.dpb.size(), 2u);
    EXPECT_EQ(s.dpb[0].frame_num, 5u);
    EXPECT_EQ(s.dpb[1].frame_num, 6u);
    EXPECT_EQ(s.dpb[1].non_existing, 1);
    // Without a sink the engine ran inline and holds both invented frames.
    EXPECT_EQ(s.engine.store().size(), 2u);
    H264Decoder::reset_state(s);
    EXPECT_TRUE(s.dpb.empty());
    EXPECT_FALSE(s.current);
    // reset_state raised the generation once.
    EXPECT_EQ(s.generation->load(), 1u);
}

// Invented frames take the largest POC of the DPB as it stands when each is
// made, so the later ones see the earlier; an empty DPB gives 0.
TEST(Lifecycle, FrameNumGapPocIsTheLargestInTheDpb) {
    const struct {
        const char* name;
        std::vector<int32_t> stored;
        std::vector<int32_t> invented;
    } cases[] = {
        {"empty", {}, {0, 0}},
        {"positive", {4, 10, 2}, {10, 10}},
        {"mixed", {-6, 3}, {3, 3}},
        {"all negative", {-8, -2, -5}, {-2, -2}},
    };
    for (const auto& c : cases) {
        H264DecoderState s;
        H264Sps sps;
        sps.pic_width_in_mbs = sps.pic_height_in_map_units = 1;
        // Eight references keep the sliding window from releasing stored frames during the fill.
        sps.max_num_ref_frames = 8;
        sps.pic_order_cnt_type = 2;
        sps.log2_max_frame_num = 4;
        s.active_sps = std::make_shared<const H264Sps>(sps);
        for (size_t i = 0; i < c.stored.size(); ++i) {
            DpbEntry e;
            e.width_mbs = e.height_mbs = 1;
            e.id = static_cast<int32_t>(i + 1);
            e.serial = ++s.pictures_started;
            e.poc = c.stored[i];
            e.frame_num = static_cast<uint32_t>(i + 1);
            e.reference = 1;
            s.dpb.push_back(e);
        }
        // ids and prev_ref_frame_num continue from the stored frames, so frame_num + 3 leaves
        // exactly two out.
        s.next_picture_id = static_cast<uint32_t>(c.stored.size() + 1);
        s.prev_ref_frame_num = static_cast<uint32_t>(c.stored.size());
        H264SliceHeader h;
        h.frame_num = s.prev_ref_frame_num + 3;  // two frame_nums missing
        h.nal_ref_idc = 1;
        H264Decoder::start_picture(s, h, s.active_sps, 0);
        std::vector<int32_t> invented;
        for (const DpbEntry& e : s.dpb)
            if (e.non_existing) invented.push_back(e.poc);
        EXPECT_EQ(invented, c.invented) << c.name;
    }
}

// mark_references takes the DPB, the current entry, its marking, the IDR flag, the reference
// bound, frame_num, MaxFrameNum and the long-term bound, and its result is true when operation 5
// was met.
TEST(Marking, IdrSlidingWindowAndOperations) {
    std::vector<DpbEntry> dpb(3);
    for (uint32_t i = 0; i < 3; ++i) {
        dpb[i].reference = 1;
        dpb[i].frame_num = i + 13;  // 13, 14, 15
    }
    DpbEntry current;
    int32_t max_lt = 5;
    DecRefPicMarking long_term;
    long_term.long_term_reference_flag = true;
    std::vector<DpbEntry> idr_dpb = dpb;
    // An IDR with long_term_reference_flag makes the current picture long-term, sets the bound to
    // 0 and releases every stored frame.
    EXPECT_FALSE(h264_dpb::mark_references(idr_dpb, current, long_term, true, 1, 0, 16, max_lt));
    EXPECT_EQ(current.reference, 2);
    EXPECT_EQ(max_lt, 0);
    for (const DpbEntry& e : idr_dpb) EXPECT_EQ(e.reference, 0);
    // Sliding window after frame_num wrap: current 1, so 13 is the oldest (PicNum -3).
    std::vector<DpbEntry> window = dpb;
    // With three references allowed and three stored, one must go for the current picture.
    h264_dpb::mark_references(window, current, DecRefPicMarking{}, false, 3, 1, 16, max_lt);
    EXPECT_EQ(window[0].reference, 0);
    EXPECT_EQ(window[1].reference, 1);
    // Long-term entries count but are never dropped by the window.
    std::vector<DpbEntry> all_long = dpb;
    for (uint32_t i = 0; i < 3; ++i) {
        all_long[i].reference = 2;
        all_long[i].long_term_frame_idx = 2 - i;
    }
    h264_dpb::mark_references(all_long, current, DecRefPicMarking{}, false, 4, 1, 16, max_lt);
    for (const DpbEntry& e : all_long) EXPECT_EQ(e.reference, 2);
    // Beyond the bound, the smallest LongTermFrameIdx goes first.
    h264_dpb::mark_references(all_long, current, DecRefPicMarking{}, false, 2, 1, 16, max_lt);
    EXPECT_EQ(all_long[0].reference, 2);
    EXPECT_EQ(all_long[1].reference, 0);
    EXPECT_EQ(all_long[2].reference, 0);
    // Operation 1 then 5.
    DecRefPicMarking ops;
    ops.adaptive_ref_pic_marking_mode_flag = true;
    ops.operations = {{MmcoOp::ShortTermUnused, 1, 0}};  // PicNum 1 - 2 = -1: frame 15
    std::vector<DpbEntry> adaptive = dpb;
    EXPECT_FALSE(h264_dpb::mark_references(adaptive, current, ops, false, 3, 1, 16, max_lt));
    EXPECT_EQ(adaptive[2].reference, 0);
    ops.operations.push_back({MmcoOp::AllUnused, 0, 0});
    // Adding operation 5 makes the call return true and resets the long-term bound to -1, allowing
    // none.
    EXPECT_TRUE(h264_dpb::mark_references(adaptive, current, ops, false, 3, 1, 16, max_lt));
    EXPECT_EQ(max_lt, -1);
}

// A run of frames whose frame_num wraps past MaxFrameNum 16, with at most 4
// reference frames: the short-term frame_nums and the long-term
// LongTermFrameIdx:frame_num pairs after each frame is marked.
TEST(Marking, FrameNumWrapAcrossOperations) {
    using Op = MmcoOp;
    const struct {
        uint32_t frame_num;
        std::vector<MmcoOp> ops;  // empty: sliding window
        std::string short_term, long_term;
    } steps[] = {
        {0, {}, "13 14 15 0", ""},
        {1, {}, "14 15 0 1", ""},  // 13 (FrameNumWrap -3) is the oldest, not 0
        // PicNum 1 is frame 1; PicNum -2 is frame 14, which becomes LongTermFrameIdx 0.
        {2,
         {{Op::MaxLongTermFrameIdx, 2, 0}, {Op::ShortTermUnused, 0, 0}, {Op::ShortTermToLongTerm, 3, 0}},
         "15 0 2",
         "0:14"},
        // PicNum -1 is frame 15; the current frame becomes LongTermFrameIdx 1.
        {3, {{Op::ShortTermUnused, 3, 0}, {Op::CurrentToLongTerm, 1, 0}}, "0 2", "0:14 1:3"},
        // PicNum 0 takes LongTermFrameIdx 1 from frame 3.
        {4, {{Op::ShortTermToLongTerm, 3, 1}}, "2 4", "0:14 1:0"},
        {5, {{Op::LongTermUnused, 0, 0}}, "2 4 5", "1:0"},
        {6, {{Op::MaxLongTermFrameIdx, 1, 0}}, "2 4 5 6", ""},
        {7, {{Op::ShortTermUnused, 4, 0}, {Op::CurrentToLongTerm, 0, 0}}, "4 5 6", "0:7"},
        // Everything released; the current frame counts as frame_num 0 from now on.
        {8, {{Op::AllUnused, 0, 0}}, "0", ""},
        {1, {}, "0 1", ""},
        // Operation 5 left no long-term index allowed until operation 4 allows one.
        {2, {{Op::CurrentToLongTerm, 0, 0}}, "0 1 2", ""},
        {3, {{Op::MaxLongTermFrameIdx, 1, 0}, {Op::CurrentToLongTerm, 0, 0}}, "0 1 2", "0:3"},
        {4, {}, "1 2 4", "0:3"},
    };
    std::vector<DpbEntry> dpb(3);
    for (uint32_t i = 0; i < 3; ++i) {
        dpb[i].reference = 1;
        dpb[i].frame_num = 13 + i;
    }
    int32_t max_lt = -1;
    for (const auto& step : steps) {
        DpbEntry current;
        current.frame_num = step.frame_num;
        DecRefPicMarking marking;
        marking.adaptive_ref_pic_marking_mode_flag = !step.ops.empty();
        marking.operations = step.ops;
        // After operation 5 the current frame is stored as frame_num 0, as finish_picture does.
        if (h264_dpb::mark_references(dpb, current, marking, false, 4, step.frame_num, 16, max_lt))
            current.frame_num = 0;
        // Released entries are dropped before the current frame is appended, standing in for the
        // decoder's own DPB handling.
        std::erase_if(dpb, [](const DpbEntry& e) { return e.reference == 0; });
        dpb.push_back(current);
        std::string short_term, long_term;
        for (const DpbEntry& e : dpb) {
            // Short-term frames print as frame_num and long-term ones as
            // LongTermFrameIdx:frame_num, both in DPB order.
            std::string& out = e.reference == 1 ? short_term : long_term;
            if (!out.empty()) out += ' ';
            out += e.reference == 1 ? std::to_string(e.frame_num)
                                    : std::to_string(e.long_term_frame_idx) + ":" + std::to_string(e.frame_num);
        }
        EXPECT_EQ(short_term, step.short_term) << "frame_num " << step.frame_num;
        EXPECT_EQ(long_term, step.long_term) << "frame_num " << step.frame_num;
    }
}

using MarkingOps = std::optional<std::vector<std::pair<unsigned, unsigned>>>;

// One 16x16 P picture that skips its macroblock and marks references with
// the sliding window or adaptively with the given operations (kind, value).
std::vector<uint8_t> skipped_p_picture(unsigned frame_num, const MarkingOps& ops) {
    test::BitWriter b;
    // first_mb_in_slice 0, slice_type 5 (P), PPS 0 and a four-bit frame_num, so frame_num wraps
    // every 16 pictures.
    b.ue(0).ue(5).ue(0).u(4, frame_num % 16);
    b.flag(false).flag(false);  // no override, no list modification
    // A present list, even an empty one, selects adaptive marking; each operation is its kind then
    // one value, and kind 0 ends the list.
    b.flag(ops.has_value());
    if (ops) {
        for (const auto& [kind, value] : *ops) b.ue(kind).ue(value);
        b.ue(0);
    }
    b.se(0).ue(1);  // slice_qp_delta, deblocking off
    b.ue(1);        // the macroblock is skipped
    b.trailing();
    // NAL type 1 with nal_ref_idc 2, so the picture is a reference and its marking is read.
    return w::packet({w::nal(2, 1, b.data())});
}

// A decoder, and the parameter sets and IDR of a 16x16 stream with 4 reference frames.
// On threads (slice threads and the frame sink) when asked.
struct OneMbStream {
    std::unique_ptr<VideoDecoder> holder;
    std::vector<std::vector<uint8_t>> packets;
    explicit OneMbStream(bool threaded = false) {
        Stream s;
        s.sps.width_mbs = s.sps.height_map_units = 1;
        s.sps.max_num_ref_frames = 4;
        const TrackInfo track = test::video_track("h264");
        holder = std::move(threaded ? *new_decoder(track, 2) : *H264Decoder::create(track, {}, {}));
        packets = {s.parameter_sets(), s.idr()};
    }
    // state() is reached through the concrete type, so both factories must yield an H264Decoder.
    H264Decoder& decoder() { return static_cast<H264Decoder&>(*holder); }
};

TEST(Lifecycle, FrameNumGapInventsUpToMaxNumRefFrames) {
    OneMbStream stream;
    H264Decoder& d = stream.decoder();
    auto& packets = stream.packets;
    for (unsigned f : {1u, 2u, 3u, 9u}) packets.push_back(skipped_p_picture(f, std::nullopt));
    std::vector<Packet> p(packets.size());
    for (size_t i = 0; i < packets.size(); ++i) p[i].data = packets[i];
    const auto decoded = test::decode_all(d, p);
    EXPECT_TRUE(decoded.errors.empty());
    EXPECT_EQ(decoded.frames.size(), 5u);  // invented frames are never output
    // 3 -> 9 leaves 5 out; 4 of them (5..8) are invented, then the window keeps 6..9.
    std::vector<uint32_t> refs;
    for (const DpbEntry& e : d.state().dpb)
        if (e.reference != 0) refs.push_back(e.frame_num);
    std::sort(refs.begin(), refs.end());
    EXPECT_EQ(refs, (std::vector<uint32_t>{6, 7, 8, 9}));
}

TEST(Lifecycle, AdaptiveMarkingThatReleasesNothingStaysBounded) {
    // Variant 0 starts with an empty list, variant 1 sends empty lists throughout, and variant 2
    // first sets the long-term bound with operation 4.
    const std::vector<std::vector<std::pair<unsigned, unsigned>>> first_ops{{}, {}, {{4, 5}}};
    for (int run = 0; run < 6; ++run) {
        const int variant = run % 3;
        // Runs 3 to 5 repeat the three variants on the threaded decoder.
        const bool threaded = run >= 3;
        OneMbStream stream(threaded);
        H264Decoder& d = stream.decoder();
        auto& packets = stream.packets;
        for (unsigned i = 1; i <= 1000; ++i) {
            MarkingOps ops =
                i == 1 ? first_ops[static_cast<size_t>(variant)] : std::vector<std::pair<unsigned, unsigned>>{};
            // Operation 6 with index i - 1 asks for a fresh, ever larger long-term index on each
            // picture.
            if (variant != 1) ops->emplace_back(6, i - 1);  // the current picture to a new long-term index
            packets.push_back(skipped_p_picture(i, ops));
        }
        size_t frames = 0;
        for (size_t i = 0; i < packets.size(); ++i) {
            Packet p;
            p.data = packets[i];
            p.pts = static_cast<int64_t>(i);
            ASSERT_TRUE(d.send_packet(p)) << i;
            while (d.receive_frame()) ++frames;
            const H264DecoderState& st = d.state();
            if (!st.active_sps) continue;
            // One over the DPB size is allowed, since finish_picture can add the current picture
            // to a full DPB.
            const size_t bound = h264_params::dpb_size(*st.active_sps) + 1;
            const auto refs =
                std::count_if(st.dpb.begin(), st.dpb.end(), [](const DpbEntry& e) { return e.reference != 0; });
            // After any packet no more than max_num_ref_frames 4 remain references, even in
            // variant 1 where marking releases nothing.
            ASSERT_LE(refs, 4) << "variant " << variant << " packet " << i;
            ASSERT_LE(st.dpb.size(), bound);
            if (!threaded) {  // the sink's engine belongs to its thread
                ASSERT_LE(st.engine.store().size(), bound);
            }
        }
        // Draining outputs what still waits; all 1001 pictures, the IDR included, must come out.
        ASSERT_TRUE(d.drain());
        while (d.receive_frame()) ++frames;
        EXPECT_EQ(frames, 1001u) << "variant " << variant << (threaded ? " threaded" : "");
    }
}

}  // namespace
}  // namespace slx::h264
