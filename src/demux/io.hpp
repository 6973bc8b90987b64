#pragma once

// Reading helpers over a MediaSource: exact reads into owned buffers and a
// read-ahead window for small sequential reads.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/error.hpp"
#include "demux/media_source.hpp"

namespace slx {

// A source and its last known length, owned by every container reader.
class SourceReader {
public:
    explicit SourceReader(std::unique_ptr<MediaSource> source);

    MediaSource& source() { return *source_; }
    std::optional<uint64_t> length() const { return length_; }
    void refresh_length() { length_ = source_->length(); }

private:
    std::unique_ptr<MediaSource> source_;
    std::optional<uint64_t> length_;
};

// A window of the source: after a successful fill, `bytes` are exactly the
// source's bytes [start, start + bytes.size()).
struct ReadBuffer {
    std::vector<uint8_t> bytes;
    uint64_t start = 0;
};

namespace io {

inline constexpr size_t min_refill = 128 * 1024;
inline constexpr size_t max_read = 256 * 1024 * 1024;

// Reads until `dst` is full or the source ends; answers the count.
MediaResult<size_t> read_full(MediaSource& source, std::span<uint8_t> dst, uint64_t offset);

// Fills `dst` exactly, or answers UnexpectedEof.
MediaResult<void> read_into(SourceReader& reader, std::span<uint8_t> dst, uint64_t offset);

// An owned copy of exactly `len` bytes at `offset`. A length above 256 MiB or
// past the known end answers UnexpectedEof without allocating.
MediaResult<std::vector<uint8_t>> read_exact_at(SourceReader& reader, uint64_t offset, size_t len);

// A view of up to `len` bytes at `offset`, served from `buffer` when it holds
// them, else refilled with at least 128 KiB from `offset` on. The view is
// shorter only at the end of the source or above 256 MiB, and stays valid
// until the buffer's next refill.
MediaResult<std::span<const uint8_t>> fill_buffer(ReadBuffer& buffer, SourceReader& reader, uint64_t offset,
                                                  size_t len);

template <class T>
std::vector<T> vec_or_empty(MediaResult<std::vector<T>> list) {
    return list ? std::move(*list) : std::vector<T>{};
}

}  // namespace io
}  // namespace slx
