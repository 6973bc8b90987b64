// MP4 boxes: reading a range into boxes and making new ones.

#include "core/byte_append.hpp"
#include "tagwrite/mp4_impl.hpp"

namespace slx::mp4 {

// Boxes are read back to back. Size 1 means a 64-bit size in the next 8 bytes and a 16-byte
// header. Size 0 means the box runs to the end of the range. A box smaller than its header or
// longer than the bytes left fails the whole parse. For example, a size of 24 with 20 bytes left
// is reported as damaged.
Result<std::vector<Mp4Box>> parse_boxes(ByteView range) {
    std::vector<Mp4Box> boxes;
    for (size_t pos = 0; pos < range.size();) {
        const size_t left = range.size() - pos;
        if (left < 8) return std::unexpected(TagWriteError::damaged("a box is cut short"));
        const uint32_t size32 = tagwrite::read_be32(range, pos);
        uint64_t size = size32;
        size_t header = 8;
        if (size32 == 1) {
            if (left < 16) return std::unexpected(TagWriteError::damaged("a box is cut short"));
            size = uint64_t{tagwrite::read_be32(range, pos + 8)} << 32 | tagwrite::read_be32(range, pos + 12);
            header = 16;
        } else if (size32 == 0) {
            size = left;
        }
        if (size < header || size > left)
            return std::unexpected(TagWriteError::damaged("a box does not fit in the file"));
        // `type` views the range's own bytes, so the range must outlive the returned list.
        boxes.push_back({pos, static_cast<size_t>(size), header, tagwrite::text_of(range.subspan(pos + 4, 4))});
        pos += static_cast<size_t>(size);
    }
    return boxes;
}

ByteView box_bytes(ByteView range, const Mp4Box& box) { return range.subspan(box.start, box.size); }

// The box must come from parse_boxes on this same range, or the subspan goes outside it.
ByteView box_payload(ByteView range, const Mp4Box& box) {
    return range.subspan(box.start + box.header, box.size - box.header);
}

Result<Bytes> make_box(std::string_view type, ByteView payload) {
    // The size field counts payload plus 8 and must fit in 32 bits. A payload of 0xFFFFFFF8 would
    // total 2^32.
    if (payload.size() >= 0xFFFFFFF8)
        return std::unexpected(TagWriteError::cannot_edit("a box would be bigger than 4 GB"));
    Bytes box;
    box.reserve(payload.size() + 8);
    append_be(box, payload.size() + 8, 4);
    tagwrite::append(box, type);
    tagwrite::append(box, payload);
    return box;
}

}  // namespace slx::mp4
