#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace slx {

// The 10-byte header in front of an ID3v2 tag.
struct Id3v2Header {
    static constexpr size_t size_bytes = 10;

    uint8_t major = 0;
    uint8_t revision = 0;
    uint8_t flags = 0;
    uint32_t body_size = 0;  // synchsafe size: the bytes after the header, footer excluded

    // Bytes the whole tag takes in the file: header, body and an ID3v2.4 footer.
    uint64_t total_size() const;

    // A valid header: "ID3", version bytes other than 0xFF and four size
    // bytes below 0x80. Fewer than 10 bytes are never a header.
    static std::optional<Id3v2Header> parse(std::span<const uint8_t> bytes);
};

}  // namespace slx
