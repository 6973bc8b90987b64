/*
 * Turns a MediaSource's possibly short reads into whole reads. read_full loops until the span is
 * full or a read answers 0. read_into and read_exact_at turn a short count into UnexpectedEof.
 * fill_buffer serves small reads from a ReadBuffer window, which it refills starting at the
 * requested offset. The SourceReader caches the source's length: read_exact_at refreshes it once
 * before rejecting a read past it, and fill_buffer uses it to shorten read-ahead.
 */
#include "demux/io.hpp"

#include <algorithm>

#include "core/arith.hpp"

namespace slx {

SourceReader::SourceReader(std::unique_ptr<MediaSource> source) : source_(std::move(source)) {
    length_ = source_->length();
}

namespace io {

MediaResult<size_t> read_full(MediaSource& source, std::span<uint8_t> dst, uint64_t offset) {
    size_t count = 0;
    while (count < dst.size()) {
        auto n = source.read_at(sat_add<uint64_t>(offset, count), dst.subspan(count));
        if (!n) return fail_host(std::move(n.error()));
        if (*n == 0) break;
        // The count is clamped, so a source that answers more than it was asked cannot push count
        // past dst.size().
        count += std::min(*n, dst.size() - count);
    }
    return count;
}

MediaResult<void> read_into(SourceReader& reader, std::span<uint8_t> dst, uint64_t offset) {
    auto count = read_full(reader.source(), dst, offset);
    if (!count) return std::unexpected(std::move(count.error()));
    if (*count != dst.size()) return fail_eof();
    return {};
}

MediaResult<std::vector<uint8_t>> read_exact_at(SourceReader& reader, uint64_t offset, size_t len) {
    if (len > max_read) return fail_eof();
    const uint64_t end = sat_add<uint64_t>(offset, len);
    // A known length may be stale for a growing source, so it is refreshed before the read is
    // rejected; an unknown length lets the read itself decide.
    if (reader.length() && end > *reader.length()) {
        reader.refresh_length();
        if (reader.length() && end > *reader.length()) return fail_eof();
    }
    std::vector<uint8_t> bytes(len);
    if (len == 0) return bytes;
    if (auto done = read_into(reader, bytes, offset); !done) return std::unexpected(std::move(done.error()));
    return bytes;
}

MediaResult<std::span<const uint8_t>> fill_buffer(ReadBuffer& buffer, SourceReader& reader, uint64_t offset,
                                                  size_t len) {
    if (offset >= buffer.start) {
        const uint64_t d = offset - buffer.start;
        // d may equal the window size, so an empty request at the window's end is still a hit.
        if (d <= buffer.bytes.size() && len <= buffer.bytes.size() - d)
            return std::span<const uint8_t>(buffer.bytes).subspan(static_cast<size_t>(d), len);
    }
    size_t size = std::min(std::max(len, min_refill), max_read);
    // Read-ahead stops at the known end: a small file costs no 128 KiB buffer.
    if (const auto length = reader.length()) {
        const uint64_t remaining = *length > offset ? *length - offset : 0;
        // Example: length 1000, offset 990 and len 100 give remaining 10, so size becomes max(10,
        // 100) = 100, and read_full then returns 10.
        size = static_cast<size_t>(std::min<uint64_t>(size, std::max<uint64_t>(remaining, len)));
    }
    buffer.bytes.assign(size, 0);
    buffer.start = offset;
    auto count = read_full(reader.source(), buffer.bytes, offset);
    if (!count) {
        buffer.bytes.clear();
        return std::unexpected(std::move(count.error()));
    }
    buffer.bytes.resize(*count);
    return std::span<const uint8_t>(buffer.bytes).first(std::min(*count, len));
}

}  // namespace io
}  // namespace slx
