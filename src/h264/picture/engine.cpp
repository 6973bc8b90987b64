#include "h264/picture/engine.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/picture/band_runner.hpp"
#include "h264/deblock/deblock.hpp"

namespace slx::h264 {

namespace {

// A block holds the luma plane, both chroma planes and one chroma row of
// room after them: a window of whole rows from any crop offset stays inside.
size_t block_bytes(size_t width_mbs, size_t height_mbs) { return 384 * width_mbs * height_mbs + 8 * width_mbs; }

// The three planes are carved one after another from a single block, with luma at 256 bytes per
// macroblock and each chroma plane at 64. For 2x1 macroblocks the strides are 32, 16 and 16, luma
// takes 512 bytes, Cb and Cr take 128 each, and block_bytes adds 16 spare bytes after Cr.
PictureBuffer lay_out(std::shared_ptr<uint8_t[]> samples, size_t width_mbs, size_t height_mbs) {
    PictureBuffer b;
    b.width_mbs = width_mbs;
    b.height_mbs = height_mbs;
    b.strides = {16 * width_mbs, 8 * width_mbs, 8 * width_mbs};
    const size_t luma = 256 * width_mbs * height_mbs, chroma = 64 * width_mbs * height_mbs;
    b.planes = {std::span(samples.get(), luma), std::span(samples.get() + luma, chroma),
                std::span(samples.get() + luma + chroma, chroma)};
    b.samples = std::move(samples);
    return b;
}

}  // namespace

namespace {

// Takes the slice result out of its slot, waiting with the shared back-off.
SliceResultPtr wait_for_result(ResultSlot& slot) {
    // The lock is held only while checking the slot, so the producer can store the result between
    // polls. There is no timeout: the call returns only once a result is present.
    uint32_t failed = 0;
    for (;;) {
        {
            std::lock_guard guard(slot.lock);
            if (slot.result) return std::move(slot.result);
        }
        back_off(failed);
    }
}

bool same_size(const PictureBuffer& b, size_t width_mbs, size_t height_mbs) {
    return b.width_mbs == width_mbs && b.height_mbs == height_mbs;
}

// Stands in the output for a picture whose samples could not be had.
OutputPicture out_of_memory(size_t width_mbs, size_t height_mbs) {
    OutputPicture o;
    o.width = 16 * width_mbs;
    o.height = 16 * height_mbs;
    o.out_of_memory = true;
    return o;
}

}  // namespace

// A recycled block is not cleared: every macroblock is reconstructed or
// concealed over it. Only one whose intra prediction a damaged stream makes
// impossible keeps what the block held, a picture's samples instead of grey.
PictureBuffer PictureEngine::alloc_picture(size_t width_mbs, size_t height_mbs) {
    // A failed take returns a default PictureBuffer whose null samples every caller tests.
    std::shared_ptr<uint8_t[]> samples = pool_.take(block_bytes(width_mbs, height_mbs), 128);
    if (!samples) return {};
    return lay_out(std::move(samples), width_mbs, height_mbs);
}

PictureBuffer PictureEngine::alloc_grey(size_t width_mbs, size_t height_mbs) {
    const size_t bytes = block_bytes(width_mbs, height_mbs);
    // The memset covers the whole block, including the spare row after Cr.
    std::shared_ptr<uint8_t[]> samples = pool_.take_for_overwrite(bytes);
    if (!samples) return {};
    std::memset(samples.get(), 128, bytes);
    return lay_out(std::move(samples), width_mbs, height_mbs);
}

// Had before the bands, which read it side by side.
bool PictureEngine::have_stand_in(const SliceResult& result) {
    const size_t w = result.width_mbs, h = result.height_mbs;
    const auto fits = [&](const PictureBuffer& b) { return same_size(b, w, h); };
    const auto has_refs = [](const SliceEntry& s) { return !s.ref_lists.l0.empty() || !s.ref_lists.l1.empty(); };
    // No grey block is needed when one of this size already exists, when some stored picture has
    // the size (resolve_refs falls back to it first), or when no slice has a reference list entry.
    if (fits(grey_) || std::any_of(store_.begin(), store_.end(), fits) ||
        std::none_of(result.slices.begin(), result.slices.end(), has_refs))
        return true;
    grey_ = {};  // the old size's block is let go before a new one is asked for
    grey_ = alloc_grey(w, h);
    return grey_.samples != nullptr;
}

const PictureBuffer* PictureEngine::find(int32_t id) const {
    for (const PictureBuffer& b : store_)
        if (b.id == id) return &b;
    return nullptr;
}

// Each entry resolves in three steps: first the stored picture with its id and the current size,
// then the first stored picture of that size, and finally grey_ with index 0. The fallback depends
// on store order, which erase changes.
std::vector<ResolvedRef> PictureEngine::resolve_refs(const std::vector<RefListEntry>& list, size_t width_mbs,
                                                     size_t height_mbs) const {
    std::vector<ResolvedRef> out;
    out.reserve(list.size());
    for (const RefListEntry& e : list) {
        std::optional<size_t> index;
        for (size_t i = 0; i < store_.size() && !index; ++i)
            if (store_[i].id == e.id && same_size(store_[i], width_mbs, height_mbs)) index = i;
        for (size_t i = 0; i < store_.size() && !index; ++i)
            if (same_size(store_[i], width_mbs, height_mbs)) index = i;
        out.push_back(recon::resolve_ref(index.value_or(0), e, index ? store_[*index] : grey_));
    }
    return out;
}

void PictureEngine::resolve_slice_refs(ReconContext& ctx, const SliceEntry& entry, uint16_t slice_number) const {
    ctx.refs[0] = resolve_refs(entry.ref_lists.l0, ctx.width_mbs, ctx.height_mbs);
    ctx.refs[1] = resolve_refs(entry.ref_lists.l1, ctx.width_mbs, ctx.height_mbs);
    ctx.slice = &entry;
    ctx.slice_number = slice_number;
}

void PictureEngine::handle(EngineMessage message, std::deque<OutputPicture>& output_queue) {
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, EngineMessage::DecodePicture>) {
                // A DecodePicture message without a slot is ignored; Clear is the only alternative
                // left for the final branch.
                if (m.slot) decode_picture(*m.slot, output_queue);
            } else if constexpr (std::is_same_v<T, EngineMessage::FillFrameNumGap>) {
                fill_gap(m, output_queue);
            } else if constexpr (std::is_same_v<T, EngineMessage::Output>) {
                output(m, output_queue);
            } else if constexpr (std::is_same_v<T, EngineMessage::Remove>) {
                remove(m.id);
            } else {
                clear();
            }
        },
        message.kind);
}

