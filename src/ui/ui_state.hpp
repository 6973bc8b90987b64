#pragma once

// UiState: the player screens' part of the application's UI record, and the
// operations on it. The window is drawn in immediate mode: every frame and
// every event lays the screen out again from this record and the now-playing
// record. Input never touches playback; it returns Commands for the
// application. Times are signed 64-bit microseconds on the application's clock.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/fonts/font_source.hpp"
#include "host/input_event.hpp"
#include "ui/command.hpp"
#include "ui/gfx/rect.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/controls.hpp"
#include "ui/player/subtitle_cache.hpp"
#include "ui/ui_caches.hpp"

namespace slx {

namespace ui_timing {
inline constexpr int64_t message_lifetime_us = 1'400'000;
inline constexpr int64_t bar_hide_after_us = 2'500'000;
inline constexpr int64_t fade_in_us = 220'000;
inline constexpr int64_t fade_out_us = 400'000;
inline constexpr int64_t hint_delay_us = 450'000;
inline constexpr int64_t double_click_us = 350'000;
inline constexpr int64_t seek_drag_interval_us = 180'000;
inline constexpr int64_t longest_tick_step_us = 200'000;
inline constexpr int64_t library_animation_step_us = 120'000;  // the playing marks' frames
inline constexpr int64_t caret_half_period_us = 530'000;
}  // namespace ui_timing

// What a point of the window hits; the variant index is the target's tag.
namespace hit {
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct SeekBar {
    bool operator==(const SeekBar&) const = default;
};
struct Volume {
    bool operator==(const Volume&) const = default;
};
struct Control {
    ControlKind kind = ControlKind::PlayPause;
    bool operator==(const Control&) const = default;
};
// Inside the menu at that stack level, on that row or between rows.
struct Menu {
    size_t level = 0;
    std::optional<size_t> row;
    bool operator==(const Menu&) const = default;
};
}  // namespace hit
using HitTarget = std::variant<hit::Nothing, hit::SeekBar, hit::Volume, hit::Control, hit::Menu>;

// Volume and Seek are the drags of the player's two sliders.
enum class DragState : uint8_t { Seek = 0, Volume = 1, None = 2 };

struct MenuRow {
    std::string label;
    std::string key_text;          // the keys of the row's command, empty when none
    std::vector<MenuRow> submenu;  // not empty: the row opens it
    std::optional<Command> command;
    bool check_mark = false;
    bool enabled = true;
    bool separator = false;  // a gap above the row
    bool compact = false;    // 28 logical pixels high instead of 32
};

struct Menu {
    std::optional<size_t> selected;
    std::optional<size_t> parent;  // the row of the menu below that opened this one
    std::vector<MenuRow> rows;
    std::vector<Rect> row_rects;  // window pixels, one per row
    Point position;               // top-left corner
    Point size;                   // width, height; the height at most the window's
    // A menu taller than the window shows the rows from this one on; rows
    // out of view have empty rectangles.
    size_t first_row = 0;
    bool has_check_marks = false;
};

// The open menus, root first, each submenu right after its parent.
using MenuStack = std::vector<Menu>;

// The dialog or panel item whose hint may show, and since when.
struct TooltipTracker {
    bool on = false;
    int32_t identity = 0;
    int64_t start = 0;
    bool shown = false;
};

struct ClickMark {
    int64_t time = 0;
    float x = 0;
    float y = 0;
};

// The dialog's keyboard focus: an index into its focus order (rows, then buttons).
struct DialogFocus {
    bool valid = false;
    size_t index = 0;
};

// A part of the open dialog: a row, a button, the Back button, or none.
enum class DialogPart : uint8_t { Row = 0, Button = 1, Back = 2, None = 255 };

// The dialog part under the pointer.
struct DialogHover {
    DialogPart kind = DialogPart::None;
    uint8_t index = 0;
};

namespace help {

// The help page: closed, open and idle, or pressed and dragging while a drag
// of the page may follow.
enum class HelpState : uint8_t { Pressed = 0, Dragging = 1, Idle = 2, Closed = 255 };

}  // namespace help

// The audio settings panel: open, open with a Back button to the settings
// dialog, or closed.
enum class PanelMode : uint8_t { Open = 0, OpenWithBack = 1, Closed = 2 };

class UiState {
public:
    // The state a new application starts with, with the built-in fonts
    // loaded; `reduce_motion` turns every animation into a jump.
    explicit UiState(bool reduce_motion);

    // Installs the host's source of system faces into the fonts; characters
    // that no face had are looked up again through it.
    void reset_caches(std::unique_ptr<FontLoader> loader);

    // --- frame cycle -----------------------------------------------------

    // The window's size (0 taken as 1) and scale (below 0.5, NaN and
    // infinity taken as 0.5). A change of the values as given against those
    // stored closes every menu and asks for a redraw.
    void set_viewport(uint32_t width, uint32_t height, float scale);

    // Advances the control bar's fade and the message and hint timers;
    // answers true when the frame must be painted.
    bool tick(int64_t now, const NowPlaying& np);

