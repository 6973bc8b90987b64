/*
 * Reads the first sample entry of an "stsd" into a SampleDescription. The fixed fields come first:
 * 8 shared bytes, then the video size or the audio rate and channels by track kind, leaving the
 * cursor exactly on the child boxes. The children then give the codec data: the highest-priority
 * config box, or the decoder-specific info of "esds" when one exists, which also turns the generic
 * "mp4a" name into aac, mp3 or a hex-tagged name.
 */
#include "demux/mp4/mp4_sample_entry.hpp"

#include <algorithm>
#include <array>

#include "core/byte_cursor.hpp"
#include "core/hex.hpp"
#include "core/utf8.hpp"

namespace slx::mp4 {

namespace {

// Skips 16 bytes, reads width and height, then skips 50 more so the cursor ends on the child
// boxes; a body too short for all 70 bytes fails.
MediaResult<void> read_video_fields(ByteCursor& body, SampleDescription& out) {
    if (auto s = body.skip(16); !s) return s;
    auto width = body.read_u16();
    if (!width) return std::unexpected(width.error());
    auto height = body.read_u16();
    if (!height) return std::unexpected(height.error());
    out.video = VideoSize{*width, *height};
    return body.skip(50);
}

// The rate and channel count always come from the version-0 fields; later
// versions only add bytes after them.
MediaResult<void> read_audio_fields(ByteCursor& body, SampleDescription& out) {
    auto version = body.read_u16();
    if (!version) return std::unexpected(version.error());
    if (auto s = body.skip(6); !s) return s;
    auto channels = body.read_u16();
    if (!channels) return std::unexpected(channels.error());
    if (auto s = body.skip(6); !s) return s;
    auto rate = body.read_u32();
    if (!rate) return std::unexpected(rate.error());
    // The rate is 16.16 fixed point and the shift keeps the whole part, so 0xAC440000 gives 44100.
    out.audio = AudioParams{*rate >> 16, *channels};
    // The extra bytes of versions 1 and 2 are skipped so that the child boxes are found; other
    // versions add nothing.
    if (*version == 1) return body.skip(16);
    if (*version == 2) return body.skip(36);
    return {};
}

// The first codec-data box by type priority, not by position.
std::vector<uint8_t> codec_data(std::span<const ChildBox> children) {
    // A box earlier in this list wins even when it comes later in the entry.
    for (const uint32_t type :
         {fourcc("avcC"), fourcc("hvcC"), fourcc("av1C"), fourcc("vpcC"), fourcc("dOps"), fourcc("dfLa")}) {
        if (const ChildBox* box = find_child(children, type)) return {box->payload.begin(), box->payload.end()};
    }
    return {};
}

std::string mp4a_codec(uint8_t object_type) {
    switch (object_type) {
        case 0x40:
        case 0x66:
        case 0x67:
        case 0x68: return "aac";
        case 0x69:
        case 0x6B: return "mp3";
        default: {
            // Unknown object types keep the byte, as "mp4a-" followed by its hex text.
            return "mp4a-" + to_hex(std::span(&object_type, 1));
        }
    }
}

// A descriptor size: 1 to 4 bytes of 7 bits, a set top bit announcing
// another byte (ignored in the fourth).
MediaResult<uint32_t> descriptor_size(ByteCursor& cursor) {
    // Example: bytes 0x81 0x10 give 1, then 1 << 7 | 0x10 = 144, and the clear top bit of 0x10
    // ends the loop.
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        auto b = cursor.read_u8();
        if (!b) return std::unexpected(b.error());
        size = size << 7 | (*b & 0x7Fu);
        if (!(*b & 0x80)) break;
    }
    return size;
}

// Leaves the cursor on the nested descriptors: 2 bytes of id and a flags byte, then 2 bytes for
// flag 0x80, a length-prefixed string for 0x40 and 2 bytes for 0x20.
MediaResult<void> skip_es_descriptor_header(ByteCursor& cursor) {
    if (auto s = cursor.skip(2); !s) return s;  // ES_ID
    auto flags = cursor.read_u8();
    if (!flags) return std::unexpected(flags.error());
    if (*flags & 0x80) {  // dependsOn_ES_ID
        if (auto s = cursor.skip(2); !s) return s;
    }
    if (*flags & 0x40) {  // URL
        auto url_length = cursor.read_u8();
        if (!url_length) return std::unexpected(url_length.error());
        if (auto s = cursor.skip(*url_length); !s) return s;
    }
    if (*flags & 0x20) return cursor.skip(2);  // OCR_ES_Id
    return {};
}

}  // namespace

