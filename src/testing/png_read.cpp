/*
 * Decodes a PNG file with libpng's simplified API into packed 8-bit RGB, or answers nothing when
 * reading fails.
 */
#include "testing/png_read.hpp"

#include <png.h>

namespace slx::test {

std::optional<RgbImage> read_png_rgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    // Set after the header read, so libpng converts any source format to RGB and PNG_IMAGE_SIZE
    // sizes for it.
    image.format = PNG_FORMAT_RGB;
    RgbImage out{image.width, image.height, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

}  // namespace slx::test
