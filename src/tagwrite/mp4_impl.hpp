#pragma once

// The pieces of the MP4 writer, open to its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tagwrite/writers_impl.hpp"

namespace slx::mp4 {

using tagwrite::Bytes;
using tagwrite::ByteView;

template <class T>
using Result = std::expected<T, TagWriteError>;

// One box of a parsed range; `start` counts from the range's start.
struct Mp4Box {
    size_t start = 0;
    size_t size = 0;
    size_t header = 0;      // 8, or 16 with a 64-bit size
    std::string_view type;  // 4 bytes, inside the parsed range
};

// The boxes of a range in order; 32-bit, 64-bit and to-the-end sizes.
Result<std::vector<Mp4Box>> parse_boxes(ByteView range);

ByteView box_bytes(ByteView range, const Mp4Box& box);
ByteView box_payload(ByteView range, const Mp4Box& box);

// A box with a 32-bit size.
Result<Bytes> make_box(std::string_view type, ByteView payload);

Bytes data_box(uint32_t type_indicator, ByteView value);
Bytes data_item(std::string_view item_type, uint32_t type_indicator, ByteView value);
Bytes hdlr_box();

// Item types to remove from "ilst" and the items to append after the kept ones.
struct IlstChanges {
    std::vector<std::string> removed;
    std::vector<Bytes> added;
};

// One text edit on its item types (the first one written).
void text_item(IlstChanges& changes, std::initializer_list<std::string_view> item_types, const Edit<std::string>& edit);

// The new "ilst" payload from the old item boxes.
Bytes build_ilst(const std::vector<ByteView>& old_items, const TagEdit& edit);

// The new "meta" box from the old payload, or from nothing.
Result<Bytes> rebuild_meta(std::optional<ByteView> old_payload, const TagEdit& edit);

// Adds `delta` to every chunk offset at or past `threshold` in the boxes of
// `range` (the payload of a movie box).
tagwrite::TagWriteStatus shift_chunk_offsets(std::span<uint8_t> range, uint64_t threshold, int64_t delta,
                                             int depth = 0);

}  // namespace slx::mp4
