#pragma once

// The thin face of the window shell. The handlers and the frame driver talk
// to a Shell and a Window, so tests drive them with a fake window and
// synthetic SDL events; window_sdl.cpp is the one implementation over SDL2.

#include <SDL.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/clock.hpp"

namespace slx::desktop {

using Instant = MonotonicClock::Instant;

// The pointer's shape as the frame driver keeps it: 0 arrow, 1 hand,
// 2 grabbing (SIZEALL, SDL2 has no grabbing hand), 3 hidden.
enum class CursorShape : uint8_t { Arrow = 0, Hand = 1, Grabbing = 2, Hidden = 3 };

struct PixelSize {
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const PixelSize&) const = default;
};

struct WindowAttributes {
    std::string title = "Solvane";
    uint32_t width = 1280;
    uint32_t height = 720;
    // The size is in physical pixels (a stored size) rather than logical ones.
    bool size_in_pixels = false;
    uint32_t min_width = 480;
    uint32_t min_height = 270;
    bool maximized = false;
    bool fullscreen = false;  // borderless, on the current monitor

    bool operator==(const WindowAttributes&) const = default;
};

class Window {
public:
    virtual ~Window() = default;

    // The inner size in physical pixels; may be 0 x 0 while minimised.
    virtual PixelSize pixel_size() const = 0;
    // Physical pixels per logical pixel: 1.0 on X11, the output scale on Wayland.
    virtual float scale() const = 0;
    virtual void set_title(const std::string& title) = 0;
    // RGBA pixels, rows from the top; a picture the window system refuses leaves no icon.
    virtual void set_icon(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) = 0;
    virtual void set_cursor(CursorShape shape) = 0;
    virtual void set_fullscreen(bool on) = 0;
    virtual void raise() = 0;
    virtual bool maximized() const = 0;
    virtual bool fullscreen() const = 0;
    // The window's pixel surface, valid until the window changes size; null
    // when there is none. Its size may differ from the last canvas.
    virtual SDL_Surface* surface() = 0;
    // Shows the surface's pixels on the window.
    virtual void show_surface() = 0;
};

class Shell {
public:
    virtual ~Shell() = default;

    // The error is the window system's reason.
    virtual std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowAttributes& attributes) = 0;
    // The next event, waiting for one until `deadline` at most; none when
    // none came. Data SDL allocated for an event (a dropped file's name)
    // stays valid until the next call.
    virtual std::optional<SDL_Event> next_event(Instant deadline) = 0;
    // The clipboard's text, or none when it cannot be read or holds none.
    virtual std::optional<std::string> clipboard_text() = 0;
};

// Starts SDL's video and events (never its audio) with the program's
// settings; SIGINT and SIGTERM then arrive as SDL_QUIT. The error is SDL's
// reason. Call it before any thread starts: it sets environment variables.
std::expected<std::unique_ptr<Shell>, std::string> open_sdl_shell();

}  // namespace slx::desktop
