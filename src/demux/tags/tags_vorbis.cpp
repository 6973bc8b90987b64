// Vorbis comment blocks and FLAC picture blocks.

#include "core/ascii.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"
#include "demux/tags/tags.hpp"

namespace slx::tags {

namespace {

// Caps the comments read per block, whatever count the block declares; a count of 0xFFFFFFFF still
// stops at 10,000 or at the block's end.
constexpr uint32_t max_comments = 10'000;
// A picture block of the largest accepted picture, with room for its fields.
constexpr size_t max_picture_block = max_picture_bytes + 4096;

// Accepts both the standard and the URL-safe alphabet, so '+' and '-' both give 62. Padding '=',
// whitespace and line breaks give -1, and the decoder skips them.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// Keys arrive upper-cased. Text fields keep their first value through fill. Keys that match none
// of these go to apply_extra_tag.
void apply_comment(MediaTags& tags, const std::string& key, std::string_view value) {
    auto text = [&](std::optional<std::string>& field) { fill(field, std::string(value)); };
    if (key == "TITLE") return text(tags.title);
    if (key == "ARTIST") return text(tags.artist);
    if (key == "ALBUM") return text(tags.album);
    if (key == "ALBUMARTIST" || key == "ALBUM ARTIST" || key == "ALBUM_ARTIST") return text(tags.album_artist);
    if (key == "GENRE") return text(tags.genre);
    // Only the first DATE or YEAR that parses sets the year. A value that parse_year rejects
    // leaves room for a later one.
    if (key == "DATE" || key == "YEAR") {
        if (!tags.year) tags.year = parse_year(value);
        return;
    }
    if (key == "TRACKNUMBER") return fill(tags.track, parse_number_pair(value));
    // A total comes with no number, so it fills only the total half. If a TRACKNUMBER of "3/12" is
    // read first, 12 is kept over a later TRACKTOTAL.
    if (key == "TRACKTOTAL" || key == "TOTALTRACKS") return fill(tags.track, {std::nullopt, parse_u32(value)});
    if (key == "DISCNUMBER") return fill(tags.disc, parse_number_pair(value));
    if (key == "DISCTOTAL" || key == "TOTALDISCS") return fill(tags.disc, {std::nullopt, parse_u32(value)});
    apply_extra_tag(tags, key, value);
}

}  // namespace

// Bits gather in a window, six per alphabet character, and once eight are pending the top byte is
// emitted. "TWFu" gives 24 bits and the three bytes "Man". A lone "T" leaves 6 bits and no byte.
// Decoding stops as soon as the output exceeds limit, so at most limit + 1 bytes come back.
std::vector<uint8_t> decode_base64(std::string_view text, size_t limit) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int pending = 0;
    for (const char c : text) {
        const int v = base64_value(c);
        if (v < 0) continue;
        // Masking keeps the window at 24 bits. pending stays below 14, so no unread bit is lost.
        bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out.push_back(static_cast<uint8_t>(bits >> pending));
            if (out.size() > limit) break;
        }
    }
    return out;
}

// Reads the fields in FLAC picture order, with big-endian lengths: type, MIME, description, 16
// bytes of dimensions and colour counts that are skipped, then the data. Any length that runs past
// the block gives nullopt.
std::optional<PictureBlock> read_picture_block(std::span<const uint8_t> block) {
    ByteCursor cursor(block);
    const auto type = cursor.read_u32();
    const auto mime_len = cursor.read_u32();
    if (!type || !mime_len) return std::nullopt;
    const auto mime = cursor.take(*mime_len);
    if (!mime) return std::nullopt;
    const auto description_len = cursor.read_u32();
    if (!description_len || !cursor.skip(*description_len) || !cursor.skip(16)) return std::nullopt;
    const auto data_len = cursor.read_u32();
    // Zero-length data, or data larger than max_picture_bytes, is rejected before it is copied.
    if (!data_len || *data_len == 0 || *data_len > max_picture_bytes) return std::nullopt;
    const auto data = cursor.take(*data_len);
    if (!data) return std::nullopt;
    std::string mime_text = utf8::decode_lossy(ascii::as_text(*mime));
    // An empty MIME or the "-->" link marker falls back to "image/jpeg". Any other MIME text is
    // kept as written, case included.
    if (mime_text.empty() || mime_text == "-->") mime_text = "image/jpeg";
    return PictureBlock{*type, std::move(mime_text), {data->begin(), data->end()}};
}

// Lengths here are little-endian. The vendor string is skipped, and each comment splits at its
// first '=' into key and value. Pictures are collected in a PictureChoice and applied once after
// the loop, so the choice sees every picture comment.
void read_vorbis_comments(std::span<const uint8_t> block, MediaTags& tags) {
    ByteCursor cursor(block);
    const auto vendor_len = cursor.read_u32_le();
    if (!vendor_len || !cursor.skip(*vendor_len)) return;
    const auto count = cursor.read_u32_le();
    if (!count) return;
    PictureChoice pictures;
    // A length or comment that runs past the block ends the loop, so a declared count larger than
    // the comments present just stops at the block's end.
    for (uint32_t i = 0; i < std::min(*count, max_comments); ++i) {
        const auto len = cursor.read_u32_le();
        if (!len) break;
        const auto comment = cursor.take(*len);
        if (!comment) break;
        const auto text = ascii::as_text(*comment);
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        // The key is upper-cased but not trimmed: "TITLE " with a space matches nothing.
        const std::string key = ascii_upper(utf8::decode_lossy(text.substr(0, eq)));
        const std::string_view raw_value = text.substr(eq + 1);
        if (key == "METADATA_BLOCK_PICTURE") {
            // The record's cover is final once it is set; skip the decoding then.
            if (tags.cover || !utf8::is_valid(raw_value)) continue;
            // A value that decodes to more than the limit is cut short. It then fails the length
            // checks in read_picture_block.
            if (auto picture = read_picture_block(decode_base64(raw_value, max_picture_block)))
                pictures.offer(std::move(*picture));
            continue;
        }
        const std::string value = utf8::decode_lossy(raw_value);
        const auto trimmed = utf8::trim(value);
        // Values that are empty after trimming are skipped, so "ALBUM=" does not block a later
        // "ALBUM=Real".
        if (trimmed.empty()) continue;
        apply_comment(tags, key, trimmed);
    }
    pictures.apply(tags);
}

}  // namespace slx::tags