void PictureEngine::reconstruct_band(SliceResult& result, PictureBuffer& buffer, size_t first_row, size_t rows,
                                     DeblockJob* deblocking) {
    if (result.slices.empty()) return;
    const size_t w = result.width_mbs;
    // The scratch lives on each band's stack, so concurrent bands never share it.
    std::array<int32_t, 384> scratch{};
    ReconContext ctx;
    for (size_t p = 0; p < 3; ++p) {
        // The plane pointers start at the band's first macroblock row. Luma rows are 16 samples
        // high and chroma rows 8, so first_row 17 with a luma stride of 1920 starts 16*17*1920
        // bytes in.
        ctx.planes[p] = buffer.planes[p].data() + (p == 0 ? 16 : 8) * first_row * buffer.strides[p];
        ctx.strides[p] = buffer.strides[p];
    }
    ctx.first_row = first_row;
    ctx.first_mb = first_row * w;
    ctx.mb_info = result.mb_info.data() + ctx.first_mb;
    ctx.mb_count = rows * w;
    ctx.width_mbs = w;
    ctx.height_mbs = result.height_mbs;
    ctx.coefficients = &result.coefficients;
    ctx.pcm = &result.pcm;
    ctx.motion = result.motion.get();
    ctx.scratch = scratch.data();
    resolve_slice_refs(ctx, result.slices[0], 1);
    for (size_t row = first_row; row < first_row + rows; ++row) {
        for (size_t a = row * w; a < (row + 1) * w; ++a) {
            const MbInfo& mb = ctx.mb(a);
            // Undecoded macroblocks are left for conceal and intra ones for the serial pass. Slice
            // numbers beyond the slice list are skipped, so the index slice_number - 1 below stays
            // in range.
            if (mb.slice_number == 0 || (mb.flags & MbIntra) || mb.slice_number > result.slices.size()) continue;
            // References are resolved again only when the slice changes, so a run of macroblocks
            // from one slice reuses the resolved lists.
            if (mb.slice_number != ctx.slice_number)
                resolve_slice_refs(ctx, result.slices[mb.slice_number - 1], mb.slice_number);
            (void)recon::reconstruct_mb(ctx, a);
        }
        // The row's strengths while its records and motion are still in the
        // cache. They read the row above, whose inter macroblocks may still be
        // marked by another band when it is not this band's.
        if (deblocking && (row > first_row || row == 0)) deblock::find_strengths(*deblocking, row, 1);
    }
}

