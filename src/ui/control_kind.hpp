#pragma once

// The player's controls by kind, as the layout, the hit tests and the hint
// texts name them.

#include <cstdint>

namespace slx {

// LibraryQueue, VisualizerButton and Favorite belong to the library screen's
// bottom bar; the player layout never has them.
enum class ControlKind : uint8_t {
    PlayPause = 0,
    Back10 = 1,
    Forward10 = 2,
    Mute = 3,
    Speed = 4,
    Tracks = 5,
    Queue = 6,
    Open = 7,
    Fullscreen = 8,
    OpenBig = 9,
    Previous = 10,
    Next = 11,
    Shuffle = 12,
    Repeat = 13,
    LibraryQueue = 14,
    VisualizerButton = 15,
    Library = 16,
    Favorite = 17,
};

}  // namespace slx
