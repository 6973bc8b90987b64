#pragma once

// The picture engine: owns the samples of every decoded picture and carries
// out the lifecycle's messages in order (reconstruct, conceal, deblock,
// store, output cropped, remove, clear).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/picture/sample_pool.hpp"
#include "core/plane_bytes.hpp"
#include "h264/deblock/deblock.hpp"
#include "h264/recon/recon.hpp"
#include "h264/records.hpp"
#include "h264/slice/slice_job.hpp"

namespace slx::h264 {

// What the engine produces for display: the cropped window of a picture's
// planes, sharing its samples (strides are the picture's).
struct OutputPicture {
    std::array<PlaneBytes, 3> planes;
    size_t width = 0;
    size_t height = 0;
    std::array<size_t, 3> strides{};
    int64_t pts = 0;
    bool full_range = false;
    uint8_t matrix_coefficients = 2;
    // No planes: the memory of a picture of width x height could not be
    // had, which refuses the stream.
    bool out_of_memory = false;
};

struct EngineMessage {
    struct DecodePicture {
        std::shared_ptr<ResultSlot> slot;
    };
    struct FillFrameNumGap {
        std::vector<int32_t> ids;
        std::optional<int32_t> source;
        size_t width_mbs = 0;
        size_t height_mbs = 0;
    };
    struct Output {
        size_t crop_left = 0, crop_top = 0, width = 0, height = 0;
        int64_t pts = 0;
        int32_t id = no_picture;
        uint8_t matrix_coefficients = 2;
        bool full_range = false;
        // The picture is removed right after: the output is left its only
        // holder.
        bool last_use = false;
    };
    struct Remove {
        int32_t id = no_picture;
    };
    struct Clear {};

    std::variant<DecodePicture, FillFrameNumGap, Output, Remove, Clear> kind;

    bool is_decode_picture() const { return std::holds_alternative<DecodePicture>(kind); }
};

// The macroblock rows of each reconstruction band: pictures of at least
// 1,024 macroblocks are cut into bands of max(2, ceil(H / 2w)) rows when the
// pool has w >= 2 workers; otherwise the whole picture is one band.
size_t band_rows(size_t width_mbs, size_t height_mbs, size_t workers);

class PictureEngine {
public:
    using Message = EngineMessage;
    using Picture = OutputPicture;

    static constexpr size_t pool_capacity = 4;

    PictureEngine() : pool_(pool_capacity) {}

    void handle(EngineMessage message, std::deque<OutputPicture>& output);
    // Its samples are empty when there is no memory for them.
    PictureBuffer alloc_picture(size_t width_mbs, size_t height_mbs);

    const std::vector<PictureBuffer>& store() const { return store_; }
    size_t pool_size() const { return pool_.free_blocks(); }

private:
    void decode_picture(ResultSlot& slot, std::deque<OutputPicture>& out);
    void fill_gap(const EngineMessage::FillFrameNumGap& m, std::deque<OutputPicture>& out);
    void output(const EngineMessage::Output& m, std::deque<OutputPicture>& out);
    void remove(int32_t id);
    void clear();
    // Every sample 128, in a recycled block too; empty without memory.
    PictureBuffer alloc_grey(size_t width_mbs, size_t height_mbs);
    // Makes sure the grey stand-in exists when the picture's references may
    // need it (no stored picture has its size); false without memory for it.
    bool have_stand_in(const SliceResult& result);
    const PictureBuffer* find(int32_t id) const;
    // Drops a stored picture from the store (the last one fills its place).
    void erase(const PictureBuffer* stored);
    std::vector<ResolvedRef> resolve_refs(const std::vector<RefListEntry>& list, size_t width_mbs,
                                          size_t height_mbs) const;
    void resolve_slice_refs(ReconContext& ctx, const SliceEntry& entry, uint16_t slice_number) const;
    // With a deblocking job, finds the strengths of each row after the row,
    // but for the band's first row, which waits for the band above.
    void reconstruct_band(SliceResult& result, PictureBuffer& buffer, size_t first_row, size_t rows,
                          DeblockJob* deblocking);
    void conceal(const SliceResult& result, PictureBuffer& buffer) const;

    std::vector<PictureBuffer> store_;
    SamplePool pool_;
    std::unique_ptr<std::array<int32_t, 384>> scratch_;
    PictureBuffer grey_;          // stands in for references that are missing or of another size
    std::vector<MbEdges> edges_;  // the deblocking strengths, kept from one picture to the next
};

}  // namespace slx::h264
