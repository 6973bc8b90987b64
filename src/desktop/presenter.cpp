/*
 * Copies a finished RGBA byte canvas onto an SDL surface and shows it. copy_to_surface clips the
 * copy to the smaller of the canvas and the surface, and locks the surface when SDL requires it.
 * For XRGB8888 surfaces it packs the words itself; every other format goes through
 * SDL_ConvertPixels. present fetches the window's surface, copies into it and shows it, and
 * make_presenter wraps present in a callable for the host.
 */
#include "desktop/presenter.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace slx::desktop {
namespace {

// The masks in copy_xrgb take canvas byte 0 as the word's lowest byte, which only holds on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "canvas words are read little-endian");

// Each side advances by its own pitch, and only `cols` words are written per row, so a surface
// narrower than the canvas gets each row's left part without shearing.
void copy_xrgb(const uint8_t* src, size_t src_pitch, uint8_t* dst, size_t dst_pitch, size_t cols, size_t rows) {
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* __restrict in = src + y * src_pitch;
        auto* __restrict out = reinterpret_cast<uint32_t*>(dst + y * dst_pitch);
        for (size_t x = 0; x < cols; ++x) {
            // Bytes R, G, B, A as a little-endian word; masks and shifts
            // (not a byte swap) let the compiler use vector instructions.
            uint32_t word;
            std::memcpy(&word, in + 4 * x, 4);
            // Example: bytes 11 22 33 44 read as 0x44332211; 0x11 moves to bits 16-23, 0x2200
            // stays, 0x33 drops to the low byte, alpha 0x44 is masked off, giving 0x00112233.
            out[x] = (word & 0xFFu) << 16 | (word & 0xFF00u) | (word >> 16 & 0xFFu);
        }
    }
}

}  // namespace

void copy_to_surface(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, SDL_Surface& surface) {
    // Non-positive surface sizes or pitch would turn into huge size_t values in the min and pitch
    // casts below.
    if (width == 0 || height == 0 || surface.w <= 0 || surface.h <= 0 || surface.pitch <= 0) return;
    const size_t src_pitch = size_t{width} * 4;
    // SDL_ConvertPixels takes the pitch as int, so a row wider than INT_MAX bytes is refused
    // rather than wrapped.
    if (src_pitch > INT_MAX) return;
    // Integer division drops a trailing partial row: a 4-wide canvas (16-byte rows) of 37 bytes
    // has 2 whole rows.
    const size_t whole_rows = rgba.size() / src_pitch;
    const auto rows = static_cast<uint32_t>(std::min({size_t{height}, size_t(surface.h), whole_rows}));
    const auto cols = std::min(width, static_cast<uint32_t>(surface.w));
    if (rows == 0) return;
    // If a needed lock fails, nothing is written and the surface is left as it was.
    if (SDL_MUSTLOCK(&surface) && SDL_LockSurface(&surface) != 0) return;
    auto* dst = static_cast<uint8_t*>(surface.pixels);
    const auto dst_pitch = static_cast<size_t>(surface.pitch);
    if (surface.format->format == SDL_PIXELFORMAT_XRGB8888) {
        copy_xrgb(rgba.data(), src_pitch, dst, dst_pitch, cols, rows);
    } else {
        // Canvas bytes R, G, B, A in memory order are SDL's RGBA32.
        SDL_ConvertPixels(static_cast<int>(cols), static_cast<int>(rows), SDL_PIXELFORMAT_RGBA32, rgba.data(),
                          static_cast<int>(src_pitch), surface.format->format, dst, surface.pitch);
    }
    // Same condition as the lock, so the unlock pairs with a lock actually taken.
    if (SDL_MUSTLOCK(&surface)) SDL_UnlockSurface(&surface);
}

void present(Window& window, std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    // Checked before the surface is fetched, so a zero-size frame neither copies nor shows.
    if (width == 0 || height == 0) return;
    SDL_Surface* surface = window.surface();
    if (!surface) return;
    copy_to_surface(rgba, width, height, *surface);
    // Runs even when copy_to_surface returned early, showing the surface's previous contents.
    window.show_surface();
}

Presenter make_presenter(std::shared_ptr<Window> window) {
    // The shared_ptr is moved into the lambda, so the window lives as long as any copy of the
    // Presenter.
    return [window = std::move(window)](std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
        present(*window, rgba, width, height);
    };
}

}  // namespace slx::desktop
