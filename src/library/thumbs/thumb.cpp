/*
 * Encodes and decodes stored thumbnail items: a 9-byte header of magic, version, and little-endian
 * width and height, followed by the RGB pixels. Also names an item from its art key and widens
 * pixels to RGBA.
 */
#include "library/thumbs/thumb.hpp"

#include "core/byte_append.hpp"
#include "core/byte_cursor.hpp"
#include "core/hex.hpp"

namespace slx::thumbs {
namespace {

constexpr std::string_view magic = "SLXT";
constexpr uint8_t version = 1;
constexpr size_t header_bytes = 9;

}  // namespace

std::string item_key(uint64_t art_key) {
    uint8_t digits[8];
    // Most significant byte first, so 2 becomes 0000000000000002.
    for (size_t i = 0; i < 8; ++i) digits[i] = static_cast<uint8_t>(art_key >> (56 - 8 * i));
    return "library/art/" + to_hex(digits);
}

std::optional<Thumb> read_thumb(std::span<const uint8_t> bytes) {
    // Checking the 9-byte minimum first keeps the magic compare and the two unchecked u16 reads
    // inside the span.
    if (bytes.size() < header_bytes) return std::nullopt;
    if (!std::equal(magic.begin(), magic.end(), bytes.begin()) || bytes[4] != version) return std::nullopt;
    ByteCursor cursor(bytes.subspan(5));
    const uint16_t width = *cursor.read_u16_le();
    const uint16_t height = *cursor.read_u16_le();
    if (width == 0 || height == 0) return std::nullopt;
    const size_t length = size_t{width} * height * 3;
    // Exactly width × height × 3 bytes are taken: too few refuse the item, and extra trailing
    // bytes are ignored.
    const auto pixels = cursor.take(length);
    if (!pixels) return std::nullopt;
    return Thumb{{pixels->begin(), pixels->end()}, width, height};
}

std::vector<uint8_t> write_thumb(const Thumb& thumb) {
    std::vector<uint8_t> out;
    out.reserve(header_bytes + thumb.rgb.size());
    out.insert(out.end(), magic.begin(), magic.end());
    out.push_back(version);
    append_le(out, thumb.width, 2);
    append_le(out, thumb.height, 2);
    out.insert(out.end(), thumb.rgb.begin(), thumb.rgb.end());
    return out;
}

std::vector<uint8_t> to_rgba(const Thumb& thumb) {
    // Bytes past the last full triple are dropped, and each pixel gets alpha 255.
    const size_t pixels = thumb.rgb.size() / 3;
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        rgba[4 * i] = thumb.rgb[3 * i];
        rgba[4 * i + 1] = thumb.rgb[3 * i + 1];
        rgba[4 * i + 2] = thumb.rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
    return rgba;
}

}  // namespace slx::thumbs
