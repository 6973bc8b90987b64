/*
 * Turns scroll deltas into whole slider steps of 40 pixels. The leftover fraction stays in the
 * caller's remainder between calls.
 */
#include "ui/wheel.hpp"

#include <cmath>

namespace slx::ui {

namespace {

constexpr float step_px = 40;
constexpr int max_steps = 64;

}  // namespace

int wheel_steps(float& remainder, float delta) {
    if (!std::isfinite(delta)) return 0;
    remainder += delta;
    int steps = 0;
    while (std::fabs(remainder) >= step_px) {
        if (std::abs(steps) == max_steps) {
            remainder = 0;  // an absurd amount gives its first steps only
            break;
        }
        // Each pass moves the remainder 40 toward zero. For example, -95 gives -2 steps and leaves
        // -15.
        const bool away = remainder < 0;
        steps += away ? -1 : 1;
        remainder += away ? step_px : -step_px;
    }
    return steps;
}

}  // namespace slx::ui
