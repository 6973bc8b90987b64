/*
 * Draws onto the VizState canvas, a row-major array of RGBA bytes with four bytes per pixel. Every
 * primitive turns its coordinates into pixels through the saturating pixel_of and clamps its pixel
 * box or step range to the canvas before it loops, so the work follows the visible area rather
 * than the coordinates given. Light is added through add_channels, which clamps each channel with
 * channel_of; fill, put_scaled and backdrop overwrite pixels instead. backdrop builds its rows
 * with the kernel chosen by kernels(), and fade pulls the canvas toward viz.backdrop_copy.
 */
#include "viz/effects.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/arith.hpp"
#include "viz/kernels.hpp"

namespace slx::viz::effects {

// backdrop packs each pixel as a word with red in the low byte and alpha in the high byte, then
// copies those words into the byte canvas; only little-endian order lays them out as R, G, B, A.
static_assert(std::endian::native == std::endian::little, "canvas words are stored little-endian");

namespace {

uint8_t channel_of(float v) {
    // NaN fails the first comparison and gives 0; without branches the
    // per-pixel loops vectorise.
    return static_cast<uint8_t>(static_cast<int32_t>(std::min(std::max(0.0f, v), 255.0f)));
}

// A colour's channels as the floats the weighted adds multiply.
struct Channels {
    float c[3];
};

Channels channels_of(uint32_t colour) {
    return {{static_cast<float>(colour & 0xff), static_cast<float>((colour >> 8) & 0xff),
             static_cast<float>((colour >> 16) & 0xff)}};
}

// Writes bytes 0 to 2 only. For example, 250 + 0.5 x 32 = 266 clamps to 255.
void add_channels(uint8_t* pixel, float w, const Channels& colour) {
    for (int c = 0; c < 3; ++c) pixel[c] = channel_of(static_cast<float>(pixel[c]) + w * colour.c[c]);
}

// The columns of row offset dy whose distance from the centre column can be
// below `reach`, within [from, to]: a pixel of margin leaves the exact test
// to the caller.
std::pair<int64_t, int64_t> columns_within(float cx, float dy, float reach_squared, int64_t from, int64_t to) {
    // The half chord at height dy plus one pixel, widened by one more after truncation. With cx 3,
    // dy 0 and reach 2 squared, the half is 3 and the columns run from -1 to 7 before the clamp.
    // Once dy lies past the circle, the max gives 0 and only a few columns remain.
    const float half = std::sqrt(std::max(0.0f, reach_squared - dy * dy)) + 1.0f;
    return {std::max(from, pixel_of(cx - half) - 1), std::min(to, pixel_of(cx + half) + 1)};
}

int64_t width_of(const VizState& viz) { return static_cast<int64_t>(viz.width); }
int64_t height_of(const VizState& viz) { return static_cast<int64_t>(viz.height); }

uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16; }

// The first and last i in [from, to] whose value under the monotone `pixel`
// lies in [lo, hi]; empty when from > to on return.
template <class PixelOf>
std::pair<int64_t, int64_t> range_within(int64_t from, int64_t to, int64_t lo, int64_t hi, PixelOf pixel) {
    if (from > to) return {1, 0};
    // The direction is read from the two ends, which is valid only because pixel is monotone; a
    // falling sequence swaps the bound each search tests.
    const bool rising = pixel(from) <= pixel(to);
    const auto before = [&](int64_t i) { return rising ? pixel(i) < lo : pixel(i) > hi; };
    const auto after = [&](int64_t i) { return rising ? pixel(i) > hi : pixel(i) < lo; };
    // First i not before the range.
    int64_t a = from, b = to + 1;
    while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (before(m)) a = m + 1;
        else b = m;
    }
    // First i after the range.
    int64_t c = a, d = to + 1;
    while (c < d) {
        const int64_t m = c + (d - c) / 2;
        if (after(m)) d = m;
        else c = m + 1;
    }
    // With pixel(i) = i - 5 on [1, 20] and bounds [0, 9], the searches stop at 5 and at 15, giving
    // {5, 14}. When every value is below lo, both searches reach to + 1, and {to + 1, to} is
    // empty.
    return {a, c - 1};
}

}  // namespace

// The result saturates to the int32 range even though it is returned as int64, which leaves room
// for the callers' +1, -1 and x 4 arithmetic without int64 overflow.
int64_t pixel_of(float v) { return sat_cast<int32_t>(static_cast<double>(v)); }

int32_t pixel32_of(float v) { return sat_cast<int32_t>(static_cast<double>(v)); }

void add_weighted(uint8_t* pixel, float w, uint32_t colour) { add_channels(pixel, w, channels_of(colour)); }

