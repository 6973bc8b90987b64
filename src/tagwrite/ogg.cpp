// The Ogg writer: a new comment header on re-paginated header pages, the
// audio pages copied with their sequence numbers moved when the header page count changes.

#include "tagwrite/ogg_impl.hpp"
#include "tagwrite/vorbis_comments_impl.hpp"

namespace slx::tagwrite {

namespace {

enum class Codec : uint8_t { Vorbis, Opus };

std::unexpected<TagWriteError> cannot_edit(std::string_view m) {
    return std::unexpected(TagWriteError::cannot_edit(m));
}

// Opus is recognised by OpusHead at the start, Vorbis by a 0x01 byte followed by vorbis.
std::optional<Codec> codec_of(ByteView first_packet) {
    if (has_at(first_packet, 0, "OpusHead")) return Codec::Opus;
    if (!first_packet.empty() && first_packet[0] == 0x01 && has_at(first_packet, 1, "vorbis")) return Codec::Vorbis;
    return std::nullopt;
}

ByteView page_bytes(ByteView file, const ogg::OggPage& page) { return file.subspan(page.start, page.length); }

struct HeaderPackets {
    std::vector<Bytes> packets;
    size_t page_count = 0;  // pages the headers take
    size_t end = 0;         // where the page after them starts
    // Set when the page the headers end on carries the last-page flag.
    bool stream_ended = false;
};

// Reads pages from the start of the file, joining lacing values into packets until `wanted`
// packets are complete; a value of 255 means the packet goes on, also across pages. Every header
// page must have the first page's serial number and a matching CRC.
std::expected<HeaderPackets, TagWriteError> read_header_packets(ByteView file, const ogg::OggPage& first,
                                                                size_t wanted) {
    HeaderPackets headers;
    Bytes packet;
    for (size_t pos = 0; pos < file.size();) {
        const auto page = ogg::page_at(file, pos);
        if (!page) return std::unexpected(page.error());
        if (page->serial != first.serial)
            return cannot_edit("a stream that begins with several logical streams at once");
        if (!ogg::crc_matches(page_bytes(file, *page))) return damaged_file("a page's checksum is wrong");
        ++headers.page_count;
        pos += page->length;
        size_t offset = 0;
        for (size_t i = 0; i < page->lacing.size(); ++i) {
            append(packet, page->body.subspan(offset, page->lacing[i]));
            offset += page->lacing[i];
            if (page->lacing[i] == 255) continue;
            headers.packets.push_back(std::move(packet));
            packet.clear();
            if (headers.packets.size() == wanted) {
                // New header pages end where the last header packet ends, so audio sharing that
                // page could not be copied as a whole page.
                if (i + 1 != page->lacing.size()) return cannot_edit("the audio starts on the page the headers end on");
                headers.end = pos;
                headers.stream_ended = page->header_type & ogg::flag_last;
                return headers;
            }
        }
    }
    return damaged_file("the headers are cut short");
}

// The new comment packet: magic, comments, and what the codec keeps after them.
std::expected<Bytes, TagWriteError> new_comment_packet(Codec codec, ByteView old_packet, const TagEdit& edit) {
    // The magic, 0x03 plus vorbis (7 bytes) or OpusTags (8 bytes), is copied unchanged into the
    // new packet.
    const size_t magic_size = codec == Codec::Vorbis ? 7 : 8;
    const bool magic_ok = codec == Codec::Vorbis
                              ? old_packet.size() >= 7 && old_packet[0] == 0x03 && has_at(old_packet, 1, "vorbis")
                              : has_at(old_packet, 0, "OpusTags");
    if (!magic_ok) return damaged_file("the second packet is not the comment header");
    auto parsed = parse_comment_block(old_packet.subspan(magic_size));
    if (!parsed) return std::unexpected(parsed.error());
    CommentBlock& comments = parsed->block;
    // Text fields are applied first, then cover comments are handled, with a picture comment added
    // when a cover is set.
    vorbis_comments(comments, edit);
    remove_cover_comments(comments, edit.cover);
    if (edit.cover.is_set()) picture_comment(comments, edit.cover.value);

    Bytes packet(old_packet.begin(), old_packet.begin() + static_cast<ptrdiff_t>(magic_size));
    append(packet, serialize_comment_block(comments));
    if (codec == Codec::Vorbis) {
        // Whatever followed the old Vorbis comments is replaced by the single byte 0x01.
        packet.push_back(0x01);
    } else {
        // Opus data after the comments whose first byte has its lowest bit set must be kept.
        const ByteView tail = old_packet.subspan(magic_size + parsed->size);
        if (!tail.empty() && (tail[0] & 0x01)) append(packet, tail);
    }
    return packet;
}

}  // namespace

TagWriteResult write_ogg(ByteView file, const TagEdit& edit) {
    // Pages are read in place as they are needed; the whole file is checked first.
    if (auto checked = ogg::check_pages(file); !checked) return std::unexpected(checked.error());
    const auto first = ogg::page_at(file, 0);
    if (!first) return std::unexpected(first.error());
    if (!(first->header_type & ogg::flag_first)) return damaged_file("the stream does not begin where it should");
    const auto found = codec_of(first->body);
    if (!found) return cannot_edit("only Ogg Vorbis and Ogg Opus can be edited");
    const Codec codec = *found;

    // Vorbis has three header packets and Opus two; the second is the comment header in both.
    auto headers = read_header_packets(file, *first, codec == Codec::Vorbis ? 3 : 2);
    if (!headers) return std::unexpected(headers.error());
    auto comment_packet = new_comment_packet(codec, headers->packets[1], edit);
    if (!comment_packet) return std::unexpected(comment_packet.error());
    headers->packets[1] = std::move(*comment_packet);
    const ogg::Pagination new_headers = ogg::paginate(headers->packets, first->serial);

    // Unsigned arithmetic covers fewer pages too: from 3 pages to 2, delta is 0xFFFFFFFF and
    // sequence 5 becomes 4 modulo 2^32.
    const uint32_t delta = new_headers.page_count - static_cast<uint32_t>(headers->page_count);
    Bytes result;
    result.reserve(file.size() + 4096);
    append(result, new_headers.pages);
    // Pages of the first link move by the change; a later link with the same
    // serial number keeps its own numbering.
    bool renumbering = delta != 0 && !headers->stream_ended;
    for (size_t pos = headers->end; pos < file.size();) {
        const auto page = ogg::page_at(file, pos);
        if (!page) return std::unexpected(page.error());
        pos += page->length;
        const ByteView bytes = page_bytes(file, *page);
        const size_t at = result.size();
        append(result, bytes);
        // Pages of other streams, and every page once renumbering stops, are copied as they are
        // without a CRC check.
        if (!renumbering || page->serial != first->serial) continue;
        // The old CRC is checked before a new one is computed, so damage in a copied page is not
        // hidden by a fresh checksum.
        if (!ogg::crc_matches(bytes)) return damaged_file("a page's checksum is wrong");
        const std::span<uint8_t> copy = std::span(result).subspan(at, bytes.size());
        const uint32_t sequence = page->sequence + delta;
        // The sequence number is little-endian at bytes 18 to 21; store_crc then recomputes the
        // CRC over the changed page.
        for (size_t k = 0; k < 4; ++k) copy[18 + k] = static_cast<uint8_t>(sequence >> (8 * k));
        ogg::store_crc(copy);
        if (page->header_type & ogg::flag_last) renumbering = false;
    }
    return result;
}

}  // namespace slx::tagwrite
