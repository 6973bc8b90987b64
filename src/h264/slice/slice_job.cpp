/*
 * Parses one picture's slices in order within a single job. Each slice gets a fresh SliceContext
 * over shared result buffers and is parsed by the CABAC or CAVLC decoder, and its started range is
 * recorded. Records that no slice wrote are blanked, and macroblocks that no slice started lose
 * their motion. The motion field and then the result are published. QueuedSliceJob wraps a job so
 * it publishes once, whether it runs or is dropped.
 */
#include "h264/slice/slice_job.hpp"

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "h264/slice/mb_runs.hpp"

namespace slx::h264 {

H264Result<void> decode_slice(SliceJob job) {
    const size_t w = job.width_mbs, h = job.height_mbs;
    SliceResultPtr result = job.buffers->slice_result_to_fill(w, h);
    std::shared_ptr<MotionField> motion = job.buffers->motion_field_to_fill(w, h);
    result->slices.reserve(job.slices.size());
    const auto generation_changed = [&] {
        return job.generation->load(std::memory_order_acquire) != job.generation_at_spawn;
    };
    // The generation is checked before the first slice and after each slice; a change stops the
    // loop and marks the result cancelled.
    bool cancelled = generation_changed();
    std::optional<H264Error> first_error;
    // The records are recycled ones: those no slice wrote are blanked, the
    // stretches before a slice's first macroblock before it reads them as
    // neighbours, the rest at the end.
    const auto blank = [&](size_t first, size_t end) {
        std::fill(result->mb_info.begin() + static_cast<ptrdiff_t>(first),
                  result->mb_info.begin() + static_cast<ptrdiff_t>(end), MbInfo{});
    };
    MacroblockRuns started, written;

    for (size_t i = 0; i < job.slices.size() && !cancelled; ++i) {
        SliceRecord& record = job.slices[i];
        const size_t first_mb = record.header.first_mb_in_slice;
        // Blanks the unwritten records below this slice's first macroblock and marks them written,
        // so each is blanked once even when slices arrive out of order.
        written.fill_gaps(std::min(first_mb, w * h), blank);
        auto ctx = std::make_unique<SliceContext>();
        ctx->slice_number = static_cast<uint16_t>(i + 1);
        ctx->qp = record.pps->pic_init_qp + record.header.slice_qp_delta;
        ctx->constrained_intra_pred_flag = record.pps->constrained_intra_pred_flag;
        ctx->ref_lists = &record.ref_lists;
        ctx->sps = record.sps.get();
        ctx->pps = record.pps.get();
        ctx->header = &record.header;
        ctx->level_scale = record.level_scale.get();
        ctx->motion = motion.get();
        ctx->mb_info = &result->mb_info;
        ctx->coefficients = &result->coefficients;
        ctx->pcm = &result->pcm;
        ctx->colocated = record.colocated;
        ctx->width_mbs = w;
        ctx->height_mbs = h;
        ctx->poc = record.poc;
        ctx->slice_type = record.header.slice_type;
        // SIZE_MAX means that no macroblock was started, so a slice that fails before its first
        // one adds no run.
        ctx->mb_address = SIZE_MAX;

        H264Result<void> decoded;
        if (record.pps->entropy_coding_mode_flag) {
            // CABAC data starts at the first whole byte after the header: 37 header bits give byte
            // 5.
            decoded = slice::decode_cabac_slice_data(*ctx, record.rbsp, (record.header.header_bits + 7) / 8);
        } else {
            RbspReader reader(record.rbsp, record.header.header_bits);
            decoded = slice::decode_cavlc_slice_data(*ctx, reader);
        }
        // The slice started its macroblocks from its first to mb_address.
        if (ctx->mb_address != SIZE_MAX) {
            started.add(first_mb, ctx->mb_address + 1);
            written.add(first_mb, ctx->mb_address + 1);
        }
        if (decoded) {
            job.counters->slices_decoded.fetch_add(1, std::memory_order_relaxed);
        } else {
            job.counters->slices_failed.fetch_add(1, std::memory_order_relaxed);
            if (!first_error) first_error = decoded.error();
        }
        result->slices.push_back(std::move(record.entry));
        // Replacing the record drops what it still holds once its entry has been moved out.
        record = SliceRecord{};
        cancelled = generation_changed();
    }

    // Macroblocks no slice reached have no motion.
    const uint64_t missing = w * h - started.count();
    started.fill_gaps(w * h, [&](size_t first, size_t end) {
        blank(first, end);
        for (size_t a = first; a < end; ++a) inter_mb::mark_lists_unused(*motion, a % w, a / w);
    });
    // A cancelled job reports no missing macroblocks.
    if (!cancelled && missing > 0) job.counters->missing_mbs.fetch_add(missing, std::memory_order_relaxed);

    std::shared_ptr<const MotionField> shared = std::move(motion);
    // The motion field is published before the result slot is filled.
    job.motion_slot->publish(shared);
    result->motion = std::move(shared);
    result->concealment_ref = job.concealment_ref;
    result->width_mbs = w;
    result->height_mbs = h;
    result->picture_id = job.picture_id;
    result->cancelled = cancelled;
    {
        std::lock_guard guard(job.result_slot->lock);
        job.result_slot->result = std::move(result);
    }
    if (first_error) return fail(*first_error);
    return {};
}

QueuedSliceJob::~QueuedSliceJob() {
    // A job_ that has been emptied, by running or by a move, has nothing to publish.
    if (!job_) return;
    // Publishes a motion field and a result taken from the pool, marked cancelled, without parsing
    // anything.
    job_->motion_slot->publish(job_->buffers->motion_field(job_->width_mbs, job_->height_mbs));
    SliceResultPtr result = job_->buffers->slice_result(job_->width_mbs, job_->height_mbs);
    result->width_mbs = job_->width_mbs;
    result->height_mbs = job_->height_mbs;
    result->picture_id = job_->picture_id;
    result->cancelled = true;
    std::lock_guard guard(job_->result_slot->lock);
    job_->result_slot->result = std::move(result);
}

void QueuedSliceJob::operator()() {
    SliceJob job = std::move(*job_);
    // Resetting job_ before decoding keeps the destructor from publishing a second result.
    job_.reset();
    (void)decode_slice(std::move(job));
}

}  // namespace slx::h264