    void toggle_help();
    void open_audio_panel();
    void open_audio_panel_from_settings();
    // A menu, the audio panel or the help page is open over the screen.
    bool overlay_open() const {
        return !menus.empty() || panel_mode != PanelMode::Closed || help_state != help::HelpState::Closed;
    }

    // --- player controls ---------------------------------------------------

    ControlsLayout controls(const NowPlaying& np) const;
    HitTarget hit_test(const ControlsLayout& layout, PlaybackState state, float x, float y) const;
    // Tab (or Shift+Tab when `backward`) through the controls.
    void move_focus(bool backward, const NowPlaying& np);
    void activate_control(ControlKind kind, const NowPlaying& np, const std::vector<Control>& controls,
                          std::vector<Command>& out);

    // --- menus -----------------------------------------------------------------

    // The rows measured into a menu at (0, 0), with no selection and no parent.
    Menu menu_layout(std::vector<MenuRow> rows);
    // Replaces every open menu by the rows opened at `at` (kept inside the window).
    void open_menu_at(std::vector<MenuRow> rows, std::optional<size_t> selected, Point at);
    // Replaces every open menu by the rows centred above the control.
    void place_popup(std::vector<MenuRow> rows, const Rect& control);
    // The player menu at the pointer (else the window's centre), for the keyboard.
    void open_player_menu(const NowPlaying& np);
    // The queue menu above the Queue control; nothing without one.
    void open_queue_menu(const NowPlaying& np);
    // Selects a row of the menu at `level`, opening or closing submenus.
    void select_menu_row(size_t level, size_t row);
    // A key for the topmost menu.
    void menu_key(const Key& key, std::vector<Command>& out);
    // Moves the rows of the menu under (x, y) by `steps` rows (down when
    // positive); false when no menu is there.
    bool scroll_menu_at(float x, float y, int steps);

    // --- input -----------------------------------------------------------------

    // Whether the event never reaches the screen: a pointer event at a
    // non-finite position, or one the dialog, the help page or the audio
    // panel takes (their Commands in `out`).
    bool taken_before_screen(const UiEvent& event, int64_t t, const NowPlaying& np, std::vector<Command>& out);
    // One queued event on the player screen; the Commands it gives, in order.
    std::vector<Command> handle_event(const UiEvent& event, int64_t now, const NowPlaying& np);
    void on_key(const input::KeyPressed& key, int64_t now, const NowPlaying& np, std::vector<Command>& out);
    void on_pointer_pressed(uint8_t button, float x, float y, int64_t now, const NowPlaying& np,
                            std::vector<Command>& out);
    void on_pointer_released(uint8_t button, float x, float y, int64_t now, const NowPlaying& np,
                             std::vector<Command>& out);
    void on_pointer_move(float x, float y, int64_t now, const NowPlaying& np, std::vector<Command>& out);
    void on_scroll(float dy, const NowPlaying& np, std::vector<Command>& out);

    // --- the record ------------------------------------------------------------

    // Fonts, icon masks and subtitle pictures kept between frames.
    UiCaches caches;
    uint32_t viewport_width = 1280;
    uint32_t viewport_height = 720;
    float scale = 1.0f;
    bool reduce_motion = false;
    float controls_visibility = 1.0f;
    bool was_playing = false;
    bool pointer_known = false;
    float pointer_x = 0;
    float pointer_y = 0;
    std::optional<ClickMark> last_click;  // first click of a possible double click
    int64_t last_input = 0;
    int64_t now = 0;
    int64_t last_tick = 0;
    bool focus_visible = false;
    std::optional<ControlKind> focus;
    int64_t focus_time = 0;
    MenuStack menus;
    std::optional<HitTarget> pressed;
    HitTarget hover = hit::Nothing{};
    int64_t hover_time = 0;
    DragState drag = DragState::None;
    std::optional<float> seek_preview;
    std::optional<float> hover_preview;
    int64_t last_seek_sent = 0;
    float scroll_accumulator = 0;
    std::optional<std::string> toast;  // the on-screen message
    int64_t toast_expiry = 0;
    help::HelpState help_state = help::HelpState::Closed;
    float help_scroll = 0;
    float help_drag_y = 0;
    float help_drag_scroll = 0;
    PanelMode panel_mode = PanelMode::Closed;
    uint8_t panel_focus = 0;
    uint8_t panel_hover = 255;
    uint8_t panel_drag = 255;
    bool tooltips_enabled = true;
    TooltipTracker item_tip;
    bool file_hover = false;
    bool window_focused = true;
    bool dialog_input = false;
    DialogFocus dialog_focus;
    std::string dialog_signature;
    DialogHover dialog_hover;
    std::vector<std::string> dialog_body_lines;
    // The library face; its hover, press and drag are its own.
    LibUi lib;
    bool redraw = true;

private:
    // The two-row layout of narrow windows.
    bool compact() const;
    // The library face's share of the tick: moving marks and the caret.
    bool library_tick(int64_t t);
    void remember_pointer(float x, float y);
};

namespace ui {

// The speed `steps` places along the ladder 0.25 … 4 from `current` (a
// speed off the ladder counts as 1.0).
float speed_step(int8_t steps, float current);

}  // namespace ui
}  // namespace slx
