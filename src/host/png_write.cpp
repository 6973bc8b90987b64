/*
 * Encodes an RGBA pixel buffer as a PNG file through libpng. write_rgba checks the size, opens the
 * file and wraps it in a stdio stream, and encode feeds libpng row by row. A libpng error goes to
 * on_error, which copies the message into the plain WriteState and jumps back to encode's setjmp
 * point. Flush and close failures are reported only when encoding itself succeeded.
 */
#include "host/png_write.hpp"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "host/file_source.hpp"

namespace slx::png {
namespace {

// What the plain C part reports back; no object with a destructor lives
// inside it, since libpng leaves it by longjmp.
struct WriteState {
    char error[256];
};

// Keeps the message in the caller's buffer, cut to 255 bytes, and never returns: png_longjmp
// resumes at encode's setjmp.
void on_error(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors fail the write.
void on_warning(png_structp, png_const_charp) {}

// 0 on success; otherwise state->error holds the text.
int encode(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgba, WriteState* state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_error, on_warning);
    if (png == nullptr) {
        std::snprintf(state->error, sizeof state->error, "out of memory");
        return 1;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero again when on_error jumps here; destroying both structs then frees
    // what libpng had allocated.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        if (info == nullptr) std::snprintf(state->error, sizeof state->error, "out of memory");
        png_destroy_write_struct(&png, &info);
        return 1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgba + size_t(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

}  // namespace

std::optional<std::string> write_rgba(const std::string& path, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba) {
    // Division and remainder check the size without multiplying width by height, e.g. 2x1 with 4
    // bytes gives 4/4/2 = 0, not 1, and is refused.
    if (width == 0 || height == 0 || rgba.size() / 4 / width != height || rgba.size() % (size_t(width) * 4) != 0)
        return std::string("picture size does not match its bytes");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) return source::os_error_text(errno);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int e = errno;
        ::close(fd);
        return source::os_error_text(e);
    }
    std::setvbuf(file, nullptr, _IOFBF, 8192);
    WriteState state{};
    const int failed = encode(file, width, height, rgba.data(), &state);
    // Cleared so that a flush failure which sets no errno falls back to EIO below.
    errno = 0;
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int e = errno;
    const bool closed = std::fclose(file) == 0;
    if (failed) return std::string(state.error);
    if (!flushed || !closed) return source::os_error_text(e != 0 ? e : EIO);
    return std::nullopt;
}

}  // namespace slx::png
