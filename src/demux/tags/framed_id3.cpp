/*
 * Reads ID3 tags that wrap framed audio: any run of consecutive ID3v2 tags at the start and a
 * 128-byte ID3v1 block at the end. The reader-based functions return the offsets that bound the
 * audio. The span-based ones return only the tags. In both, pictures from all leading tags go into
 * one PictureChoice that is applied once, after the last tag.
 */
#include "demux/tags/framed_id3.hpp"

#include <array>

#include "core/arith.hpp"
#include "demux/tags/id3v2_header.hpp"
#include "demux/tags/tags.hpp"

namespace slx::framed {

namespace {

// Larger tags are not read, but the offset still moves past them.
constexpr uint64_t max_id3v2_size = 32 * 1024 * 1024;
constexpr size_t id3v1_size = 128;

// Reads the tags in a row, offering their pictures to one choice; answers
// the offset after the last.
MediaResult<uint64_t> walk_leading_id3v2(SourceReader& reader, MediaTags& tags, tags::PictureChoice& pictures) {
    uint64_t offset = 0;
    for (;;) {
        std::array<uint8_t, Id3v2Header::size_bytes> head{};
        auto count = io::read_full(reader.source(), head, offset);
        if (!count) return std::unexpected(std::move(count.error()));
        // A short read or an invalid header ends the run, and the current offset is where the
        // audio starts.
        const auto header = *count == head.size() ? Id3v2Header::parse(head) : std::nullopt;
        if (!header) return offset;
        const uint64_t size = header->total_size();
        if (size <= max_id3v2_size) {
            auto tag = io::read_exact_at(reader, offset, static_cast<size_t>(size));
            // A truncated tag is not an error: the offset past its declared end is returned. Other
            // read errors propagate.
            if (!tag && tag.error().kind() != MediaError::Kind::UnexpectedEof) return std::unexpected(tag.error());
            if (!tag) return sat_add(offset, size);
            tags::read_id3v2(*tag, tags, pictures);
        }
        // sat_add keeps a huge declared size from wrapping the offset back to a small value.
        offset = sat_add(offset, size);
    }
}

}  // namespace

MediaResult<uint64_t> read_leading_id3v2(SourceReader& reader, MediaTags& tags) {
    // The cover is chosen over all the tags, as within one.
    tags::PictureChoice pictures;
    auto end = walk_leading_id3v2(reader, tags, pictures);
    if (end) pictures.apply(tags);
    return end;
}

MediaResult<std::optional<uint64_t>> read_trailing_id3v1(SourceReader& reader, MediaTags& tags) {
    const auto length = reader.length();
    // With no known length, or a file under 128 bytes, the length is answered unchanged and the
    // audio runs to the end.
    if (!length || *length < id3v1_size) return length;
    std::array<uint8_t, id3v1_size> block{};
    auto count = io::read_full(reader.source(), block, *length - id3v1_size);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != block.size() || block[0] != 'T' || block[1] != 'A' || block[2] != 'G') return length;
    tags::read_id3v1(block, tags);
    // The audio ends where the ID3v1 block starts.
    return *length - id3v1_size;
}

MediaTags read_leading_id3v2(std::span<const uint8_t> file) {
    MediaTags tags;
    tags::PictureChoice pictures;
    for (uint64_t offset = 0; offset < file.size();) {
        const auto header = Id3v2Header::parse(file.subspan(static_cast<size_t>(offset)));
        if (!header) break;
        const uint64_t size = header->total_size();
        // Unlike the reader version, a tag that overruns the buffer ends the walk and is not read.
        if (size > file.size() - offset) break;
        if (size <= max_id3v2_size)
            tags::read_id3v2(file.subspan(static_cast<size_t>(offset), static_cast<size_t>(size)), tags, pictures);
        // Cannot overflow, since size was checked against the bytes remaining.
        offset += size;
    }
    pictures.apply(tags);
    return tags;
}

MediaTags read_id3_tags(std::span<const uint8_t> file) {
    MediaTags tags = read_leading_id3v2(file);
    if (file.size() >= id3v1_size) {
        const auto block = file.last(id3v1_size);
        // A block counts as ID3v1 only when it starts with "TAG".
        if (block[0] == 'T' && block[1] == 'A' && block[2] == 'G') tags::read_id3v1(block, tags);
    }
    return tags;
}

}  // namespace slx::framed