uint32_t scaled(uint32_t colour, float k) {
    return rgb(channel_of(static_cast<float>(colour & 0xff) * k),
               channel_of(static_cast<float>((colour >> 8) & 0xff) * k),
               channel_of(static_cast<float>((colour >> 16) & 0xff) * k));
}

void put_scaled(uint8_t* pixel, const Rgb& colour, float k) {
    pixel[0] = channel_of(static_cast<float>(colour.r) * k);
    pixel[1] = channel_of(static_cast<float>(colour.g) * k);
    pixel[2] = channel_of(static_cast<float>(colour.b) * k);
    pixel[3] = 255;
}

void add_at(VizState& viz, int64_t x, int64_t y, float w, uint32_t colour) {
    if (x < 0 || y < 0 || x >= width_of(viz) || y >= height_of(viz)) return;
    add_weighted(&viz.canvas[(static_cast<size_t>(y) * viz.width + static_cast<size_t>(x)) * 4], w, colour);
}

void fill(VizState& viz, uint32_t colour) {
    for (size_t i = 0; i < viz.canvas.size(); i += 4) {
        viz.canvas[i] = colour & 0xff;
        viz.canvas[i + 1] = (colour >> 8) & 0xff;
        viz.canvas[i + 2] = (colour >> 16) & 0xff;
        viz.canvas[i + 3] = 255;
    }
}

void backdrop(VizState& viz, float strength) {
    // The column and row terms are the same for a whole column or row.
    std::vector<float> column_term(viz.width);
    for (uint64_t i = 0; i < viz.width; ++i) {
        const float a = (static_cast<float>(i) / static_cast<float>(viz.width) - 0.5f) * 1.6f;
        column_term[i] = a * a;
    }
    std::vector<uint32_t> words(viz.width);
    // Whichever form the CPU level allows; each form gives the same bytes.
    const BackdropRow row = kernels().backdrop_row;
    for (uint64_t j = 0; j < viz.height; ++j) {
        const float d = static_cast<float>(j) / static_cast<float>(viz.height) - 0.62f;
        row(column_term.data(), d * d, strength, words.data(), words.size());
        std::memcpy(&viz.canvas[j * viz.width * 4], words.data(), viz.width * 4);
    }
}

// Each colour byte becomes d + floor((value - d) x keep / 256). Going from 200 toward 100 with
// keep 128 gives 150, and going toward 0 gives 100. A keep of 256 leaves the pixel unchanged, and
// a keep of 0 sets it to d.
void fade(VizState& viz, int keep) {
    // A copy of any other size, including an empty one, makes the pixels fade toward black.
    const bool to_backdrop = viz.backdrop_copy.size() == viz.canvas.size();
    for (size_t i = 0; i < viz.canvas.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            const int d = to_backdrop ? viz.backdrop_copy[i + c] : 0;
            const int value = viz.canvas[i + c];
            // An arithmetic shift floors negative differences too.
            viz.canvas[i + c] = static_cast<uint8_t>(d + (((value - d) * keep) >> 8));
        }
    }
}

// The box is clamped to the canvas, and a negative radius leaves it empty because y_from lands
// past y_to.
void soft_disc(VizState& viz, uint32_t colour, float cx, float cy, float radius, float strength) {
    const int64_t y_from = std::max<int64_t>(pixel_of(cy - radius), 0);
    const int64_t y_to = std::min<int64_t>(pixel_of(cy + radius) + 1, height_of(viz) - 1);
    const int64_t x_from = std::max<int64_t>(pixel_of(cx - radius), 0);
    const int64_t x_to = std::min<int64_t>(pixel_of(cx + radius) + 1, width_of(viz) - 1);
    // Radii below half a pixel fall off over half a pixel. Radius 0.2 at (3, 4) lights that pixel
    // at full weight, while a neighbour one pixel away has t = 2 and stays dark.
    const float divisor = std::max(radius, 0.5f);
    // Pixels clearly outside the disc skip the square root; near its edge
    // the exact test decides.
    const float outside = divisor * divisor * 1.001f;
    const Channels light = channels_of(colour);
    for (int64_t y = y_from; y <= y_to; ++y) {
        const float dy = static_cast<float>(y) - cy;
        if (dy * dy > outside) continue;
        const auto [from, to] = columns_within(cx, dy, outside, x_from, x_to);
        uint8_t* row = &viz.canvas[static_cast<size_t>(y) * viz.width * 4];
        for (int64_t x = from; x <= to; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float d2 = dx * dx + dy * dy;
            if (d2 > outside) continue;
            const float t = std::sqrt(d2) / divisor;
            if (t < 1.0f) add_channels(&row[x * 4], strength * (1.0f - t) * (1.0f - t), light);
        }
    }
}

