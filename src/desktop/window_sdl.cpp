#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/arith.hpp"
#include "desktop/window.hpp"
#include "desktop/window_class.hpp"
#include "host/app_id.hpp"

namespace slx::desktop {
namespace {

std::string sdl_reason() {
    const char* error = SDL_GetError();
    return error && *error ? std::string(error) : std::string("unknown error");
}

int logical(uint32_t size) { return static_cast<int>(std::min<uint32_t>(size, 1u << 20)); }

class SdlWindow final : public Window {
public:
    explicit SdlWindow(SDL_Window* window) : window_(window) {}
    ~SdlWindow() override {
        for (SDL_Cursor* cursor : cursors_)
            if (cursor) SDL_FreeCursor(cursor);
        SDL_DestroyWindow(window_);
    }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    PixelSize pixel_size() const override {
        int w = 0, h = 0;
        SDL_GetWindowSizeInPixels(window_, &w, &h);
        return {static_cast<uint32_t>(std::max(w, 0)), static_cast<uint32_t>(std::max(h, 0))};
    }

    float scale() const override {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        const PixelSize pixels = pixel_size();
        if (w <= 0 || pixels.width == 0) return 1.0f;
        return static_cast<float>(pixels.width) / static_cast<float>(w);
    }

    void set_title(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    void set_icon(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) override {
        if (width == 0 || width > 4096 || height > 4096 || rgba.size() != size_t{width} * height * 4) return;
        // SDL only reads the pixels while it copies them into the window's icon.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), int(width),
                                                               int(height), 32, int(width * 4), SDL_PIXELFORMAT_RGBA32);
        if (!icon) return;
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    void set_cursor(CursorShape shape) override {
        if (shape == CursorShape::Hidden) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        const size_t index = static_cast<size_t>(shape);
        if (!cursors_[index]) {
            static constexpr SDL_SystemCursor system[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                          SDL_SYSTEM_CURSOR_SIZEALL};
            cursors_[index] = SDL_CreateSystemCursor(system[index]);
        }
        if (cursors_[index]) SDL_SetCursor(cursors_[index]);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void set_fullscreen(bool on) override { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }
    void raise() override { SDL_RaiseWindow(window_); }
    bool maximized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0; }
    bool fullscreen() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }
    SDL_Surface* surface() override { return SDL_GetWindowSurface(window_); }
    void show_surface() override { SDL_UpdateWindowSurface(window_); }

    // A physical size asked for at creation becomes logical once the ratio is known.
    void fit_physical_size(uint32_t width, uint32_t height) {
        const float ratio = scale();
        if (ratio == 1.0f || !(ratio > 0.0f)) return;
        SDL_SetWindowSize(window_, std::max(1, sat_cast<int>(std::round(width / ratio))),
                          std::max(1, sat_cast<int>(std::round(height / ratio))));
    }

private:
    SDL_Window* window_;
    SDL_Cursor* cursors_[3] = {};
};

class SdlShell final : public Shell {
public:
    ~SdlShell() override {
        release_drop();
        SDL_Quit();
    }

    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowAttributes& attributes) override {
        // Hidden until its class is set: the desktop reads the class when
        // the window appears.
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (attributes.maximized) flags |= SDL_WINDOW_MAXIMIZED;
        if (attributes.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Window* raw = SDL_CreateWindow(attributes.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                           logical(attributes.width), logical(attributes.height), flags);
        if (!raw) return std::unexpected(sdl_reason());
        const std::string class_name(host::app_id);
        set_x11_window_class(raw, "solvane", class_name.c_str());
        SDL_ShowWindow(raw);
        auto window = std::make_shared<SdlWindow>(raw);
        SDL_SetWindowMinimumSize(raw, logical(attributes.min_width), logical(attributes.min_height));
        if (attributes.size_in_pixels) window->fit_physical_size(attributes.width, attributes.height);
        return window;
    }

    std::optional<SDL_Event> next_event(Instant deadline) override {
        release_drop();
        SDL_Event event;
        const auto left = deadline - std::chrono::steady_clock::now();
        int got = 0;
        if (left <= std::chrono::steady_clock::duration::zero()) {
            got = SDL_PollEvent(&event);
        } else {
            // Whole milliseconds, rounded up, so the wake-up is never early.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            got = SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(ms, 1000)));
        }
        if (!got) return std::nullopt;
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) drop_data_ = event.drop.file;
        return event;
    }

    std::optional<std::string> clipboard_text() override {
        char* text = SDL_GetClipboardText();
        if (!text) return std::nullopt;
        std::string copy(text);
        SDL_free(text);
        if (copy.empty()) return std::nullopt;
        return copy;
    }

private:
    void release_drop() {
        SDL_free(drop_data_);
        drop_data_ = nullptr;
    }

    char* drop_data_ = nullptr;
};

}  // namespace

std::expected<std::unique_ptr<Shell>, std::string> open_sdl_shell() {
    // SDL2 reads the window class when it starts, so it must be set before
    // SDL_Init; setenv is only safe while no other thread runs.
    const std::string app_id(host::app_id);
    ::setenv("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), 1);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 1);
    // Xlib gives a window its UTF-8 title (_NET_WM_NAME) only under a
    // character type that holds it: the environment's, and C.UTF-8 where
    // that is the plain C one. Only LC_CTYPE, so numbers keep their ".".
    const char* character_type = std::setlocale(LC_CTYPE, "");
    if (!character_type || std::string_view(character_type) == "C" || std::string_view(character_type) == "POSIX")
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // A desktop window or none: without a display SDL would fall back to an
    // invisible window. Wayland only where a session names it, so a machine
    // without one gets one reason. SDL_VIDEODRIVER still chooses another driver.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && *wayland ? "x11,wayland" : "x11");
    // A media player must not switch the compositor off, and leaves the
    // screensaver and minimising on focus loss to the desktop.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SIGINT and SIGTERM become SDL_QUIT, so they close like the close button.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string reason = sdl_reason();
        SDL_Quit();
        return std::unexpected(std::move(reason));
    }
    // On X11 the window surface is then SDL's shared-memory image, not a GL texture.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string_view(driver) == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return std::make_unique<SdlShell>();
}

}  // namespace slx::desktop
