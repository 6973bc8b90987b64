#pragma once

#include <deque>
#include <optional>

#include "core/media_types.hpp"

namespace slx {

// The first-in, first-out queue every audio decoder keeps its output in.
class ChunkQueue {
public:
    void push(AudioChunk chunk) { chunks_.push_back(std::move(chunk)); }

    std::optional<AudioChunk> pop() {
        if (chunks_.empty()) return std::nullopt;
        AudioChunk chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return chunk;
    }

    void clear() { chunks_.clear(); }

private:
    std::deque<AudioChunk> chunks_;
};

}  // namespace slx