// Unlike soft_disc, the fall-off uses d^2 / r^2 and needs no square root. A centre at x 12.5 with
// radius 2 gives a first column of 10, which lies past column 7 of an 8-wide canvas, so nothing is
// drawn.
void glow(VizState& viz, uint32_t colour, float cx, float cy, float radius, float strength) {
    const float r = std::max(radius, 0.5f);
    const int64_t x_from = std::max<int64_t>(pixel_of(cx - r), 0);
    const int64_t x_to = std::min<int64_t>(pixel_of(cx + r) + 1, width_of(viz) - 1);
    const int64_t y_from = std::max<int64_t>(pixel_of(cy - r), 0);
    const int64_t y_to = std::min<int64_t>(pixel_of(cy + r) + 1, height_of(viz) - 1);
    const Channels light = channels_of(colour);
    for (int64_t y = y_from; y <= y_to; ++y) {
        const float dy = static_cast<float>(y) - cy;
        const auto [from, to] = columns_within(cx, dy, r * r, x_from, x_to);
        uint8_t* row = &viz.canvas[static_cast<size_t>(y) * viz.width * 4];
        for (int64_t x = from; x <= to; ++x) {
            const float dx = static_cast<float>(x) - cx;
            const float l = 1.0f - (dx * dx + dy * dy) / (r * r);
            // Adding nothing leaves a pixel as it is; a select vectorises.
            add_channels(&row[x * 4], l > 0.0f ? strength * l * l : 0.0f, light);
        }
    }
}

// Takes n steps, where n is the larger of |dx| and |dy| in whole pixels and at least 1, and visits
// points 0 to n. Each point lights its column from spread rows above to spread rows below, with
// weight strength / (|k| + 1) at row offset k.
void line(VizState& viz, uint32_t colour, uint32_t spread, float x0, float y0, float x1, float y1, float strength) {
    const float dx = x1 - x0, dy = y1 - y0;
    const int64_t n = std::max<int64_t>(pixel_of(std::fmax(std::fabs(dx), std::fabs(dy))), 1);
    const float steps = static_cast<float>(n);
    // Each point divides by steps afresh, the same float expression a walk over every step uses,
    // so clipping picks exactly the pixels a full walk would; the tests compare the two canvases
    // byte for byte.
    const auto x_at = [&](int64_t i) { return pixel_of(x0 + dx * static_cast<float>(i) / steps); };
    const auto y_at = [&](int64_t i) { return pixel_of(y0 + dy * static_cast<float>(i) / steps); };
    const int64_t reach = spread;
    const auto draw = [&](int64_t i) {
        const int64_t x = x_at(i), y = y_at(i);
        if (x < 0 || x >= width_of(viz)) return;
        const int64_t k_from = std::max(-reach, -y), k_to = std::min(reach, height_of(viz) - 1 - y);
        for (int64_t k = k_from; k <= k_to; ++k)
            add_at(viz, x, y + k, strength / static_cast<float>(std::abs(k) + 1), colour);
    };
    draw(0);
    // From the second point on, each coordinate moves one way (or stays, for
    // a non-finite end), so the points that can land on the canvas are one
    // run of steps, found by bisection.
    const auto [xa, xb] = range_within(1, n, 0, width_of(viz) - 1, x_at);
    // Within those, a step whose row lies up to reach rows off the canvas still counts, since its
    // spread can land on the canvas: with spread 2 and height 48, rows -2 to 49 count.
    const auto [ya, yb] = range_within(xa, xb, -reach, height_of(viz) - 1 + reach, y_at);
    // Adding to the same pixels again stops changing them after 256 times,
    // so a long run of steps on one point (a non-finite end makes them all
    // one) is cut short there.
    int64_t repeats = 0;
    for (int64_t i = ya; i <= yb; ++i) {
        draw(i);
        const bool same = i > ya && x_at(i) == x_at(i - 1) && y_at(i) == y_at(i - 1);
        repeats = same ? repeats + 1 : 0;
        if (repeats < 256) continue;
        // Both coordinates are monotone, so the point's steps are one run.
        const int64_t x = x_at(i), y = y_at(i);
        // Bisects for the first later step at a different point; setting i = a - 1 lets the loop's
        // ++i land on that step.
        int64_t a = i + 1, b = yb + 1;
        while (a < b) {
            const int64_t m = a + (b - a) / 2;
            if (x_at(m) == x && y_at(m) == y) a = m + 1;
            else b = m;
        }
        i = a - 1;
        repeats = 0;
    }
}

