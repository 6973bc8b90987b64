// JPEG through libjpeg-turbo: RGB or gray output, CMYK and YCCK converted
// here, progressive files limited in scans.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "library/art/art.hpp"
#include "library/art/decode_impl.hpp"

namespace slx::art {
namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void on_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void on_message(j_common_ptr) {}

// Each scan of a progressive file is a pass over the whole picture; a file
// of thousands of tiny scans would take minutes.
void count_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > max_jpeg_scans) on_error(cinfo);
}

uint8_t mul255(uint32_t a, uint32_t b) { return uint8_t((a * b + 127) / 255); }

// CMYK rows in place to RGB with a spare fourth byte: Adobe files store
// the inks inverted.
void cmyk_to_rgb(uint8_t* row, uint32_t width, bool adobe) {
    for (uint32_t i = 0; i < width; ++i) {
        uint8_t* p = row + size_t(i) * 4;
        const uint32_t k = p[3];
        for (int c = 0; c < 3; ++c) p[c] = adobe ? mul255(p[c], k) : mul255(255 - p[c], 255 - k);
        p[3] = 255;
    }
}

}  // namespace

int decode_jpeg(const uint8_t* data, size_t size, SampleSink sink) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = on_error;
    err.base.output_message = on_message;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = count_scans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.image_width > max_side ||
        cinfo.image_height > max_side) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    const bool ink = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = ink ? JCS_CMYK : (cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB);
    jpeg_calc_output_dimensions(&cinfo);
    const uint32_t channels = uint32_t(cinfo.output_components);
    // CMYK is converted to RGB with a spare byte: four channels of opaque RGB.
    uint8_t* out = sink.reserve(sink.context, cinfo.output_width, cinfo.output_height, channels);
    if (out == nullptr || (channels != 1 && channels != 3 && channels != 4)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * channels;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + size_t(cinfo.output_scanline) * stride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        if (ink) cmyk_to_rgb(row, cinfo.output_width, cinfo.saw_Adobe_marker);
    }
    const bool complete = cinfo.output_scanline == cinfo.output_height;
    if (complete) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return complete ? 0 : 1;
}

}  // namespace slx::art
