/*
 * Changes a session's playback speed without a jump in position by rebasing its clock at the
 * moment of change.
 */
#include "app/session_speed.hpp"

#include <algorithm>
#include <cmath>

namespace slx::session_speed {

void apply(Session& session, double speed, int64_t now) {
    if (!std::isfinite(speed)) return;
    const double wanted = std::clamp(speed, min_speed, max_speed);
    if (std::fabs(wanted - session.speed) < 1e-9) return;
    // The position is read at the old speed before any field changes, so the new speed only counts
    // from `now` on.
    const int64_t position = session.clock_position(now);
    session.clock_base = position;
    session.clock_start = now;
    session.speed = wanted;
    session.clock_speed = std::max(0.0, wanted);
    session.seek(std::max<int64_t>(position, 0));
    if (session.audio) session.audio->set_speed(wanted);
}

}  // namespace slx::session_speed
