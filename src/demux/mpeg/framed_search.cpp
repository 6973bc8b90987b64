/*
 * Finds frames by moving through the stream a byte at a time, jumping straight to each 0xFF. At
 * each 0xFF it parses a header and accepts it only when confirm finds the end of the audio, or a
 * header with the same key, right after the frame. All reads go through the FrameStream's shared
 * buffer and reader, bounded by data_end when it is known. next_frame demands the stream's key and
 * has no limit. first_frame accepts any key, but only for frames starting within 1 MiB of where it
 * began.
 */
#include "demux/mpeg/framed_search.hpp"

#include <algorithm>

#include "core/arith.hpp"

namespace slx::framed {

namespace {

constexpr uint64_t first_frame_window = 1024 * 1024;

// Each search view reaches past any frame's end to the header after it, so
// confirming a candidate is served from the same buffer fill.
size_t search_view(FrameFormat format) { return static_cast<size_t>(max_frame_len) + header_size(format); }

MediaResult<bool> confirm(FrameStream& s, uint64_t pos, const FrameInfo& info, uint32_t key) {
    const uint64_t next = sat_add(pos, info.len);
    // A frame that reaches the end of the audio, or runs past it, is accepted without reading
    // further.
    if (s.data_end && next >= *s.data_end) return true;
    auto view = io::tail_view(s.buffer, s.reader, next, header_size(s.format));
    if (!view) return std::unexpected(std::move(view.error()));
    // Only a truly empty view counts as the end. Even a few stray bytes are not empty, so they
    // must parse as a matching header.
    if (view->empty()) return true;
    const auto following = parse_header(s.format, *view);
    return following && following->key == key;
}

MediaResult<std::optional<FoundFrame>> search(FrameStream& s, uint64_t pos, std::optional<uint32_t> key,
                                              uint64_t limit) {
    // limit bounds only where a frame may start. With start 10, a frame at 10 + 1048575 is tried,
    // and one at 10 + 1048576 is not.
    while (pos < limit && !(s.data_end && pos >= *s.data_end)) {
        auto view = io::tail_view(s.buffer, s.reader, pos, search_view(s.format));
        if (!view) return std::unexpected(std::move(view.error()));
        if (view->size() < mpeg_header_size) return std::optional<FoundFrame>{};
        // Only a 0xFF byte can start a header.
        const auto ff = std::find(view->begin(), view->end(), uint8_t{0xFF});
        if (ff != view->begin()) {
            // With no 0xFF in the view, ff is the view's end, so the whole view is skipped in one
            // step.
            pos = sat_add<uint64_t>(pos, static_cast<uint64_t>(ff - view->begin()));
            continue;
        }
        const auto info = parse_header(s.format, view->first(std::min(view->size(), header_size(s.format))));
        if (info && (!key || info->key == *key)) {
            auto accepted = confirm(s, pos, *info, info->key);
            if (!accepted) return std::unexpected(std::move(accepted.error()));
            if (*accepted) return FoundFrame{pos, *info};
        }
        // A rejected candidate moves the search on by one byte only, since a real frame may begin
        // inside it.
        ++pos;
    }
    return std::optional<FoundFrame>{};
}

}  // namespace

MediaResult<std::optional<FoundFrame>> next_frame(FrameStream& stream, uint64_t start) {
    return search(stream, start, stream.key, UINT64_MAX);
}

MediaResult<bool> confirm_frame(FrameStream& stream, uint64_t pos, const FrameInfo& info) {
    return confirm(stream, pos, info, stream.key);
}

MediaResult<std::optional<FoundFrame>> first_frame(FrameStream& stream, uint64_t start) {
    return search(stream, start, std::nullopt, sat_add(start, first_frame_window));
}

}  // namespace slx::framed
