#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "core/media_types.hpp"

namespace slx {

// The first-in, first-out queue a video decoder keeps its output frames in
// until receive_frame hands them out.
class FrameQueue {
public:
    void push(VideoFrame frame) { frames_.push_back(std::move(frame)); }

    std::optional<VideoFrame> pop() {
        if (frames_.empty()) return std::nullopt;
        VideoFrame frame = std::move(frames_.front());
        frames_.pop_front();
        return frame;
    }

    size_t size() const { return frames_.size(); }
    void clear() { frames_.clear(); }

private:
    std::deque<VideoFrame> frames_;
};

}  // namespace slx
