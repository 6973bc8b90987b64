#pragma once

// The ID3 tags around bare audio streams: ID3v2 tags in front (also in front
// of FLAC), an ID3v1 block at the end.

#include <cstdint>
#include <optional>
#include <span>

#include "core/error.hpp"
#include "core/tags.hpp"
#include "demux/io.hpp"

namespace slx::framed {

// Reads every ID3v2 tag at the start of the file into `tags` and answers the
// offset after the last one. A tag that runs past the end of the file ends
// the walk there; tags above 32 MiB are passed over unread.
MediaResult<uint64_t> read_leading_id3v2(SourceReader& reader, MediaTags& tags);

// Reads a trailing ID3v1 block into `tags` and answers where the audio ends:
// before the block, else the source length; absent when the length is unknown.
MediaResult<std::optional<uint64_t>> read_trailing_id3v1(SourceReader& reader, MediaTags& tags);

// What the first read above takes from a whole file held in memory.
MediaTags read_leading_id3v2(std::span<const uint8_t> file);

// What the two reads above take from a whole file held in memory: the tags
// the MPEG audio reader shows for it.
MediaTags read_id3_tags(std::span<const uint8_t> file);

}  // namespace slx::framed
