/*
 * Decodes picture bytes within thumb_box and keeps the red, green and blue bytes of each RGBA
 * pixel, dropping alpha, as a packed RGB thumbnail; it gives none when decoding fails.
 */
#include "library/art/art.hpp"

namespace slx::art {

std::optional<Thumb> thumb_from_picture(std::span<const uint8_t> bytes) {
    const auto picture = decode_picture(bytes, thumb_box);
    if (!picture) return std::nullopt;
    Thumb thumb;
    thumb.width = static_cast<uint16_t>(picture->width);
    thumb.height = static_cast<uint16_t>(picture->height);
    // Four bytes in become three out: a 2 by 2 picture's 16 RGBA bytes give 12 RGB bytes.
    thumb.rgb.resize(picture->rgba.size() / 4 * 3);
    for (size_t i = 0, o = 0; i < picture->rgba.size(); i += 4, o += 3) {
        thumb.rgb[o] = picture->rgba[i];
        thumb.rgb[o + 1] = picture->rgba[i + 1];
        thumb.rgb[o + 2] = picture->rgba[i + 2];
    }
    return thumb;
}

}  // namespace slx::art
