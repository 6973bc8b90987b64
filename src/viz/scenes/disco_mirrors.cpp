// The mirror ball: facet lighting, the spots it throws and the ball itself.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/arith.hpp"
#include "viz/effects.hpp"
#include "viz/hash.hpp"
#include "viz/scenes/disco_ball.hpp"
#include "viz/scenes/scenes.hpp"

namespace slx::viz::scenes::disco {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr uint32_t grout = 0x1e1214u;  // (20, 18, 30)
// Ball pixels beyond the canvas land on its border; farther than this
// beyond it they only repeat the light already there.
constexpr int64_t ball_overhang = 64;

struct Vec {
    float x, y, z;
};

float dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A square of half-size `size` turned by `turn`, then a white cross when
// bright enough.
void spot(VizState& viz, uint32_t colour, float sx, float sy, float size, float turn, float strength, float flare) {
    // The scan covers offsets up to q = 2·size around this pixel. That holds the square at any
    // turn, since its corners reach only about 1.41·size.
    const int64_t ix = effects::pixel_of(sx), iy = effects::pixel_of(sy);
    const int64_t q = effects::pixel_of(2.0f * size);
    const float c = std::cos(turn), s = std::sin(turn);
    const int64_t w = static_cast<int64_t>(viz.width), h = static_cast<int64_t>(viz.height);
    for (int64_t r = std::max(-q, -iy); r <= std::min(q, h - 1 - iy); ++r) {
        for (int64_t col = std::max(-q, -ix); col <= std::min(q, w - 1 - ix); ++col) {
            const float fc = static_cast<float>(col), fr = static_cast<float>(r);
            // Turns the offset back by `turn` into the square's own axes and keeps it when both
            // coordinates lie within size.
            if (std::fabs(fc * c + fr * s) <= size && std::fabs(fr * c - fc * s) <= size)
                effects::add_at(viz, ix + col, iy + r, strength, colour);
        }
    }
    if (strength <= 0.55f) return;
    const int64_t n = effects::pixel_of(2.5f * size + 2.0f + 3.0f * flare);
    for (int64_t i = 1; i <= n; ++i) {
        // Arm weight falls linearly outward, so with n = 3 the steps get 0.45, 0.3 and 0.15 times
        // strength.
        const float weight = 0.6f * strength * (1.0f - static_cast<float>(i) / static_cast<float>(n + 1));
        effects::add_at(viz, ix + i, iy, weight, white);
        effects::add_at(viz, ix - i, iy, weight, white);
        effects::add_at(viz, ix, iy + i, weight, white);
        effects::add_at(viz, ix, iy - i, weight, white);
    }
}

// Keeps at least a fifth of what was already on the canvas, then adds the facet's highlight on
// top.
uint8_t mirror_channel(float colour, float light, float zs, uint8_t old, float highlight) {
    const float v = std::max(colour * light + 24.0f * zs, 0.2f * static_cast<float>(old)) + highlight;
    // Written as !(v > 0) so that a NaN, like a negative sum, gives 0. Values of 255 and above
    // saturate.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

// Centre at half the width and 34% down, with radius (0.17 + 0.006·bass)·height. A 270-row picture
// at bass 0 gives 45.9 pixels.
Frame frame_of(const VizState& viz) {
    Frame f;
    f.w = static_cast<float>(viz.width);
    f.h = static_cast<float>(viz.height);
    f.t = viz.phase;
    f.gain = 1.0f + 0.12f * viz.flash;
    f.cx = 0.5f * f.w;
    f.cy = 0.34f * f.h;
    f.rb = (0.17f + 0.006f * viz.bass) * f.h;
    // Only the low byte is ever used, so the 64-bit walk keeps its low word.
    f.hue = static_cast<uint32_t>(
        sat_cast<uint64_t>(14.0 * static_cast<double>(viz.phase) + 255.0 * static_cast<double>(viz.hue_step)));
    return f;
}

// Returns each facet's specular brightness, indexed j·latitudes + k. It also paints each chosen
// facet's spot onto the canvas as it goes.
FacetTable light_facets(VizState& viz, const Frame& f) {
    FacetTable table{};
    const float l1a = 0.31f * f.t, l2a = 2.1f + 0.23f * f.t, l3a = 4.2f + 0.41f * f.t;
    const Vec lights[] = {{0.9f * std::cos(l1a), 0.25f, 0.3f + 0.9f * std::sin(l1a)},
                          {0.9f * std::cos(l2a), -0.15f, 0.3f + 0.9f * std::sin(l2a)},
                          {0.9f * std::cos(l3a), 0.45f, 0.3f + 0.9f * std::sin(l3a)}};
    float lengths[3];
    for (int i = 0; i < 3; ++i) lengths[i] = std::sqrt(dot(lights[i], lights[i]));
    const float facet_gain = 0.5f + 0.9f * viz.treble;
    const uint32_t salt_a = viz.beat_count * 0x85ebca6bu, salt_b = (viz.beat_count ^ 0x55u) * 0x85ebca6bu;

    for (uint32_t j = 0; j < longitudes; ++j) {
        for (uint32_t k = 0; k < latitudes; ++k) {
            const uint32_t idx = j * latitudes + k, key = idx * golden;
            // Longitude steps by 1/28 of a turn between cell centres and is turned by sway_phase.
            // Latitude p runs through 14 centres between -π/2 and π/2.
            const float a = (static_cast<float>(j) + 0.5f) / 28.0f * 2.0f * pi + viz.sway_phase;
            const float p = ((static_cast<float>(k) + 0.5f) / 14.0f - 0.5f) * pi;
            const Vec n{std::cos(p) * std::sin(a), std::sin(p), std::cos(p) * std::cos(a)};
            if (n.z > -0.1f) {
                // m reflects the viewing ray (0, 0, -1) in the facet: d - 2(d·n)n, with d·n =
                // -n.z.
                const Vec m{2.0f * n.z * n.x, 2.0f * n.z * n.y, 2.0f * n.z * n.z - 1.0f};
                float sum = 0.0f;
                // The 24th power makes a tight glint: a cosine of 0.9 adds only about 0.08, and
                // negative cosines add nothing.
                for (int i = 0; i < 3; ++i) sum += std::pow(std::max(0.0f, dot(m, lights[i]) / lengths[i]), 24.0f);
                const float flare = hash16(key ^ salt_a) < 0.28f ? 0.9f * viz.beat_pulse : 0.0f;
                // Capped at 1.6, and draw_ball multiplies this straight into the highlight.
                table[idx] = std::min(1.6f, sum * 2.4f * facet_gain + flare);
            }
            // The unsalted hash fixes which facets throw spots. Facets with n.z between -0.2 and
            // -0.1 still throw one, though their table entry stays 0.
            if (n.z < -0.2f || hash16(key ^ 0x47ebe22fu) > 0.72f) continue;
            const float u = hash16(key ^ 0x9d9af417u), v = hash16(key ^ salt_b);
            const float flare = v < 0.3f ? viz.beat_pulse : 0.0f;
            // The normal is projected well past the canvas: at width 480, n.x = 0.5 lands at cx +
            // 297.6, off the right edge.
            const float sx = f.cx + 2.0f * n.x * f.w * 0.62f, sy = f.cy + (1.4f * n.y - 0.2f * n.z) * f.h * 0.78f;
            const float strength =
                (((viz.treble + 0.5f) * (0.25f + 0.25f * std::sin(static_cast<float>(idx) + 3.0f * f.t)) + 0.32f) *
                     (0.6f + 0.8f * std::min(table[idx], 1.0f)) +
                 0.7f * flare) *
                f.gain;
            const float size = 2.0f * viz.level + 1.0f + 0.004f * f.h + 1.5f * flare;
            spot(viz, viz.pal(static_cast<uint32_t>(255.0f * u) + f.hue), sx, sy, size, a / 2.0f, strength, flare);
        }
    }
    return table;
}

namespace {

// What a mirror shows apart from where on it a pixel lies: its colour and
// the part of its tint that shimmers.
struct Mirror {
    float colour[3];
    float tint;
};

// Colour comes from a hash of the index alone, so a facet keeps its palette entry apart from the
// shared f.hue offset, and only its tint shimmers with time.
std::array<Mirror, facet_count> mirrors_of(const VizState& viz, const Frame& f) {
    std::array<Mirror, facet_count> mirrors;
    for (uint32_t idx = 0; idx < facet_count; ++idx) {
        const float hh = hash16(idx * golden ^ 0xb54a1dc3u);
        const uint32_t colour = viz.pal(static_cast<uint32_t>(255.0f * hh) + f.hue);
        const float shimmer = std::sin(20.0f * hh + 2.2f * f.t);
        Mirror& m = mirrors[idx];
        for (int c = 0; c < 3; ++c) m.colour[c] = static_cast<float>((colour >> (8 * c)) & 0xff);
        m.tint = 0.75f * hh * (0.5f * shimmer + 0.5f) + 0.25f;
    }
    return mirrors;
}

}  // namespace

void draw_ball(VizState& viz, const Frame& f, const FacetTable& facets) {
    const std::array<Mirror, facet_count> mirrors = mirrors_of(viz, f);
    const int64_t w = static_cast<int64_t>(viz.width), h = static_cast<int64_t>(viz.height);
    // The loops cover the ball's bounding box but stop ball_overhang pixels beyond the canvas. The
    // clamps on the row and pixel pointers fold off-canvas positions onto the border.
    const int64_t row_from = std::max(effects::pixel_of(f.cy - f.rb), -ball_overhang);
    const int64_t row_to = std::min(effects::pixel_of(f.cy + f.rb), h - 1 + ball_overhang);
    const int64_t column_from = std::max(effects::pixel_of(f.cx - f.rb), -ball_overhang);
    const int64_t column_to = std::min(effects::pixel_of(f.cx + f.rb), w - 1 + ball_overhang);
    const float treble_tint = 0.7f + 0.5f * viz.treble;
    for (int64_t y = row_from; y <= row_to; ++y) {
        const float dy = (static_cast<float>(y) - f.cy) / f.rb;
        // Skips rows outside the disc, and the negated test also skips a NaN when rb is 0.
        if (!(std::fabs(dy) <= 1.0f)) continue;
        // asin maps the row to a latitude coordinate 0..14: the top row gives 0, the centre 7 and
        // the bottom 14, which is clamped to band 13.
        const float v = (std::asin(dy) / pi + 0.5f) * 14.0f;
        const float v_floor = std::floor(v);
        const auto k = static_cast<uint32_t>(std::clamp(v_floor, 0.0f, 13.0f));
        const float fv = v - v_floor;
        uint8_t* row = &viz.canvas[static_cast<size_t>(std::clamp<int64_t>(y, 0, h - 1)) * viz.width * 4];
        for (int64_t x = column_from; x <= column_to; ++x) {
            const float dx = (static_cast<float>(x) - f.cx) / f.rb;
            if (dx * dx + dy * dy > 1.0f) continue;
            const float zs = std::sqrt(1.0f - dx * dx - dy * dy);
            const float u = (std::atan2(dx, zs) + viz.sway_phase) / (2.0f * pi) * 28.0f;
            const float u_floor = std::floor(u);
            const float fu = u - u_floor;
            // Wraps any integer into 0..27, negatives included: u_floor = -1 gives (-1 + 28) % 28
            // = 27.
            const int64_t j = ((sat_cast<int64_t>(u_floor) % 28) + 28) % 28;
            const uint32_t idx = static_cast<uint32_t>(j) * latitudes + k;
            uint8_t* pixel = &row[static_cast<size_t>(std::clamp<int64_t>(x, 0, w - 1)) * 4];
            // The first 8% of each cell, across and down, is grout written over the pixel rather
            // than added.
            if (fu < 0.08f || fv < 0.08f) {
                pixel[0] = grout & 0xff;
                pixel[1] = (grout >> 8) & 0xff;
                pixel[2] = grout >> 16;
                continue;
            }
            const Mirror& mirror = mirrors[idx];
            const float light = std::min(1.2f, mirror.tint * (0.75f * zs + 0.25f) * treble_tint + 0.35f) * f.gain;
            const float du = fu - 0.5f, dv = fv - 0.5f;
            // The highlight peaks at the cell centre, where du = dv = 0 gives 255·facet, and sits
            // at the floor 0.2 once du² + dv² reaches 0.4.
            const float highlight = std::max(0.2f, 1.0f - 2.0f * (du * du + dv * dv)) * 255.0f * facets[idx];
            for (int c = 0; c < 3; ++c) pixel[c] = mirror_channel(mirror.colour[c], light, zs, pixel[c], highlight);
        }
    }
}

}  // namespace slx::viz::scenes::disco
