// RFC 4648 base64 with the standard alphabet and padding.

#include "tagwrite/vorbis_comments_impl.hpp"

namespace slx::tagwrite::base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Finds a character's 6-bit value by its position in the alphabet; '=' and any other character
// give -1.
int value_of(char c) {
    const size_t at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string encode(ByteView bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each 3 bytes form a 24-bit group read out as four 6-bit digits, highest first.
        const uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(alphabet[(v >> shift) & 0x3F]);
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        // One leftover byte gives two digits and "=="; two leftover bytes give three digits and
        // "=".
        const uint32_t v = uint32_t{bytes[i]} << 16 | (left == 2 ? uint32_t{bytes[i + 1]} << 8 : 0);
        out.push_back(alphabet[(v >> 18) & 0x3F]);
        out.push_back(alphabet[(v >> 12) & 0x3F]);
        out.push_back(left == 2 ? alphabet[(v >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    // Only whole groups of four characters are accepted, so unpadded text fails.
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only in the last group: a final "=" gives 1 and "==" gives 2; padded
        // positions count as zero and the group yields 3 - padding bytes, while '=' anywhere else
        // fails as an unknown digit.
        const size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int digit = k >= 4 - padding ? 0 : value_of(text[i + k]);
            if (digit < 0) return std::nullopt;
            v = v << 6 | static_cast<uint32_t>(digit);
        }
        // The bytes come from bits 23–16, 15–8 and 7–0 of the 24-bit group.
        for (size_t k = 0; k < 3 - padding; ++k) out.push_back(static_cast<uint8_t>(v >> (16 - 8 * k)));
    }
    return out;
}

}  // namespace slx::tagwrite::base64
