// Draw calls fed hostile geometry (positions and sizes come from layouts fed
// by file data) clip or draw nothing, and leave the canvas opaque.

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "ui/gfx/canvas.hpp"
#include "ui/icon/icon.hpp"
#include "ui/theming/palette.hpp"

namespace slx {
namespace {

// Drives 100000 random draw calls on a 64x48 canvas from a fixed-seed generator, so any failure
// reproduces run after run, mixing ordinary coordinates with NaN, infinities, huge, tiny and
// signed-zero values. Each iteration builds a random rectangle and picks one of eight operations,
// among them icon rendering and changes to the global radius scale, so hostile values reach every
// shape, paint and mask path. Afterwards the alpha byte of every pixel must still be 255.
TEST(DrawFuzz, HostileValuesKeepTheCanvasOpaque) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             inf,
                             -inf,
                             1e30f,
                             -1e30f,
                             3e9f,
                             -3e9f,
                             0.0f,
                             -0.0f,
                             1e-30f,
                             0.5f,
                             1.0f,
                             7.9f,
                             16.0f,
                             33.3f,
                             -4.0f,
                             20.0f,
                             63.5f};
    std::mt19937 rng(1234);
    const auto value = [&] {
        // One value in three comes from the hostile table; the rest are whole numbers from -70 to
        // 129 scaled by 0.37, so from -25.9 to about 47.7, straddling both edges of the canvas.
        if (rng() % 3 == 0) return hostile[rng() % std::size(hostile)];
        return float(int(rng() % 200) - 70) * 0.37f;
    };
    // Any 32-bit word, so every alpha level appears in the colours too.
    const auto color = [&] { return uint32_t(rng()); };
    const auto gradient = [&] {
        Gradient3 g;
        // Each stop gets its own random position, hostile ones included.
        for (ColorStop& s : g.stops) s = {value(), Rgba::from_draw_word(color())};
        return g;
    };
    const auto paint = [&] {
        switch (rng() % 5) {
            case 0: return Paint::solid(Rgba::from_draw_word(color()));
            case 1: return Paint::vertical(Rgba::from_draw_word(color()), Rgba::from_draw_word(color()));
            case 2: return Paint::horizontal(Rgba::from_draw_word(color()), Rgba::from_draw_word(color()));
            case 3: return Paint::angled(gradient(), value());
            default: return Paint::angled_faded(gradient(), value(), value());
        }
    };
    const float icon_sizes[] = {std::numeric_limits<float>::quiet_NaN(), -inf, -1e30f, 0.4f, 12.0f, 24.0f, 30.5f};

    Canvas canvas;
    canvas.resize(64, 48);
    icon::MaskCache cache;
    std::vector<uint8_t> mask(64 * 64);
    // Random mask bytes give every coverage level from 0 to 255.
    for (uint8_t& b : mask) b = uint8_t(rng());
    for (int i = 0; i < 100000; ++i) {
        const Rect r{value(), value(), value(), value()};
        switch (rng() % 8) {
            case 0: canvas.fill_rounded_rect(r, paint(), value(), value()); break;
            case 1: canvas.stroke_rounded_rect(r, color(), value(), value(), value()); break;
            case 2: canvas.fill_rect_paint(r, paint(), value()); break;
            case 3: canvas.drop_shadow(r, color(), value(), value(), value(), value()); break;
            case 4:
                // Runs on one pass in fifty of this branch, so about one iteration in 400.
                if (rng() % 50 == 0) canvas.fill_radial_gradient({gradient(), value(), value(), value(), value()});
                break;
            case 5: {
                // Half the time any 32-bit position, far off the canvas either way; otherwise -40
                // to 59, around its edges.
                const int32_t x = int32_t(rng() % 2 ? rng() : rng() % 100 - 40);
                const int32_t y = int32_t(rng() % 2 ? rng() : rng() % 100 - 40);
                // Sizes from -3 to 66, so negative and zero widths and heights occur.
                const int32_t w = int32_t(rng() % 70) - 3;
                const int32_t h = int32_t(rng() % 70) - 3;
                canvas.blend_mask(x, y, w, h, mask, value(), color());
                break;
            }
            case 6:
                icon::render(cache, canvas, Icon(rng() % icon::icon_count), value(), value(),
                             icon_sizes[rng() % std::size(icon_sizes)], color(), rng() % 2, value());
                break;
            // The scale persists, so later rounded shapes are drawn under hostile scales as well.
            default: theme::set_radius_scale(value()); break;
        }
    }
    // Restores the global scale so later tests in the same process see the default.
    theme::set_radius_scale(1.0f);
    // Starts at 3 and steps by 4 to check the fourth byte of each 4-byte pixel.
    for (size_t i = 3; i < canvas.pixels().size(); i += 4) ASSERT_EQ(canvas.pixels()[i], 255) << i;
}

}  // namespace
}  // namespace slx