void PictureEngine::conceal(const SliceResult& result, PictureBuffer& buffer) const {
    const size_t w = result.width_mbs, h = result.height_mbs;
    // A concealment reference is used only when it has this picture's size; otherwise grey is
    // written.
    const PictureBuffer* ref = result.concealment_ref ? find(*result.concealment_ref) : nullptr;
    if (ref && !same_size(*ref, w, h)) ref = nullptr;
    for (size_t a = 0; a < w * h; ++a) {
        if (result.mb_info[a].slice_number != 0) continue;
        const size_t mb_x = a % w, mb_y = a / w;
        for (size_t p = 0; p < 3; ++p) {
            const size_t size = p == 0 ? 16 : 8, stride = buffer.strides[p];
            for (size_t y = 0; y < size; ++y) {
                // Plane offsets are the same in source and destination. For example, luma
                // macroblock (1,0) of a 2-wide picture has stride 32, so row y starts at y*32 +
                // 16.
                const size_t offset = (size * mb_y + y) * stride + size * mb_x;
                uint8_t* dst = buffer.planes[p].data() + offset;
                if (ref) std::memcpy(dst, ref->planes[p].data() + offset, size);
                else std::memset(dst, 128, size);
            }
        }
    }
}

size_t band_rows(size_t width_mbs, size_t height_mbs, size_t workers) {
    // Example: 120x68 with 8 workers gives (68 + 15) / 16 = 5 rows, which makes 14 bands, the last
    // of 3 rows.
    if (workers < 2 || width_mbs * height_mbs < 1024) return std::max<size_t>(height_mbs, 1);
    return std::max<size_t>(2, (height_mbs + 2 * workers - 1) / (2 * workers));
}

void PictureEngine::decode_picture(ResultSlot& slot, std::deque<OutputPicture>& out) {
    SliceResultPtr result = wait_for_result(slot);
    // A cancelled result produces neither a stored picture nor an output.
    if (result->cancelled) return;
    const size_t w = result->width_mbs, h = result->height_mbs;
    PictureBuffer buffer = alloc_picture(w, h);
    if (!buffer.samples || !have_stand_in(*result)) {
        // A single out_of_memory output stands in for the picture, and nothing is stored.
        out.push_back(out_of_memory(w, h));
        return;
    }
    buffer.id = result->picture_id;

    // The deblocking strengths, found once for all three planes.
    const bool filter = std::any_of(result->slices.begin(), result->slices.end(),
                                    [](const SliceEntry& s) { return s.disable_deblocking_filter_idc != 1; });
    DeblockJob job;
    if (filter) {
        job.planes = buffer.planes;
        job.strides = buffer.strides;
        job.width_mbs = w;
        job.height_mbs = h;
        job.motion = result->motion.get();
        job.mb_info = result->mb_info.data();
        for (const SliceEntry& s : result->slices)
            job.slice_controls.push_back({s.disable_deblocking_filter_idc, s.filter_offset_a, s.filter_offset_b});
        // The edge vector is moved into the job and moved back after filtering, so its allocation
        // carries over to later pictures.
        job.edges = std::move(edges_);
        job.edges.resize(w * h);
    }

    // Inter macroblocks first, so that intra ones predict from final
    // neighbours. They read only reference pictures, so bands are independent.
    const size_t rows = band_rows(w, h, par::workers());
    // There are ceil(h / rows) bands, and the last one is clipped. With 68 rows in bands of 5,
    // band 13 covers rows 65 to 67.
    par::for_each_item((h + rows - 1) / rows, [&](size_t band) {
        reconstruct_band(*result, buffer, band * rows, std::min(rows, h - band * rows), filter ? &job : nullptr);
    });
    // This finds strengths for the first row of every band except band 0, which reconstruct_band
    // skipped. These rows read the row above from another band, so they can only run once all
    // bands have finished.
    if (filter)
        for (size_t row = rows; row < h; row += rows) deblock::find_strengths(job, row, 1);

    const auto is_intra = [](const MbInfo& mb) { return mb.slice_number != 0 && (mb.flags & MbIntra); };
    // Intra macroblocks are rebuilt one at a time in raster order, so each one predicts from
    // neighbours that are already final. The scratch array is created on first need and kept.
    if (!result->slices.empty() && std::any_of(result->mb_info.begin(), result->mb_info.end(), is_intra)) {
        if (!scratch_) scratch_ = std::make_unique<std::array<int32_t, 384>>();
        ReconContext ctx;
        for (size_t p = 0; p < 3; ++p) {
            ctx.planes[p] = buffer.planes[p].data();
            ctx.strides[p] = buffer.strides[p];
        }
        ctx.mb_info = result->mb_info.data();
        ctx.mb_count = w * h;
        ctx.width_mbs = w;
        ctx.height_mbs = h;
        ctx.coefficients = &result->coefficients;
        ctx.pcm = &result->pcm;
        ctx.motion = result->motion.get();
        ctx.scratch = scratch_->data();
        resolve_slice_refs(ctx, result->slices[0], 1);
        for (size_t a = 0; a < w * h; ++a) {
            const MbInfo& mb = result->mb_info[a];
            if (!is_intra(mb) || mb.slice_number > result->slices.size()) continue;
            if (mb.slice_number != ctx.slice_number)
                resolve_slice_refs(ctx, result->slices[mb.slice_number - 1], mb.slice_number);
            (void)recon::reconstruct_mb(ctx, a);
        }
    }

    // Concealment runs before deblocking, so the filter sees the concealed samples.
    conceal(*result, buffer);

    if (filter) {
        // All strengths are known at this point, so the luma and chroma filtering run as two
        // independent items.
        par::for_each_item(
            2, [&](size_t i) { deblock::filter_planes(job, i == 0 ? DeblockPlanes::Luma : DeblockPlanes::Chroma); });
        edges_ = std::move(job.edges);
    }
    store_.push_back(std::move(buffer));
}

