#pragma once

// ISO base media boxes: four-character codes, the split of a payload into
// child boxes, and the header of a box at the top level of a file.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/byte_cursor.hpp"
#include "core/error.hpp"
#include "demux/io.hpp"

namespace slx::mp4 {

// A box type as the big-endian number of its four bytes.
constexpr uint32_t fourcc(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// One child of a payload; the payload is a view into the parent's bytes.
struct ChildBox {
    uint32_t type = 0;
    std::span<const uint8_t> payload;
};

// The boxes of a payload in file order. Fewer than 8 trailing bytes are ignored.
MediaResult<std::vector<ChildBox>> split_boxes(std::span<const uint8_t> bytes);

// The first child of the given type.
const ChildBox* find_child(std::span<const ChildBox> children, uint32_t type);

// The children of the first child of the given type; nullopt when it is absent.
MediaResult<std::optional<std::vector<ChildBox>>> split_child(std::span<const ChildBox> children, uint32_t type);

// The version byte of a full box; its three flag bytes are passed over.
MediaResult<uint8_t> read_full_box_version(ByteCursor& cursor);

// A u64 for version-1 boxes, else a u32 widened.
MediaResult<uint64_t> read_versioned_u64(ByteCursor& cursor, bool wide);

// The raw header of a top-level box, read with up to 16 bytes at its offset.
struct TopBoxHeader {
    uint32_t size32 = 0;  // 0: to the end of the file, 1: see large_size
    uint32_t type = 0;
    std::optional<uint64_t> large_size;  // present when size32 is 1 and 16 bytes were read
};

// nullopt when fewer than 8 bytes are left at `offset`.
MediaResult<std::optional<TopBoxHeader>> read_top_header(SourceReader& reader, uint64_t offset);

// Whether the bytes after a box may still grow, as in a file being recorded.
enum class FileGrowth : bool { Fixed, MayGrow };

// A box's whole size and the length of its header (8, or 16 with a 64-bit size).
struct BoxExtent {
    uint64_t size = 0;
    uint64_t header_length = 0;
};

// Works out a box's extent from its header: size 0 runs to the end (`room`
// bytes from the box's start; unknown when nullopt), size 1 takes the 64-bit
// size, and a size smaller than the header is invalid. Where the file may
// still grow, a box that cannot be measured yet (size 0, a cut 64-bit size, a
// size too small) answers nullopt instead of an error, to be read again later.
MediaResult<std::optional<BoxExtent>> resolve_box(const TopBoxHeader& header, std::optional<uint64_t> room,
                                                  FileGrowth growth);

}  // namespace slx::mp4
