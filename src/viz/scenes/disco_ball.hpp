#pragma once

// What the Disco ball scene works out once per picture, shared by the room
// (disco_ball.cpp) and the mirrors (disco_mirrors.cpp).

#include <array>
#include <cstdint>

#include "viz/state_impl.hpp"

namespace slx::viz::scenes::disco {

inline constexpr size_t longitudes = 28;
inline constexpr size_t latitudes = 14;
inline constexpr size_t facet_count = longitudes * latitudes;

// Light caught by each mirror facet, longitude-major.
using FacetTable = std::array<float, facet_count>;

struct Frame {
    float w, h, t;     // render size and phase
    float gain;        // of the flash
    float cx, cy, rb;  // the ball's centre and radius
    uint32_t hue;      // palette walk, taken modulo 256
};

Frame frame_of(const VizState& viz);
// Lights the facets and throws their spots over the room.
FacetTable light_facets(VizState& viz, const Frame& f);
// The turning ball, its mirrors shining by the table.
void draw_ball(VizState& viz, const Frame& f, const FacetTable& facets);

}  // namespace slx::viz::scenes::disco
