/*
 * FakeWindow answers the window interface from public fields a test sets, and keeps each title,
 * cursor, icon, raise and show it is given in public fields the test reads back. FakeShell makes
 * one FakeWindow per create_window call, seeded with the requested size and the maximized and
 * fullscreen state, unless a refusal reason is set. It hands out queued events in order and a
 * fixed clipboard answer.
 */
#pragma once

// A window shell without a display: the window records what it was told,
// its surface is plain memory, and events come from a queue the test fills.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/window.hpp"

namespace slx::test {

class FakeWindow final : public desktop::Window {
public:
    FakeWindow(uint32_t width, uint32_t height, uint32_t format = SDL_PIXELFORMAT_XRGB8888)
        : size{width, height}, format_(format) {}
    ~FakeWindow() override { SDL_FreeSurface(surface_); }
    FakeWindow(const FakeWindow&) = delete;
    FakeWindow& operator=(const FakeWindow&) = delete;

    desktop::PixelSize pixel_size() const override { return size; }
    float scale() const override { return ratio; }
    void set_title(const std::string& text) override { titles.push_back(text); }
    void set_icon(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) override {
        icon = {width, height};
        icon_pixels.assign(rgba.begin(), rgba.end());
    }
    void set_cursor(desktop::CursorShape shape) override { cursors.push_back(shape); }
    void set_fullscreen(bool on) override { is_fullscreen = on; }
    void raise() override { ++raises; }
    bool maximized() const override { return is_maximized; }
    bool fullscreen() const override { return is_fullscreen; }
    // The surface is made again whenever the public size no longer matches it, so a test resizes
    // by assigning size. A pointer returned before that is freed by the next call.
    SDL_Surface* surface() override {
        // Like SDL's window surface, it follows the window's size.
        if (!surface_ || uint32_t(surface_->w) != size.width || uint32_t(surface_->h) != size.height) {
            SDL_FreeSurface(surface_);
            surface_ = SDL_CreateRGBSurfaceWithFormat(0, int(size.width), int(size.height), 32, format_);
        }
        return surface_;
    }
    void show_surface() override { ++shows; }

    desktop::PixelSize size;
    float ratio = 1.0f;
    bool is_maximized = false;
    bool is_fullscreen = false;
    std::vector<std::string> titles;
    // Stays empty until set_icon is called; then it holds the icon's width and height, while
    // icon_pixels holds its RGBA bytes.
    std::optional<desktop::PixelSize> icon;
    std::vector<uint8_t> icon_pixels;
    std::vector<desktop::CursorShape> cursors;
    int raises = 0;
    int shows = 0;

private:
    uint32_t format_;
    SDL_Surface* surface_ = nullptr;
};

class FakeShell final : public desktop::Shell {
public:
    std::expected<std::shared_ptr<desktop::Window>, std::string> create_window(
        const desktop::WindowAttributes& attrs) override {
        // Attributes are kept even for refused calls, so their count is the number of
        // create_window calls.
        attributes.push_back(attrs);
        if (refuse) return std::unexpected(*refuse);
        // Each successful call replaces window; an earlier window lives on only through other
        // shared owners.
        window = std::make_shared<FakeWindow>(attrs.width, attrs.height);
        window->is_maximized = attrs.maximized;
        window->is_fullscreen = attrs.fullscreen;
        return window;
    }
    // The deadline is ignored: an empty queue answers nullopt at once instead of waiting.
    std::optional<SDL_Event> next_event(desktop::Instant) override {
        if (events.empty()) return std::nullopt;
        SDL_Event event = events.front();
        events.pop_front();
        return event;
    }
    std::optional<std::string> clipboard_text() override {
        ++clipboard_reads;
        return clipboard;
    }

    std::optional<std::string> refuse;  // the reason create_window fails with
    std::vector<desktop::WindowAttributes> attributes;
    std::shared_ptr<FakeWindow> window;
    std::deque<SDL_Event> events;
    std::optional<std::string> clipboard;
    int clipboard_reads = 0;
};

}  // namespace slx::test
