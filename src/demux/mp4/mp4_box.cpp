/*
 * Splits ISO box payloads into child views and reads the headers of top-level boxes. Both paths
 * measure a box through resolve_box, which turns a 32-bit size, a 64-bit size or size 0 into a
 * whole size and a header length. split_boxes treats the parent as fixed, so size 0 runs to the
 * parent's end, while read_top_header leaves growth to its caller. Child payloads are spans into
 * the caller's bytes and live only as long as those bytes do.
 */
#include "demux/mp4/mp4_box.hpp"

#include <array>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"

namespace slx::mp4 {

MediaResult<std::vector<ChildBox>> split_boxes(std::span<const uint8_t> bytes) {
    std::vector<ChildBox> children;
    ByteCursor cursor(bytes);
    // Fewer than 8 bytes cannot hold a header, so they end the loop unread, and the two reads
    // below cannot fail.
    while (cursor.remaining() >= 8) {
        TopBoxHeader header;
        header.size32 = *cursor.read_u32();
        header.type = *cursor.read_u32();
        // Room counts from the box's start: the bytes left after the header plus its 8 bytes, so
        // size 0 covers the rest of the parent.
        const uint64_t room = cursor.remaining() + 8;
        if (header.size32 == 1) {
            auto large = cursor.read_u64();
            if (!large) return std::unexpected(large.error());
            header.large_size = *large;
        }
        auto extent = resolve_box(header, room, FileGrowth::Fixed);
        if (!extent) return std::unexpected(extent.error());
        // The payload length is size minus header length; take fails with eof when that runs past
        // the parent, as with a huge 64-bit size.
        auto payload = cursor.take(sat_int<size_t>((*extent)->size - (*extent)->header_length));
        if (!payload) return std::unexpected(payload.error());
        children.push_back({header.type, *payload});
    }
    return children;
}

const ChildBox* find_child(std::span<const ChildBox> children, uint32_t type) {
    for (const auto& child : children)
        if (child.type == type) return &child;
    return nullptr;
}

MediaResult<std::optional<std::vector<ChildBox>>> split_child(std::span<const ChildBox> children, uint32_t type) {
    const ChildBox* child = find_child(children, type);
    if (!child) return std::nullopt;
    auto list = split_boxes(child->payload);
    if (!list) return std::unexpected(list.error());
    return std::move(*list);
}

MediaResult<uint8_t> read_full_box_version(ByteCursor& cursor) {
    // Four bytes are checked first, so the version read and the three-byte skip both succeed.
    if (cursor.remaining() < 4) return fail_eof();
    const uint8_t version = *cursor.read_u8();
    (void)cursor.skip(3);
    return version;
}

MediaResult<uint64_t> read_versioned_u64(ByteCursor& cursor, bool wide) {
    if (wide) return cursor.read_u64();
    auto value = cursor.read_u32();
    if (!value) return std::unexpected(value.error());
    return *value;
}

MediaResult<std::optional<TopBoxHeader>> read_top_header(SourceReader& reader, uint64_t offset) {
    std::array<uint8_t, 16> head{};
    auto count = io::read_full(reader.source(), head, offset);
    if (!count) return std::unexpected(count.error());
    // Fewer than 8 bytes at the offset means no box header is left, as at the end of the file.
    if (*count < 8) return std::nullopt;
    ByteCursor cursor(std::span<const uint8_t>(head).first(*count));
    TopBoxHeader header;
    header.size32 = *cursor.read_u32();
    header.type = *cursor.read_u32();
    // A 64-bit size is read only when all 16 bytes arrived; otherwise large_size stays empty and
    // resolve_box treats the size as cut.
    if (header.size32 == 1 && *count == head.size()) header.large_size = *cursor.read_u64();
    return header;
}

MediaResult<std::optional<BoxExtent>> resolve_box(const TopBoxHeader& header, std::optional<uint64_t> room,
                                                  FileGrowth growth) {
    const bool may_grow = growth == FileGrowth::MayGrow;
    BoxExtent extent{header.size32, 8};
    if (header.size32 == 0) {
        // In a growing file the end is not known yet, so the box has to be measured later.
        if (may_grow) return std::nullopt;
        if (!room) return fail_invalid("box to end of file on a source of unknown length");
        extent.size = *room;
    } else if (header.size32 == 1) {
        if (!header.large_size) {
            if (may_grow) return std::nullopt;
            return fail_eof();
        }
        extent = {*header.large_size, 16};
    }
    // For example, size 7 with an 8-byte header, or 15 with a 16-byte header, is too small.
    if (extent.size < extent.header_length) {
        if (may_grow) return std::nullopt;
        return fail_invalid("box size smaller than its header");
    }
    return extent;
}

}  // namespace slx::mp4
