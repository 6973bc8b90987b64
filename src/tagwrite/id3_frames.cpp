// ID3 frames: sizes, texts, pictures and the ID3v2.2 names.

#include <algorithm>
#include <utility>

#include "core/utf8.hpp"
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

void append_utf16_unit(std::string& out, char32_t& pending_high, char32_t unit) {
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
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

std::string decode_utf16(ByteView text, bool big_endian) {
    std::string out;
    char32_t pending_high = 0;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const char32_t unit = big_endian ? char32_t{text[i]} << 8 | text[i + 1] : char32_t{text[i + 1]} << 8 | text[i];
        if (unit == 0) break;
        append_utf16_unit(out, pending_high, unit);
    }
    if (pending_high) utf8::append(out, utf8::replacement_char);
    return out;
}

std::string decode_text(ByteView body) {
    const uint8_t encoding = body[0];
    ByteView text = body.subspan(1);
    switch (encoding) {
        case 1: {
            if (text.size() >= 2 && text[0] == 0xFE && text[1] == 0xFF) return decode_utf16(text.subspan(2), true);
            if (text.size() >= 2 && text[0] == 0xFF && text[1] == 0xFE) return decode_utf16(text.subspan(2), false);
            return decode_utf16(text, false);
        }
        case 2: return decode_utf16(text, true);
        case 3: {
            const auto end = std::ranges::find(text, uint8_t{0});
            return utf8::decode_lossy(tagwrite::text_of(text.first(static_cast<size_t>(end - text.begin()))));
        }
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

}  // namespace

uint32_t synchsafe(ByteView four) {
    return uint32_t{four[0] & 0x7Fu} << 21 | uint32_t{four[1] & 0x7Fu} << 14 | uint32_t{four[2] & 0x7Fu} << 7 |
           (four[3] & 0x7Fu);
}

void append_synchsafe(Bytes& out, uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

Bytes remove_unsync(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x00 && i > 0 && bytes[i - 1] == 0xFF) continue;
        out.push_back(bytes[i]);
    }
    return out;
}

std::optional<std::string> frame_text(const Id3Frame& frame) {
    if (frame.data.empty()) return std::nullopt;
    const std::string text = decode_text(frame.data);
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> frame_text(const FrameList& frames, std::string_view id) {
    const auto frame = std::ranges::find(frames, id, &Id3Frame::id);
    if (frame == frames.end()) return std::nullopt;
    return frame_text(*frame);
}

Id3Frame text_frame(std::string_view id, std::string_view text) {
    Id3Frame frame{std::string(id), 0, {}};
    frame.data.reserve(text.size() + 1);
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
    if (tagwrite::sets_text(edit)) frames.push_back(text_frame(id, edit.value));
}

std::optional<Bytes> pic_to_apic(ByteView pic) {
    if (pic.size() < 4) return std::nullopt;
    Bytes out;
    out.reserve(pic.size() + 8);
    out.push_back(pic[0]);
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

std::optional<uint32_t> apic_picture_type(const Id3Frame& frame) {
    if (frame.flags & (flag_compression | flag_encryption)) return std::nullopt;
    ByteView body = frame.data;
    const size_t skipped = (frame.flags & flag_grouping ? 1 : 0) + (frame.flags & flag_data_length ? 4 : 0);
    if (body.size() < skipped + 1) return std::nullopt;
    body = body.subspan(skipped + 1);  // past the text encoding
    const auto mime_end = std::ranges::find(body, uint8_t{0});
    if (mime_end == body.end() || mime_end + 1 == body.end()) return std::nullopt;
    return *(mime_end + 1);
}

}  // namespace slx::id3
