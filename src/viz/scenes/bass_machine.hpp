#pragma once

#include "viz/state_impl.hpp"

namespace slx::viz::scenes {

// The speaker wall's radii for a canvas of that size: the woofers fit the
// wall, the smaller speakers never shrink below a few pixels.
struct SpeakerSizes {
    float woofer, mid, tweeter;
};

SpeakerSizes speaker_sizes(float width, float height);

}  // namespace slx::viz::scenes
