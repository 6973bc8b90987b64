/*
 * Finds the one ASCII-armored block in a text and returns its type and decoded bytes. dearmor
 * checks that only white space surrounds the block and that the BEGIN and END lines name the
 * requested type. It skips "Key: value" header lines up to the first blank line, then joins the
 * body lines and keeps an optional "=XXXX" checksum line. The body is decoded with base64_decode,
 * and when a checksum line is present, crc24 of the decoded bytes must equal it. Every fault comes
 * back as a description rather than a partial result.
 */
#include "update/openpgp/armor.hpp"

#include <algorithm>

namespace slx::openpgp {
namespace {

constexpr std::string_view begin_mark = "-----BEGIN ";
constexpr std::string_view end_mark = "-----END ";
constexpr std::string_view dashes = "-----";

// Maps the standard base64 alphabet to 0..63 and returns -1 for anything else, including white
// space, so callers must hand over only alphabet characters and '='.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Each character adds 6 bits to `bits`, and a byte is emitted once 8 or more are held. For
// example, "TQ==": 'T' is 19 and 'Q' is 16, which gives 19<<6|16 = 1232 with 12 bits held. The
// byte is 1232>>4 = 77, leaving 4 zero bits and two padding characters. Old bits shift out of the
// top of the 32-bit word, but only the low `held` bits are ever read.
std::expected<std::vector<uint8_t>, std::string> base64_decode(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int held = 0;
    size_t padding = 0;
    for (const char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = base64_value(c);
        // Once any '=' is seen, a further alphabet character is refused, so padding can appear
        // only at the end.
        if (value < 0 || padding > 0) return std::unexpected(std::string("invalid base64 in the armor"));
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    // More than two '=' is refused. So is a lone trailing character (6 bits can never make a
    // byte), and so are leftover bits that are not zero.
    if (padding > 2 || held >= 6 || (bits & ((1u << held) - 1)) != 0) {
        return std::unexpected(std::string("invalid base64 in the armor"));
    }
    return out;
}

// Only trailing CR, space and tab are removed, so a line with leading white space does not match
// the BEGIN, END or checksum forms.
std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// True for the empty string as well, so text that starts right at the BEGIN line passes.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

// A bitwise CRC, most significant bit first, with the initial value and polynomial shown. Each
// byte is XORed into bits 16..23, then shifted eight times, and bit 24 triggers the polynomial.
// Empty input returns 0xB704CE.
uint32_t crc24(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xB704CE;
    for (const uint8_t byte : bytes) {
        crc ^= static_cast<uint32_t>(byte) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

std::expected<Armored, std::string> dearmor(std::string_view text, std::string_view type) {
    const size_t start = text.find(begin_mark);
    if (start == std::string_view::npos) return std::unexpected(std::string("dearmor failed to retrieve armor type"));
    if (!blank(text.substr(0, start))) return std::unexpected(std::string("text before the armored block"));
    // When there is no newline, head_end is npos and the substr takes the rest of the text; the
    // check below then refuses it.
    const size_t head_end = text.find('\n', start);
    const std::string_view head = trim_line(text.substr(start, head_end - start));
    // The length test keeps the type's substring length from going negative; "-----BEGIN PGP
    // SIGNATURE-----" yields the type "PGP SIGNATURE".
    if (head_end == std::string_view::npos || !head.ends_with(dashes) ||
        head.size() < begin_mark.size() + dashes.size()) {
        return std::unexpected(std::string("dearmor failed to retrieve armor type"));
    }
    Armored armored;
    armored.type = std::string(head.substr(begin_mark.size(), head.size() - begin_mark.size() - dashes.size()));
    // An exact, case-sensitive match with the caller's type.
    if (armored.type != type) return std::unexpected("unexpected block type: " + armored.type);

    // Header lines ("Key: value") end at the first blank line.
    size_t pos = head_end + 1;
    bool in_headers = true;
    std::string body;
    std::string_view checksum;
    for (;;) {
        if (pos >= text.size()) return std::unexpected(std::string("the armor has no end line"));
        // Treats the text's end as the end of a final line that has no newline.
        const size_t line_end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = trim_line(text.substr(pos, line_end - pos));
        pos = line_end + 1;
        // After trimming, the END line must be exactly "-----END " + type + "-----".
        if (line.starts_with(end_mark)) {
            if (line != std::string(end_mark) + armored.type + std::string(dashes)) {
                return std::unexpected(std::string("the armor's end line does not match its start"));
            }
            break;
        }
        // A second BEGIN before any END is treated as an unterminated block.
        if (line.starts_with(begin_mark)) return std::unexpected(std::string("the armor has no end line"));
        // A block without headers still needs a blank line straight after BEGIN; until that line,
        // every line must contain ": ".
        if (in_headers) {
            if (line.empty()) {
                in_headers = false;
            } else if (line.find(": ") == std::string_view::npos) {
                return std::unexpected(std::string("the armor has no blank line after its headers"));
            }
            continue;
        }
        // Only the END line may follow the checksum line.
        if (!checksum.empty()) return std::unexpected(std::string("armor text after the checksum line"));
        // Four base64 characters after '=' carry the 3 CRC bytes. A body line starting with '='
        // that has some other length goes to the body and to base64_decode's padding rules.
        if (line.starts_with('=') && line.size() == 5) {
            checksum = line.substr(1);
        } else {
            body += line;
        }
    }
    // END was reached before any blank line closed the headers.
    if (in_headers) return std::unexpected(std::string("the armor has no blank line after its headers"));
    // pos passes the text's size when the END line was the last line and had no newline.
    if (pos < text.size() && !blank(text.substr(pos))) {
        return std::unexpected(std::string("text after the armored block"));
    }
    auto bytes = base64_decode(body);
    if (!bytes) return std::unexpected(bytes.error());
    if (!checksum.empty()) {
        auto crc = base64_decode(checksum);
        if (!crc || crc->size() != 3) return std::unexpected(std::string("invalid base64 in the armor checksum"));
        // The three checksum bytes, read big-endian as a 24-bit value.
        const uint32_t expected = (uint32_t{(*crc)[0]} << 16) | (uint32_t{(*crc)[1]} << 8) | (*crc)[2];
        if (crc24(*bytes) != expected) return std::unexpected(std::string("the armor checksum does not match"));
    }
    armored.bytes = std::move(*bytes);
    return armored;
}

}  // namespace slx::openpgp
