#include "demux/mp4/mp4_box.hpp"

#include <array>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"

namespace slx::mp4 {

MediaResult<std::vector<ChildBox>> split_boxes(std::span<const uint8_t> bytes) {
    std::vector<ChildBox> children;
    ByteCursor cursor(bytes);
    while (cursor.remaining() >= 8) {
        const uint64_t size32 = *cursor.read_u32();
        const uint32_t type = *cursor.read_u32();
        uint64_t size = size32;
        uint64_t header = 8;
        if (size32 == 0) {
            size = cursor.remaining() + header;
        } else if (size32 == 1) {
            auto large = cursor.read_u64();
            if (!large) return std::unexpected(large.error());
            size = *large;
            header = 16;
        }
        if (size < header) return fail_invalid("box size smaller than its header");
        auto payload = cursor.take(sat_int<size_t>(size - header));
        if (!payload) return std::unexpected(payload.error());
        children.push_back({type, *payload});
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
    if (*count < 8) return std::nullopt;
    ByteCursor cursor(std::span<const uint8_t>(head).first(*count));
    TopBoxHeader header;
    header.size32 = *cursor.read_u32();
    header.type = *cursor.read_u32();
    if (header.size32 == 1 && *count == head.size()) header.large_size = *cursor.read_u64();
    return header;
}

}  // namespace slx::mp4