std::string codec_name(uint32_t entry_type) {
    struct Name {
        uint32_t type;
        const char* name;
    };
    static constexpr Name names[] = {
        {fourcc("Opus"), "opus"},     {fourcc("ac-3"), "ac3"},  {fourcc("alac"), "alac"}, {fourcc("av01"), "av1"},
        {fourcc("avc1"), "h264"},     {fourcc("avc3"), "h264"}, {fourcc("ec-3"), "eac3"}, {fourcc("fLaC"), "flac"},
        {fourcc("hev1"), "hevc"},     {fourcc("hvc1"), "hevc"}, {fourcc("mp4a"), "mp4a"}, {fourcc("mp4v"), "mpeg4"},
        {fourcc("tx3g"), "mov_text"}, {fourcc("vp08"), "vp8"},  {fourcc("vp09"), "vp9"},  {fourcc("wvtt"), "webvtt"},
    };
    for (const auto& n : names)
        if (n.type == entry_type) return n.name;
    // An unknown type becomes its four bytes as text, decoded leniently as UTF-8 with ASCII
    // capitals lowered, so "ABCD" gives "abcd".
    const std::array<char, 4> raw{static_cast<char>(entry_type >> 24), static_cast<char>(entry_type >> 16),
                                  static_cast<char>(entry_type >> 8), static_cast<char>(entry_type)};
    std::string text = utf8::decode_lossy(std::string_view(raw.data(), raw.size()));
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

MediaResult<EsdsInfo> parse_esds(std::span<const uint8_t> payload) {
    ByteCursor cursor(payload);
    if (auto s = cursor.skip(4); !s) return std::unexpected(s.error());
    EsdsInfo info;
    // Nested descriptors are read as one flat sequence: the containers' own
    // fields are skipped and their children follow directly.
    while (cursor.remaining() >= 2) {
        // Two remaining bytes guarantee that the tag read succeeds; a size that runs out fails the
        // whole parse.
        const uint8_t tag = *cursor.read_u8();
        auto size = descriptor_size(cursor);
        if (!size) return std::unexpected(size.error());
        // A declared size past the payload is clamped to what is left, so the take and the skip
        // below cannot fail.
        const size_t length = std::min<size_t>(*size, cursor.remaining());
        // Only the ES descriptor's own fields are skipped; its children are read by the next turns
        // of the loop.
        if (tag == 3) {
            if (auto s = skip_es_descriptor_header(cursor); !s) return std::unexpected(s.error());
        } else if (tag == 4) {
            // The object type is read and 12 bytes of fixed fields are skipped; whatever follows
            // is read as further descriptors.
            auto object_type = cursor.read_u8();
            if (!object_type) return std::unexpected(object_type.error());
            info.object_type = *object_type;
            if (auto s = cursor.skip(12); !s) return std::unexpected(s.error());
        } else if (tag == 5) {
            // The decoder-specific info ends the parse; descriptors after it are ignored.
            const auto bytes = *cursor.take(length);
            info.decoder_specific.assign(bytes.begin(), bytes.end());
            break;
        } else {
            (void)cursor.skip(length);
        }
    }
    return info;
}

MediaResult<std::optional<SampleDescription>> read_sample_description(const ChildBox& stsd, TrackKind kind) {
    ByteCursor cursor(stsd.payload);
    if (auto s = cursor.skip(4); !s) return std::unexpected(s.error());
    auto entries = cursor.read_u32();
    if (!entries) return std::unexpected(entries.error());
    if (*entries == 0) return std::nullopt;
    auto entry_size = cursor.read_u32();
    if (!entry_size) return std::unexpected(entry_size.error());
    auto entry_type = cursor.read_u32();
    if (!entry_type) return std::unexpected(entry_type.error());
    // The entry size counts its own 8-byte size and type, so 100 gives a 92-byte body, clamped to
    // the bytes left; a size under 8 gives an empty body, which then fails the 8-byte skip.
    const size_t body_size = *entry_size < 8 ? 0 : std::min<size_t>(*entry_size - 8, cursor.remaining());
    ByteCursor body(*cursor.take(body_size));

    SampleDescription out;
    if (auto s = body.skip(8); !s) return std::unexpected(s.error());  // reserved, data_reference_index
    if (kind == TrackKind::Video) {
        if (auto s = read_video_fields(body, out); !s) return std::unexpected(s.error());
    } else if (kind == TrackKind::Audio) {
        if (auto s = read_audio_fields(body, out); !s) return std::unexpected(s.error());
    }
    // Damaged child boxes only cost the codec data.
    const auto children = io::vec_or_empty(split_boxes(body.rest()));
    out.codec = codec_name(*entry_type);
    out.extradata = codec_data(children);
    // "esds" overrides any config box found above, and refines the codec name only for "mp4a"
    // entries.
    if (const ChildBox* esds = find_child(children, fourcc("esds"))) {
        auto info = parse_esds(esds->payload);
        if (!info) return std::unexpected(info.error());
        out.extradata = std::move(info->decoder_specific);
        if (*entry_type == fourcc("mp4a")) out.codec = mp4a_codec(info->object_type);
    }
    return out;
}

}  // namespace slx::mp4
