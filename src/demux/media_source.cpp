/*
 * Copies from a shared in-memory vector, clamping the offset to its end so that any read at or
 * past the end answers 0 instead of an error.
 */
#include "demux/media_source.hpp"

#include <algorithm>
#include <cstring>

namespace slx {

std::expected<size_t, std::string> MemorySource::read_at(uint64_t offset, std::span<uint8_t> dst) {
    const uint64_t len = bytes_->size();
    const uint64_t start = std::min(offset, len);
    const size_t count = static_cast<size_t>(std::min<uint64_t>(len - start, dst.size()));
    if (count > 0) std::memcpy(dst.data(), bytes_->data() + start, count);
    return count;
}

}  // namespace slx
