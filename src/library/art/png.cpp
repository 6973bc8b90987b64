// PNG through libpng's classic API: everything expanded to 8-bit gray with
// alpha or RGBA.

#include <png.h>

#include <cstring>

#include "library/art/art.hpp"
#include "library/art/decode_impl.hpp"

namespace slx::art {
namespace {

// Read cursor over the caller's bytes; at never passes size.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Jumps back to the setjmp in decode_png, which frees libpng's structures and answers 1.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    // Written as a subtraction so a large n cannot overflow at + n; a short file becomes a libpng
    // error.
    if (n > in->size - in->at) png_error(png, "truncated");
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
}

}  // namespace

int decode_png(const uint8_t* data, size_t size, SampleSink sink) {
    Input input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr) return 1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    // Set before png_read_info, so an oversized header raises an error before any row is read.
    png_set_user_limits(png, max_side, max_side);
    png_set_chunk_malloc_max(png, max_png_chunk);
    png_set_read_fn(png, &input, read_bytes);
    png_read_info(png, info);

    const int color = png_get_color_type(png, info);
    // These transforms leave only 8-bit gray with alpha or RGBA: palettes become RGB, low-depth
    // gray becomes 8-bit, a tRNS chunk becomes alpha, 16-bit samples become 8-bit, and the filler
    // adds an opaque alpha byte where none exists.
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Interlaced pictures need several passes; reading every row in each pass lets libpng fill in
    // the buffer.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const uint32_t channels = png_get_channels(png, info);
    uint8_t* out = sink.reserve(sink.context, width, height, channels);
    // The row size must equal the stride used below, or rows would land out of place.
    if (out == nullptr || (channels != 2 && channels != 4) || png_get_rowbytes(png, info) != size_t(width) * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 1;
    }
    const size_t stride = size_t(width) * channels;
    for (int pass = 0; pass < passes; ++pass)
        for (uint32_t y = 0; y < height; ++y) png_read_row(png, out + size_t(y) * stride, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
}

}  // namespace slx::art
