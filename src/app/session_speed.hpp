#pragma once

#include <cstdint>

#include "player/session.hpp"

namespace slx::session_speed {

inline constexpr double min_speed = 0.25;
inline constexpr double max_speed = 4.0;

// Plays the session at `speed` (held to 0.25..4) from host time `now` on:
// the clock is rebased so the position does not jump, playback resumes from
// there, and an existing audio chain stretches at once. A speed within 1e-9
// of the session's changes nothing.
void apply(Session& session, double speed, int64_t now);

}  // namespace slx::session_speed
