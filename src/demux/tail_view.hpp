#pragma once

#include <algorithm>

#include "demux/io.hpp"

namespace slx::io {

// fill_buffer with the request cut at the source's known length. Near the end
// of the source an uncut request would miss the buffer on every call and read
// the tail of the file again; the view answered is the same.
inline MediaResult<std::span<const uint8_t>> tail_view(ReadBuffer& buffer, SourceReader& reader, uint64_t offset,
                                                       size_t len) {
    if (const auto length = reader.length(); length && *length > offset)
        len = static_cast<size_t>(std::min<uint64_t>(len, *length - offset));
    return fill_buffer(buffer, reader, offset, len);
}

}  // namespace slx::io
