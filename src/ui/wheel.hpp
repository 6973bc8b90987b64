#pragma once

// The wheel's steps on sliders: scroll deltas add up in a remainder, and
// every whole 40 pixels of it is one step, so touch-pad scrolls count too.

namespace slx::ui {

// Adds `delta` to `remainder` and takes the whole steps off it: their
// number, negative for steps away from the user (a negative remainder). A
// non-finite delta takes nothing; more than 64 steps at once give 64 and
// drop the rest.
int wheel_steps(float& remainder, float delta);

}  // namespace slx::ui
