#pragma once

// What the library screen's input handlers read besides the UI record: the
// now-playing record, the library, and whether a background job shows its
// progress (the rail's layout depends on it).

#include "ui/library/geometry.hpp"
#include "ui/now_playing.hpp"

namespace slx::lib_ui {

struct InputContext {
    const NowPlaying& np;
    const Library& lib;
    bool job_running = false;
};

inline FrameFacts frame_facts(const InputContext& cx) {
    return {cx.np.queue_rows->size(), cx.np.state != PlaybackState::Idle, cx.job_running};
}

}  // namespace slx::lib_ui
