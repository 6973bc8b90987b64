// ID3v2.2, 2.3 and 2.4 tags.

#include <algorithm>
#include <charconv>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "demux/tags/tags.hpp"

namespace slx::tags {

namespace {

using Bytes = std::span<const uint8_t>;

// Each byte contributes its low 7 bits to a 28-bit value: 00 00 02 01 gives 257; the caller must
// pass at least four bytes.
uint32_t synchsafe(Bytes b) {
    return (uint32_t{b[0] & 0x7Fu} << 21) | (uint32_t{b[1] & 0x7Fu} << 14) | (uint32_t{b[2] & 0x7Fu} << 7) |
           (b[3] & 0x7Fu);
}

// Folds any number of bytes most significant first; frame sizes use three bytes in version 2.2 and
// four in version 3.
uint32_t big_endian(Bytes b) {
    uint32_t v = 0;
    for (uint8_t byte : b) v = (v << 8) | byte;
    return v;
}

std::string decode_utf16(Bytes bytes, bool big) {
    auto unit = [&](size_t i) -> char32_t {
        return big ? char32_t(bytes[i] << 8 | bytes[i + 1]) : char32_t(bytes[i + 1] << 8 | bytes[i]);
    };
    std::string out;
    // The loop needs two bytes per unit, so a trailing odd byte is never read.
    for (size_t i = 0; i + 1 < bytes.size();) {
        const char32_t u = unit(i);
        i += 2;
        // A high surrogate combines only with a following low one: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < bytes.size()) {
            const char32_t low = unit(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8::append(out, u);  // a lone surrogate becomes U+FFFD
    }
    return out;
}

// The canonical (version 3 and 4) id of the frames this reader handles.
std::string_view canonical_id(std::string_view id, uint8_t major) {
    // Version 3 and 4 ids pass unchanged; a 2.2 id missing from the table maps to an empty id that
    // handle_frame ignores, and "PIC" keeps its name so the picture path can tell the 2.2 layout
    // from APIC.
    if (major != 2) return id;
    static constexpr std::pair<std::string_view, std::string_view> v22[] = {
        {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TP2", "TPE2"}, {"TCO", "TCON"}, {"TRK", "TRCK"},
        {"TPA", "TPOS"}, {"TYE", "TYER"}, {"TXX", "TXXX"}, {"COM", "COMM"}, {"PIC", "PIC"},
    };
    for (const auto& [old_id, id34] : v22)
        if (old_id == id) return id34;
    return {};
}

// "TXXX" and "COMM": a description and a value, applied as an extra key.
void read_user_text(Bytes data, size_t strings_at, MediaTags& tags) {
    if (data.empty()) return;
    const uint8_t encoding = data[0];
    // strings_at skips the encoding byte for TXXX, and also the three-byte language for COMM; min
    // keeps a short frame from reaching past its end, leaving no strings.
    const Bytes strings = data.subspan(std::min(strings_at, data.size()));
    const auto key = decode_id3_string(encoding, strings);
    // key.used never exceeds strings.size(), so the value starts right after the key's terminator
    // or is empty.
    const auto value = decode_id3_string(encoding, strings.subspan(key.used));
    apply_extra_tag(tags, key.text, value.text);
}

// "APIC", or "PIC" in version 2.2 with a three-letter image format.
std::optional<PictureBlock> read_picture_frame(Bytes data, bool v22) {
    if (data.empty()) return std::nullopt;
    const uint8_t encoding = data[0];
    std::string mime;
    size_t pos;
    if (v22) {
        // Encoding, three-letter format, type and at least one more byte make five.
        if (data.size() < 5) return std::nullopt;
        // Only "PNG" maps to PNG; any other format, "GIF" included, is taken as JPEG.
        mime = ascii::as_text(data.subspan(1, 3)) == "PNG" ? "image/png" : "image/jpeg";
        pos = 4;
    } else {
        const auto rest = ascii::as_text(data.subspan(1));
        const size_t end = rest.find('\0');
        // The type byte sits at end + 2, right after the mime's 0 byte; without it the frame is
        // dropped.
        if (end == std::string_view::npos || end + 2 >= data.size()) return std::nullopt;  // no picture type
        // The mime is lowercased, so "Image/PNG" becomes "image/png" and "JPG" becomes "jpg",
        // which the next line maps to JPEG.
        mime = ascii::lower(utf8::decode_lossy(rest.substr(0, end)));
        if (mime.empty() || mime == "jpg") mime = "image/jpeg";
        pos = 1 + end + 1;
    }
    const uint32_t picture_type = data[pos++];
    // The description is skipped in the frame's text encoding, terminator included, so a UTF-16
    // description consumes its 00 00 pair.
    pos += decode_id3_string(encoding, data.subspan(pos)).used;
    const Bytes picture = data.subspan(pos);
    // Zero bytes or more than max_picture_bytes drop the frame; exactly the limit is kept.
    if (picture.empty() || picture.size() > max_picture_bytes) return std::nullopt;
    return PictureBlock{picture_type, std::move(mime), {picture.begin(), picture.end()}};
}

void handle_frame(std::string_view id, bool v22, Bytes data, MediaTags& tags, PictureChoice& pictures) {
    auto text_into = [&](std::optional<std::string>& field) {
        // Each text field is taken from its first frame that yields non-blank text.
        if (!field) field = id3_text(data);
    };
    if (id == "TIT2") return text_into(tags.title);
    if (id == "TPE1") return text_into(tags.artist);
    if (id == "TALB") return text_into(tags.album);
    if (id == "TPE2") return text_into(tags.album_artist);
    if (id == "TCON") {
        if (tags.genre) return;
        // An unknown genre number resolves to nothing, leaving the field empty so that a later
        // TCON can still fill it.
        if (auto text = id3_text(data)) tags.genre = resolve_genre(*text);
        return;
    }
    if (id == "TRCK" || id == "TPOS") {
        NumberPair& pair = id == "TRCK" ? tags.track : tags.disc;
        // The frame is skipped only when both halves are set: "/12" and then "7/9" give 7/12.
        if (pair.number && pair.total) return;
        if (auto text = id3_text(data)) fill(pair, parse_number_pair(*text));
        return;
    }
    if (id == "TDRC" || id == "TYER" || id == "TDRL") {
        if (tags.year) return;
        // A year that fails to parse leaves the field open for TYER or TDRL later in the tag.
        if (auto text = id3_text(data)) tags.year = parse_year(*text);
        return;
    }
    if (id == "TXXX") return read_user_text(data, 1, tags);
    if (id == "COMM") return read_user_text(data, 4, tags);
    if (id == "APIC" || id == "PIC") {
        if (tags.cover) return;  // the tag's picture could not become the cover
        if (auto picture = read_picture_frame(data, v22)) pictures.offer(std::move(*picture));
    }
}

// A whole unsigned decimal (optional "+") that fits in 64 bits.
std::optional<uint64_t> genre_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The digit check rejects a second sign and blanks that from_chars would otherwise stop at or
    // accept.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::string> genre_by_number_or_text(std::string_view text) {
    if (const auto n = genre_number(text)) {
        const auto name = genre_name(*n);
        // A number outside the list gives nothing rather than the digits themselves.
        return name ? std::optional<std::string>(*name) : std::nullopt;
    }
    return std::string(text);
}

}  // namespace

DecodedString decode_id3_string(uint8_t encoding, std::span<const uint8_t> bytes) {
    if (encoding == 1 || encoding == 2) {
        size_t end = 0;
        while (end + 1 < bytes.size() && (bytes[end] != 0 || bytes[end + 1] != 0)) end += 2;
        // used counts the two-byte terminator, and is capped at the span's size when the string is
        // unterminated or ends on an odd byte.
        const size_t used = std::min(end + 2, bytes.size());
        // Rounding down to an even length drops a trailing odd byte.
        Bytes units = bytes.first(std::min(end, bytes.size() & ~size_t{1}));
        bool big = encoding == 2;
        // Only encoding 1 looks for a byte-order mark; without one it decodes little-endian, while
        // encoding 2 is always big-endian.
        if (encoding == 1 && units.size() >= 2) {
            if (units[0] == 0xFE && units[1] == 0xFF) big = true, units = units.subspan(2);
            else if (units[0] == 0xFF && units[1] == 0xFE) units = units.subspan(2);
        }
        return {decode_utf16(units, big), used};
    }
    const auto raw = ascii::as_text(bytes);
    // find gives npos when there is no 0 byte, and min turns that into the whole span.
    const size_t end = std::min(raw.find('\0'), raw.size());
    const size_t used = std::min(end + 1, raw.size());
    // Encoding 3 is UTF-8 with invalid bytes replaced; every other encoding value, 0 included, is
    // read as Latin-1, each byte becoming one code point.
    if (encoding == 3) return {utf8::decode_lossy(raw.substr(0, end)), used};
    std::string latin1;
    for (size_t i = 0; i < end; ++i) utf8::append(latin1, static_cast<unsigned char>(raw[i]));
    return {std::move(latin1), used};
}

std::optional<std::string> id3_text(std::span<const uint8_t> frame) {
    if (frame.empty()) return std::nullopt;
    // The frame's first byte is its text encoding; only the first string is used, so "A\0B" gives
    // "A".
    const auto decoded = decode_id3_string(frame[0], frame.subspan(1));
    auto text = std::string(utf8::trim(decoded.text));
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<uint8_t> remove_unsync(std::span<const uint8_t> bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == 0 && i > 0 && bytes[i - 1] == 0xFF)) out.push_back(bytes[i]);
    return out;
}

std::optional<std::string> resolve_genre(std::string_view text) {
    // "(17)" gives the list name, "(17)Alt Rock" the trailing text, "(17)18" the name for 18;
    // "(RX)" and "()" are not numbers and fall through to the whole text.
    if (text.starts_with('(')) {
        const size_t close = text.find(')');
        if (close != std::string_view::npos) {
            if (const auto n = genre_number(text.substr(1, close - 1))) {
                const auto rest = utf8::trim(text.substr(close + 1));
                if (!rest.empty()) return genre_by_number_or_text(rest);
                const auto name = genre_name(*n);
                return name ? std::optional<std::string>(*name) : std::nullopt;
            }
        }
    }
    return genre_by_number_or_text(text);
}

void read_id3v2(std::span<const uint8_t> tag, MediaTags& tags) {
    PictureChoice pictures;
    read_id3v2(tag, tags, pictures);
    // The single-tag form applies its own choice straight away, so a cover already in the record
    // stays.
    pictures.apply(tags);
}

void read_id3v2(std::span<const uint8_t> tag, MediaTags& tags, PictureChoice& pictures) {
    // Only the size is checked; the "ID3" magic is not looked at, and the version and flags are
    // read from bytes 3 and 5.
    if (tag.size() < 10) return;
    const uint8_t major = tag[3];
    const uint8_t flags = tag[5];
    Bytes body = tag.subspan(10);
    // The version 4 footer flag removes the last 10 bytes, and min empties a body shorter than
    // that; a frame running into those bytes then no longer fits.
    if (major >= 4 && (flags & 0x10)) body = body.first(body.size() - std::min<size_t>(body.size(), 10));
    std::vector<uint8_t> unsynced;
    // Whole-tag unsynchronisation applies only below version 4; version 4 uses frame flag 0x02.
    // unsynced owns the bytes body now points to, so it must live through the frame loop.
    if (major < 4 && (flags & 0x80)) {
        unsynced = remove_unsync(body);
        body = unsynced;
    }
    size_t pos = 0;
    if (major >= 3 && (flags & 0x40)) {
        uint64_t ext = body.size();
        // The version 4 size is synchsafe and counts its own four bytes, while version 3 excludes
        // them, hence the +4; fewer than four bytes or a size past the body skips the whole body.
        if (body.size() >= 4) ext = major == 4 ? synchsafe(body) : uint64_t{big_endian(body.first(4))} + 4;
        pos = static_cast<size_t>(std::min<uint64_t>(ext, body.size()));
    }

    const bool v22 = major == 2;
    const size_t id_len = v22 ? 3 : 4;
    const size_t header_len = v22 ? 6 : 10;
    // A 0 byte where an id should start is padding and ends the walk; pos never exceeds
    // body.size(), so the subtraction cannot wrap.
    while (header_len <= body.size() - pos && body[pos] != 0) {
        const Bytes header = body.subspan(pos, header_len);
        const uint32_t size = v22          ? big_endian(header.subspan(3, 3))
                              : major == 4 ? synchsafe(header.subspan(4, 4))
                                           : big_endian(header.subspan(4, 4));
        const size_t data_at = pos + header_len;
        // A frame claiming more bytes than remain ends the walk, and the frames before it are
        // kept.
        if (size > body.size() - data_at) break;
        Bytes data = body.subspan(data_at, size);
        // pos moves past the frame before any skip below, so a continue goes on with the next
        // frame.
        pos = data_at + size;

        const uint8_t format_flags = v22 ? 0 : header[9];
        std::vector<uint8_t> frame_unsynced;
        // In version 3, any format flag of 0x20 or above skips the frame; a compressed frame is
        // one case.
        if (major == 3 && format_flags >= 0x20) continue;
        if (major == 4) {
            if (format_flags & 0x0C) continue;
            // Unsynchronisation is removed before the four length bytes are dropped, and the sizes
            // already read stay as the file gives them.
            if (format_flags & 0x02) {
                frame_unsynced = remove_unsync(data);
                data = frame_unsynced;
            }
            if ((format_flags & 0x01) && data.size() >= 4) data = data.subspan(4);
        }
        const auto id = ascii::as_text(header.first(id_len));
        // An id that is not valid UTF-8 is skipped, and the next frame is still read.
        if (!utf8::is_valid(id)) continue;
        handle_frame(canonical_id(id, major), v22, data, tags, pictures);
    }
}

}  // namespace slx::tags
