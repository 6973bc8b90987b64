/*
 * Blends two colours channel by channel for the palette rules, and writes colours as hex text that
 * drops the alpha byte when it is 255.
 */
#include "ui/theming/mix.hpp"

#include "core/hex.hpp"
#include "ui/color.hpp"

namespace slx::theme {

namespace {

uint8_t mix_channel(uint8_t a, uint8_t b, float t) {
    const float fa = float(a);
    return color::to_byte((float(b) - fa) * t + fa);
}

}  // namespace

Rgba mix(Rgba a, Rgba b, float t) {
    return {mix_channel(a.r, b.r, t), mix_channel(a.g, b.g, t), mix_channel(a.b, b.b, t), a.a};
}

std::string hex_text(Rgba color) {
    const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
    return "#" + to_hex(std::span<const uint8_t>(bytes, color.a == 255 ? 3 : 4));
}

}  // namespace slx::theme