void PictureEngine::fill_gap(const EngineMessage::FillFrameNumGap& m, std::deque<OutputPicture>& out) {
    const PictureBuffer* found = m.source ? find(*m.source) : nullptr;
    // Held by value: the store grows below. It shares the source's samples.
    std::optional<PictureBuffer> source;
    // The copy keeps the source's samples alive even though store_ may reallocate while it grows.
    if (found && same_size(*found, m.width_mbs, m.height_mbs)) source = *found;
    for (int32_t id : m.ids) {
        // A copy overwrites every plane, so an uncleared block is enough. A grey picture needs the
        // filled block.
        PictureBuffer b = source ? alloc_picture(m.width_mbs, m.height_mbs) : alloc_grey(m.width_mbs, m.height_mbs);
        if (!b.samples) {
            // Pictures already made for earlier ids stay stored. The remaining ids get no picture
            // and share this one out_of_memory output.
            out.push_back(out_of_memory(m.width_mbs, m.height_mbs));
            return;
        }
        b.id = id;
        if (source)
            for (size_t p = 0; p < 3; ++p)
                std::memcpy(b.planes[p].data(), source->planes[p].data(), b.planes[p].size());
        store_.push_back(std::move(b));
    }
}

void PictureEngine::output(const EngineMessage::Output& m, std::deque<OutputPicture>& out) {
    const PictureBuffer* found = find(m.id);
    if (!found) return;
    const PictureBuffer& b = *found;
    const size_t pw = 16 * b.width_mbs, ph = 16 * b.height_mbs;
    const size_t left = std::min(m.crop_left, pw), top = std::min(m.crop_top, ph);
    // The crop is clamped into the picture. Left 1900 with width 1920 on a 1920-wide picture gives
    // width 20, and a window that ends up empty produces no output.
    const size_t width = std::min(m.width, pw - left), height = std::min(m.height, ph - top);
    if (width == 0 || height == 0) return;
    OutputPicture o;
    o.width = width;
    o.height = height;
    o.pts = m.pts;
    o.full_range = m.full_range;
    o.matrix_coefficients = m.matrix_coefficients;
    o.strides = b.strides;
    // Chroma takes the larger half of odd heights, so 59 gives 30. Chroma offsets are halved with
    // rounding down, so left 2 becomes 1.
    const size_t ch = height - height / 2;
    const std::array<size_t, 3> x{left, left / 2, left / 2}, y{top, top / 2, top / 2}, rows{height, ch, ch};
    // The window's whole rows, shared: the frame holds the samples while it
    // is shown, and the block is recycled once the frame and the store let go.
    for (size_t p = 0; p < 3; ++p)
        o.planes[p] =
            PlaneBytes::shared(b.samples, b.planes[p].data() + y[p] * b.strides[p] + x[p], rows[p] * b.strides[p]);
    // Erasing happens after the window is built, because b refers to the store slot that erase
    // overwrites. The output keeps the samples alive through its shared planes.
    if (m.last_use) erase(found);
    out.push_back(std::move(o));
}

void PictureEngine::erase(const PictureBuffer* stored) {
    const size_t i = static_cast<size_t>(stored - store_.data());
    // The last entry moves into the freed slot, which makes removal constant time but changes the
    // store order that the reference fallback searches.
    if (i + 1 != store_.size()) store_[i] = std::move(store_.back());
    store_.pop_back();
}

// A removed picture's block goes back to the pool once no frame shows it.
void PictureEngine::remove(int32_t id) {
    if (const PictureBuffer* stored = find(id)) erase(stored);
}

void PictureEngine::clear() { store_.clear(); }

}  // namespace slx::h264
