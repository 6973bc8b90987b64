#pragma once

// Finding frames in a bare MPEG audio or ADTS stream. A frame counts only
// when the header after it (or the end of the audio) confirms it, so a sync
// pattern inside frame data is not taken for a frame.

#include <cstdint>
#include <optional>

#include "core/error.hpp"
#include "demux/mpeg/framed_header.hpp"
#include "demux/tail_view.hpp"

namespace slx {

// The part of a framed reader the search works on.
struct FrameStream {
    SourceReader reader;
    ReadBuffer buffer;
    FrameFormat format = FrameFormat::Mpeg;
    std::optional<uint64_t> data_end;  // where audio ends; absent when the length is unknown
    uint32_t key = 0;                  // of the stream's first frame
};

struct FoundFrame {
    uint64_t pos = 0;
    FrameInfo info;
};

namespace framed {

// The first confirmed frame with the stream's key at or after `start`; none
// when the audio ends first. Bytes that are no such frame are skipped.
MediaResult<std::optional<FoundFrame>> next_frame(FrameStream& stream, uint64_t start);

// Accepts a frame whose end is the end of the audio or the start of a frame
// with the same key.
MediaResult<bool> confirm_frame(FrameStream& stream, uint64_t pos, const FrameInfo& info);

// The first confirmed frame of any key in [start, start + 1 MiB); the
// stream's key is not used.
MediaResult<std::optional<FoundFrame>> first_frame(FrameStream& stream, uint64_t start);

}  // namespace framed
}  // namespace slx
