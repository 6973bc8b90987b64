#pragma once

// Putting a finished RGBA canvas on the window's pixel surface.

#include <cstdint>
#include <memory>
#include <span>

#include "desktop/window.hpp"
#include "host/host_state.hpp"

namespace slx::desktop {

// Writes the canvas (R, G, B, A bytes, `width` pixels a row) into the
// surface in one pass, row by row with the surface's pitch over the smaller
// width and height of the two: 0x00RRGGBB words when the surface is
// XRGB8888, else SDL_ConvertPixels. Alpha is dropped. Rows missing from a
// short canvas are left as they were.
void copy_to_surface(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, SDL_Surface& surface);

// Copies the frame into the window's surface and shows it; failures are
// dropped and the next frame tries again.
void present(Window& window, std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// The host's frame sink for the window; it keeps the window alive.
Presenter make_presenter(std::shared_ptr<Window> window);

}  // namespace slx::desktop