// Half-open and clipped. When x1 <= x0 or y1 <= y0 the loops never run, so an inverted rectangle
// draws nothing.
void add_rect(VizState& viz, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, float strength) {
    const int64_t y_to = std::min<int64_t>(y1, height_of(viz)), x_to = std::min<int64_t>(x1, width_of(viz));
    const Channels light = channels_of(colour);
    // Every pixel gets the same light, so a run of equal pixels (a plain
    // background) is worked out once.
    uint8_t last_in[3] = {}, last_out[3] = {};
    bool known = false;
    for (int64_t y = std::max(y0, 0); y < y_to; ++y) {
        uint8_t* row = &viz.canvas[static_cast<size_t>(y) * viz.width * 4];
        for (int64_t x = std::max(x0, 0); x < x_to; ++x) {
            uint8_t* pixel = &row[x * 4];
            if (!known || pixel[0] != last_in[0] || pixel[1] != last_in[1] || pixel[2] != last_in[2]) {
                std::copy_n(pixel, 3, last_in);
                add_channels(pixel, strength, light);
                std::copy_n(pixel, 3, last_out);
                known = true;
            } else {
                std::copy_n(last_out, 3, pixel);
            }
        }
    }
}

// Plots n points around the circle, where n is the circumference truncated and clamped to 12..700,
// and paints each point plus the depth rows below it. Radius 1 gives 2 pi = 6.28, which is raised
// to 12 points.
void ring(VizState& viz, uint32_t colour, float cx, float cy, float radius, float thickness) {
    if (!(radius >= 1.0f) || !(thickness >= 0.0f)) return;
    const int64_t n = std::clamp<int64_t>(pixel_of(2.0f * std::numbers::pi_v<float> * radius), 12, 700);
    const int64_t depth = pixel_of(thickness);
    for (int64_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(n) * 2.0f * std::numbers::pi_v<float>;
        const int64_t x = pixel_of(std::cos(a) * radius + cx), y = pixel_of(std::sin(a) * radius + cy);
        const int64_t k_to = std::min(depth, height_of(viz) - 1 - y);
        // Rows start at max(0, -y), so a point above the canvas still paints the rows that reach
        // down onto it; add_at filters out the columns.
        for (int64_t k = std::max<int64_t>(0, -y); k <= k_to; ++k) add_at(viz, x, y + k, 1.0f, colour);
    }
}

// Lights columns centre - (h + 1) to centre + h + 1 over the full height, clipped to the canvas,
// where h is half the width truncated. Width 4 gives h = 2 and weights of 1, 0.75, 0.5 and 0.25 of
// strength, moving out from the centre.
void beam(VizState& viz, uint32_t colour, float x, float width, float strength) {
    const int64_t h = pixel_of(width / 2.0f);
    const int64_t centre = pixel_of(x);
    const int64_t i_from = std::max(-(h + 1), -centre), i_to = std::min(h + 1, width_of(viz) - 1 - centre);
    for (int64_t i = i_from; i <= i_to; ++i) {
        const float w = strength * (1.0f - static_cast<float>(std::abs(i)) / static_cast<float>(h + 2));
        for (int64_t y = 0; y < height_of(viz); ++y) add_at(viz, centre + i, y, w, colour);
    }
}

// Layers a dark base glow; rings numbering radius / 5, raised to 3 below 4 and capped at 9; a grey
// cap; a white highlight circling the cap with spin_phase; and a coloured glow.
void speaker(VizState& viz, uint32_t colour, float cx, float cy, float radius, float pump, float brightness,
             float drive) {
    glow(viz, rgb(54, 50, 70), cx, cy, 1.08f * radius, 1.6f);
    const int64_t fifth = pixel_of(radius / 5.0f);
    const int64_t rings = std::min<int64_t>(fifth >= 4 ? fifth : 3, 9);
    const float k = 0.9f * pump * drive;
    for (int64_t i = 0; i < rings; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(rings);
        const float w = ((1.0f - t) * 0.22f * pump + (0.2f * t + 0.1f)) * brightness;
        uint32_t ring_colour = 0;
        for (int c = 0; c < 3; ++c)
            ring_colour |= uint32_t{channel_of(static_cast<float>((colour >> (8 * c)) & 0xff) * w)} << (8 * c);
        // The ring radius shrinks toward 22% of radius at t = 1, and k pushes the outer rings out
        // the most. Radius 30 gives 6 rings, the outermost at 30 x (1 + k).
        ring(viz, ring_colour, cx, cy, radius * (1.0f - 0.78f * t) * (1.0f + k * (1.0f - t)), 1.4f);
    }
    const float cap = 0.24f * radius * (1.0f + 1.6f * k);
    soft_disc(viz, rgb(190, 186, 210), cx, cy, cap, 0.9f);
    const float a = 0.4f * viz.spin_phase;
    soft_disc(viz, rgb(255, 255, 255), cx + std::cos(a) * 0.35f * cap, cy - std::sin(a) * 0.35f * cap, 0.4f * cap,
              0.4f * pump + 0.5f);
    glow(viz, colour, cx, cy, 1.3f * radius, 0.22f * pump + 0.08f);
}

}  // namespace slx::viz::effects
