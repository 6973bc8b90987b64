// ID3 frames: sizes, texts, pictures and the ID3v2.2 names.

#include <algorithm>
#include <utility>

#include "core/byte_append.hpp"
#include "core/utf8.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/id3_impl.hpp"

namespace slx::id3 {

namespace {

// ID3v2.2 ids whose later frame has the same body.
constexpr std::pair<std::string_view, std::string_view> v22_names[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"GEO", "GEOB"},
    {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"SLT", "SYLT"},
    {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
    {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"},
    {"TOL", "TOLY"}, {"TOR", "TDOR"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
    {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"},
    {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
    {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"},
    {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

// Joins a high and a following low surrogate into one code point. For example, units D83D then
// DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. `pending_high` carries the high half between
// calls, so the caller must keep it across every unit of one string.
void append_utf16_unit(std::string& out, char32_t& pending_high, char32_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A pending high half not followed by a low one becomes a replacement character. The current
    // unit is then handled on its own below, so it is not lost.
    if (pending_high) {
        if (low) {
            utf8::append(out, 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
            pending_high = 0;
            return;
        }
        utf8::append(out, utf8::replacement_char);
        pending_high = 0;
    }
    if (high) {
        pending_high = unit;
    } else if (low) {
        utf8::append(out, utf8::replacement_char);
    } else {
        utf8::append(out, unit);
    }
}

// Reads two bytes a unit and ignores an odd trailing byte. The first zero unit ends the text, and
// a high surrogate still pending at the end is replaced.
std::string decode_utf16(ByteView text, bool big_endian) {
    std::string out;
    char32_t pending_high = 0;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        // For example, bytes 00 41 read as 0x0041 in big-endian order and as 0x4100 in
        // little-endian order.
        const char32_t unit = big_endian ? char32_t{text[i]} << 8 | text[i + 1] : char32_t{text[i + 1]} << 8 | text[i];
        if (unit == 0) break;
        append_utf16_unit(out, pending_high, unit);
    }
    if (pending_high) utf8::append(out, utf8::replacement_char);
    return out;
}

std::string decode_text(ByteView body) {
    // Reads body[0] unchecked, so the callers must pass a non-empty body.
    const uint8_t encoding = body[0];
    ByteView text = body.subspan(1);
    switch (encoding) {
        case 1: {
            if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) return decode_utf16(text.subspan(2), true);
            if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) return decode_utf16(text.subspan(2), false);
            // Encoding 1 without a byte order mark is read as little-endian.
            return decode_utf16(text, false);
        }
        case 2: return decode_utf16(text, true);
        // UTF-8 is taken up to the first zero byte and handed to utf8::decode_lossy.
        case 3: {
            const auto end = std::ranges::find(text, uint8_t{0});
            return utf8::decode_lossy(tagwrite::text_of(text.first(static_cast<size_t>(end - text.begin()))));
        }
        // Any other encoding byte, 0 among them, reads as Latin-1. Each byte is appended as the
        // code point of the same value, so 0xE9 becomes two UTF-8 bytes.
        default: {
            std::string out;
            for (const uint8_t byte : text) {
                if (byte == 0) break;
                utf8::append(out, byte);
            }
            return out;
        }
    }
}

// Where an "APIC" body holds its picture type: after the encoding byte and
// the MIME type's terminator.
std::optional<size_t> picture_type_at(ByteView body) {
    if (body.empty()) return std::nullopt;
    // The search starts at 1 to step past the encoding byte. For example, body 03 'a' 00 02 gives
    // mime_end 2 and the type at 3.
    const size_t mime_end = tagwrite::text_of(body).find('\0', 1);
    // A terminator that is the last byte leaves no room for a type byte.
    if (mime_end == std::string_view::npos || mime_end + 1 == body.size()) return std::nullopt;
    return mime_end + 1;
}

// A frame's body past what its format flags add in front; nothing when it
// is compressed or encrypted.
std::optional<ByteView> readable_body(const Id3Frame& frame) {
    if (frame.flags & (flag_compression | flag_encryption)) return std::nullopt;
    // The grouping flag puts one group byte in front of the body, and the data length flag puts
    // four size bytes there.
    const size_t skipped = (frame.flags & flag_grouping ? 1 : 0) + (frame.flags & flag_data_length ? 4 : 0);
    if (frame.data.size() < skipped) return std::nullopt;
    return ByteView(frame.data).subspan(skipped);
}

}  // namespace

uint32_t synchsafe(ByteView four) {
    // Drops the top bit of each byte. For example, 00 00 02 01 gives (2 << 7) | 1 = 257.
    return uint32_t{four[0] & 0x7Fu} << 21 | uint32_t{four[1] & 0x7Fu} << 14 | uint32_t{four[2] & 0x7Fu} << 7 |
           (four[3] & 0x7Fu);
}

void append_synchsafe(Bytes& out, uint32_t value) {
    // Writes four bytes, most significant first; 257 gives 00 00 02 01.
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

Bytes remove_unsync(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Compares against the input, not the output. So FF 00 00 gives FF 00: the second zero
        // follows a zero in the input and is kept.
        if (bytes[i] == 0x00 && i > 0 && bytes[i - 1] == 0xFF) continue;
        out.push_back(bytes[i]);
    }
    return out;
}

std::optional<std::string> frame_text(const Id3Frame& frame) {
    if (frame.data.empty()) return std::nullopt;
    // Decodes frame.data as it stands, without skipping the bytes that format flags put in front.
    const std::string text = decode_text(frame.data);
    const std::string_view trimmed = utf8::trim(text);
    // A blank text counts as no text.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> frame_text(const FrameList& frames, std::string_view id) {
    const auto frame = std::ranges::find(frames, id, &Id3Frame::id);
    // Only the first frame with the id is looked at, so a blank first frame gives nothing even
    // when a later one holds text.
    if (frame == frames.end()) return std::nullopt;
    return frame_text(*frame);
}

Id3Frame text_frame(std::string_view id, std::string_view text) {
    Id3Frame frame{std::string(id), 0, {}};
    frame.data.reserve(text.size() + 1);
    // Encoding 3 is UTF-8. No terminator follows the text, and the flags stay 0.
    frame.data.push_back(0x03);
    tagwrite::append(frame.data, text);
    return frame;
}

void remove_frames(FrameList& frames, std::string_view id) {
    std::erase_if(frames, [&](const Id3Frame& f) { return f.id == id; });
}

void set_text_frame(FrameList& frames, std::string_view id, const Edit<std::string>& edit) {
    if (edit.is_unchanged()) return;
    remove_frames(frames, id);
    // The old frames are removed before the new one is appended, so at most one frame with the id
    // is left at the end.
    if (tagwrite::sets_text(edit)) frames.push_back(text_frame(id, edit.value));
}

std::optional<Bytes> pic_to_apic(ByteView pic) {
    if (pic.size() < 4) return std::nullopt;
    Bytes out;
    out.reserve(pic.size() + 8);
    // A "PIC" body is the encoding byte, a three-byte image format, then the picture type,
    // description and data. Only the format is rewritten, as a zero-terminated MIME type.
    out.push_back(pic[0]);
    // Any format other than "PNG" is written as JPEG.
    tagwrite::append(out, tagwrite::has_at(pic, 1, "PNG") ? "image/png" : "image/jpeg");
    out.push_back(0x00);
    tagwrite::append(out, pic.subspan(4));
    return out;
}

std::optional<std::string_view> v22_to_v24(std::string_view id) {
    const auto found = std::ranges::find(v22_names, id, &std::pair<std::string_view, std::string_view>::first);
    if (found == std::ranges::end(v22_names)) return std::nullopt;
    return found->second;
}

std::optional<DescribedText> described_text(const Id3Frame& frame) {
    // "COMM" and "USLT" put a three-byte language after the encoding byte; "TXXX" starts its
    // strings right after it.
    const size_t strings_at = frame.id == "COMM" || frame.id == "USLT" ? 4 : 1;
    const auto body = readable_body(frame);
    if (!body || body->size() < strings_at) return std::nullopt;
    const std::string_view language = tagwrite::text_of(body->subspan(1, strings_at - 1));
    const ByteView strings = body->subspan(strings_at);
    auto description = tags::decode_id3_string((*body)[0], strings);
    // The value starts where the description's bytes, terminator included, end as
    // `description.used` reports them. Only the value is trimmed.
    const auto value = tags::decode_id3_string((*body)[0], strings.subspan(description.used));
    return DescribedText{std::string(language.substr(0, language.find('\0'))), std::move(description.text),
                         std::string(utf8::trim(value.text))};
}

std::optional<uint32_t> apic_picture_type(const Id3Frame& frame) {
    const auto body = readable_body(frame);
    const auto at = body ? picture_type_at(*body) : std::nullopt;
    if (!at) return std::nullopt;
    // The type byte is widened to uint32_t as it stands.
    return (*body)[*at];
}

Bytes tag_bytes(std::span<const Id3Frame> frames) {
    // The same test is used when summing the area and when writing, so the size in the header
    // matches the frames written.
    const auto fits = [](const Id3Frame& f) { return f.data.size() <= max_id3_size; };
    size_t area = 0;
    for (const Id3Frame& f : frames)
        if (fits(f)) area += 10 + f.data.size();
    Bytes tag;
    tag.reserve(10 + area);
    tagwrite::append(tag, "ID3");
    // Version 4, revision 0, no header flags.
    tag.insert(tag.end(), {0x04, 0x00, 0x00});
    append_synchsafe(tag, static_cast<uint32_t>(area));
    for (const Id3Frame& f : frames) {
        if (!fits(f)) continue;
        tagwrite::append(tag, f.id);
        append_synchsafe(tag, static_cast<uint32_t>(f.data.size()));
        append_be(tag, f.flags, 2);
        tagwrite::append(tag, f.data);
    }
    return tag;
}

MediaTags read_as_tag(std::span<const Id3Frame> frames, MediaTags record) {
    // Serializing and then parsing with the program's reader makes the result what a real tag with
    // these frames reads as.
    tags::read_id3v2(tag_bytes(frames), record);
    return record;
}

// A frame gives nothing when the read record equals an empty MediaTags.
bool gives_nothing(const Id3Frame& frame) { return read_as_tag(std::span(&frame, 1)) == MediaTags{}; }

bool shows_text(const Id3Frame& frame) {
    // Those readers may take a group byte for the text encoding: a grouped
    // frame counts as showing none, which at worst shows the trailer beside it.
    const auto body = frame.flags & flag_grouping ? std::nullopt : readable_body(frame);
    // Encoding bytes above 3 are not known, so such a frame shows no text.
    if (!body || body->empty() || (*body)[0] > 3) return false;
    // A comment or lyrics frame needs only its encoding byte and language, even with empty
    // strings.
    if (frame.id == "COMM" || frame.id == "USLT") return body->size() >= 4;
    if (frame.id == "TXXX") return true;
    // The decoded text is not trimmed, so a blank text still counts as showing.
    return frame.id.starts_with('T') && !decode_text(*body).empty();
}

std::optional<std::string> frame_identity(const Id3Frame& frame) {
    const std::string_view id = frame.id;
    // Text frames other than "TXXX" are told apart by id alone.
    if (id.starts_with('T') && id != "TXXX") return std::string(id);
    const auto body = readable_body(frame);
    if (!body || body->empty()) return std::nullopt;
    // The id, then what tells frames of that id apart: a language or a
    // picture type, and a description.
    std::string identity(id);
    // A zero byte separates the id from the rest, so the picture type of "APIC" always sits at
    // index 5.
    identity += '\0';
    size_t description_at = 1;
    if (id == "COMM" || id == "USLT") {
        if (body->size() < 4) return std::nullopt;
        // The language is taken as its three raw bytes.
        identity += tagwrite::text_of(body->subspan(1, 3));
        description_at = 4;
    } else if (id == "APIC") {
        const auto type_at = picture_type_at(*body);
        if (!type_at) return std::nullopt;
        identity += static_cast<char>((*body)[*type_at]);
        description_at = *type_at + 1;
    } else if (id != "TXXX" && id != "WXXX") {
        // Frames other than these may repeat in a tag, so they have no identity.
        return std::nullopt;
    }
    // The description is decoded with the frame's own encoding byte, so the same text in two
    // encodings gives the same identity.
    identity += tags::decode_id3_string((*body)[0], body->subspan(description_at)).text;
    return identity;
}

}  // namespace slx::id3
