// The player controls' layout by window width, the hit test of the player
// screen, Tab focus and what each control does.

#include "ui/player/controls.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/actions/player_menus.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace {

using K = ControlKind;

// One list order for every layout; the drawing and the hit test read it.
constexpr std::array<ControlKind, 14> list_order{K::Previous, K::Back10,     K::PlayPause, K::Forward10, K::Next,
                                                 K::Mute,     K::Fullscreen, K::Open,      K::Tracks,    K::Queue,
                                                 K::Repeat,   K::Shuffle,    K::Library,   K::Speed};

// Tab visits the controls in this order, which differs from list_order. focus_list keeps only the
// kinds the current layout holds.
constexpr std::array<ControlKind, 14> focus_order{K::Previous, K::Back10, K::PlayPause, K::Forward10, K::Next,
                                                  K::Mute,     K::Speed,  K::Tracks,    K::Queue,     K::Shuffle,
                                                  K::Repeat,   K::Open,   K::Library,   K::Fullscreen};

// Ranks each kind by its index in list_order. A kind absent from it, such as OpenBig, ranks 14,
// after all of them. std::sort is not stable, but each layout adds each kind at most once.
void sort_to_list_order(std::vector<Control>& controls) {
    auto rank = [](ControlKind kind) {
        return std::find(list_order.begin(), list_order.end(), kind) - list_order.begin();
    };
    std::sort(controls.begin(), controls.end(),
              [&](const Control& a, const Control& b) { return rank(a.kind) < rank(b.kind); });
}

// A square button of side d centred vertically on y.
Control button(ControlKind kind, float x, float centre_y, float d) { return {kind, {x, centre_y - d / 2, d, d}}; }

// The two-row layout for narrow windows. Five transport buttons are centred on the upper row and
// seven controls on the lower one, with a taller seek hit area above both.
void compact_layout(ControlsLayout& l, float s, float W, float H) {
    l.seek_hit = {16 * s, H - 166 * s, W - 32 * s, 36 * s};
    l.seek_track = {16 * s, H - 150 * s, W - 32 * s, 4 * s};
    l.bar_top = H - 204 * s;
    l.title_y = H - 172 * s;
    l.time_pos = {16 * s, H - 34 * s};

    const float y1 = H - 96 * s;
    // 264s is the row's full width: four 44s buttons, the 56s play button and four 8s gaps. At W
    // 599 the row starts at 167.5.
    float x = (W - 264 * s) / 2;
    for (ControlKind kind : {K::Previous, K::Back10, K::PlayPause, K::Forward10, K::Next}) {
        const float d = kind == K::PlayPause ? 56 * s : 44 * s;
        l.controls.push_back(button(kind, x, y1, d));
        x += d + 8 * s;
    }

    const float y2 = H - 34 * s;
    // 348s is six 44s buttons, the 60s speed control and six 4s gaps. At W 599, Mute therefore
    // starts at 125.5.
    x = (W - 348 * s) / 2;
    for (ControlKind kind : {K::Mute, K::Library, K::Queue, K::Tracks, K::Speed, K::Open, K::Fullscreen}) {
        if (kind == K::Speed) {
            l.controls.push_back({kind, {x, y2 - 18 * s, 60 * s, 36 * s}});
            x += 60 * s + 4 * s;
        } else {
            l.controls.push_back(button(kind, x, y2, 44 * s));
            x += 44 * s + 4 * s;
        }
    }
}

// The one-row layout has a left group from 20s and a right group ending 20s from the right edge.
// Previous and Next appear from 680s, the volume slider from 760s, and Shuffle and Repeat from
// 880s. Each threshold is inclusive.
void wide_layout(ControlsLayout& l, float s, float W, float H) {
    const float y = H - 38 * s;
    const float d = 36 * s;
    const bool skip_buttons = W >= 680 * s;
    const bool volume = W >= 760 * s;
    const bool modes = W >= 880 * s;
    l.title_y = y;

    // Left group: each entry says how far after the previous button it starts.
    float x = 20 * s;
    float right = 20 * s;
    // Each gap is measured from the previous button's right edge. At 680 wide this gives Previous
    // 20, Back10 58, PlayPause 98, Forward10 146, Next 184 and Mute 226.
    auto place_left = [&](ControlKind kind, float gap, float side) {
        x = right + gap;
        l.controls.push_back(button(kind, x, y, side));
        right = x + side;
    };
    if (skip_buttons) place_left(K::Previous, 0, d);
    place_left(K::Back10, skip_buttons ? 2 * s : 0, d);
    place_left(K::PlayPause, 4 * s, 44 * s);
    place_left(K::Forward10, 4 * s, d);
    if (skip_buttons) place_left(K::Next, 2 * s, d);
    place_left(K::Mute, 6 * s, d);

    // After Mute ends at 262, the slider starts at 264 and the time at 362. Without the slider the
    // time goes at 274.
    const float vx = right + 2 * s;
    if (volume) {
        l.volume_hit = Rect{vx, y - 14 * s, 84 * s, 28 * s};
        l.volume_track = {vx + 6 * s, y - 2 * s, 72 * s, 4 * s};
        l.time_pos = {vx + 98 * s, y};
    } else {
        l.time_pos = {vx + 10 * s, y};
    }

    // Right group, from the right edge inwards.
    float left = W - 20 * s + 2 * s;
    // left starts 2s past the margin, so the first 2s gap cancels it and Fullscreen ends at W −
    // 20s. Each button then steps 38s inwards: at 600 wide, Fullscreen is at 544 and Open at 506.
    auto place_right = [&](ControlKind kind) {
        left -= 2 * s + d;
        l.controls.push_back(button(kind, left, y, d));
    };
    place_right(K::Fullscreen);
    place_right(K::Open);
    place_right(K::Tracks);
    place_right(K::Queue);
    if (modes) {
        place_right(K::Repeat);
        place_right(K::Shuffle);
    }
    place_right(K::Library);
    // Speed goes 6s left of the innermost right-group button and is 28s tall, centred on the row.
    l.controls.push_back({K::Speed, {left - 6 * s - 56 * s, y - 14 * s, 56 * s, 28 * s}});
}

// Returns the present kinds in focus_order, whatever order the controls vector has. OpenBig is not
// in focus_order, so it is appended when the layout holds it.
std::vector<ControlKind> focus_list(const std::vector<Control>& controls) {
    std::vector<ControlKind> kinds;
    for (ControlKind kind : focus_order) {
        if (std::any_of(controls.begin(), controls.end(), [&](const Control& c) { return c.kind == kind; }))
            kinds.push_back(kind);
    }
    for (const Control& c : controls) {
        if (c.kind == K::OpenBig) kinds.push_back(K::OpenBig);
    }
    return kinds;
}

}  // namespace

// A linear search that returns the first match. The pointer points into controls and is valid only
// while this layout lives unchanged.
const Control* ControlsLayout::find(ControlKind kind) const {
    for (const Control& c : controls) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

// The divisor is at least 1, so a zero-width track causes no division by zero. std::clamp passes a
// NaN through because every comparison with it is false, and the check turns it into 0. Example: a
// track at x 20, 1240 wide, gives 0.5 at x 640.
float track_fraction(const Rect& track, float x) {
    const float f = std::clamp((x - track.x) / std::max(track.width, 1.0f), 0.0f, 1.0f);
    return std::isnan(f) ? 0.0f : f;  // only a layout of absurd scale gets here
}

// At scale 1, a 599-pixel window is compact and a 600-pixel one is wide.
bool UiState::compact() const { return float(viewport_width) < 600 * scale; }

// Builds a new layout on every call from the viewport, scale and playback state alone. The card is
// at most 560s by 330s and keeps 20s from each edge: at 1280 by 720 it is 360, 195, 560, 330.
ControlsLayout UiState::controls(const NowPlaying& np) const {
    const float s = scale;
    const float W = float(viewport_width);
    const float H = float(viewport_height);
    ControlsLayout l;
    l.scale = s;
    l.size = {W, H};
    const float card_w = std::min(560 * s, W - 40 * s);
    const float card_h = std::min(330 * s, H - 40 * s);
    l.card = {(W - card_w) / 2, (H - card_h) / 2, card_w, card_h};
    // These defaults belong to the wide bar. compact_layout overrides them, and the Idle screen
    // keeps them while leaving title_y and time_pos.x at 0.
    l.seek_hit = {20 * s, H - 84 * s, W - 40 * s, 20 * s};
    l.seek_track = {20 * s, H - 76 * s, W - 40 * s, 4 * s};
    l.bar_top = H - 160 * s;
    l.time_pos = {0, H - 38 * s};

    if (np.state == PlaybackState::Idle) {
        const float w = 168 * s;
        // The big open button is centred on the card, its top 112s above the card's bottom: 413
        // for the card above.
        l.controls.push_back(
            {K::OpenBig, {l.card.x + (l.card.width - w) / 2, l.card.y + l.card.height - 112 * s, w, 48 * s}});
    } else if (compact()) {
        compact_layout(l, s, W, H);
    } else {
        wide_layout(l, s, W, H);
    }
    // Both layout functions push controls in placing order. Sorting here gives the list order that
    // the drawing and the hit test read.
    sort_to_list_order(l.controls);
    return l;
}

HitTarget UiState::hit_test(const ControlsLayout& layout, PlaybackState state, float x, float y) const {
    // Counts down from the last menu to the first without unsigned underflow. The first menu
    // containing the point wins, and a point in it but in no row still hits that menu. Menus are
    // tested before the visibility cut-off.
    for (size_t level = menus.size(); level-- > 0;) {
        const Menu& menu = menus[level];
        if (!contains({menu.position.x, menu.position.y, menu.size.x, menu.size.y}, x, y)) continue;
        hit::Menu target{level, std::nullopt};
        for (size_t row = 0; row < menu.row_rects.size(); ++row) {
            if (contains(menu.row_rects[row], x, y)) {
                target.row = row;
                break;
            }
        }
        return target;
    }
    // With nothing loaded, only the big open button answers, whatever the bar's visibility.
    if (state == PlaybackState::Idle) {
        const Control* open = layout.find(K::OpenBig);
        if (open && contains(open->rect, x, y)) return hit::Control{K::OpenBig};
        return hit::Nothing{};
    }
    // A bar at 0.3 visibility or below takes no presses. Otherwise controls are checked before the
    // seek area, and the seek area before the volume slider.
    if (controls_visibility <= 0.3f) return hit::Nothing{};
    for (const Control& c : layout.controls) {
        if (contains(c.rect, x, y)) return hit::Control{c.kind};
    }
    if (contains(layout.seek_hit, x, y)) return hit::SeekBar{};
    if (layout.volume_hit && contains(*layout.volume_hit, x, y)) return hit::Volume{};
    return hit::Nothing{};
}

// The order is rebuilt from the current layout, so a focused kind that is no longer shown counts
// as no focus. The next press then starts at the front, or at the back going backwards. Stepping
// off either end clears focus, and focus_time is stamped in every case.
void UiState::move_focus(bool backward, const NowPlaying& np) {
    const std::vector<ControlKind> order = focus_list(controls(np).controls);
    const auto at = focus ? std::find(order.begin(), order.end(), *focus) : order.end();
    if (order.empty()) {
        focus.reset();
    } else if (at == order.end()) {
        focus = backward ? order.back() : order.front();
    } else if (backward ? at == order.begin() : at + 1 == order.end()) {
        focus.reset();  // Tab leaves the controls
    } else {
        focus = backward ? *(at - 1) : *(at + 1);
    }
    focus_time = now;
}

// Turns one activation into commands appended to out, or into a popup or menu opened on this
// state.
void UiState::activate_control(ControlKind kind, const NowPlaying& np, const std::vector<Control>& shown,
                               std::vector<Command>& out) {
    // The popups open above their control as it is shown now; nothing when it is not.
    const auto popup_above = [&](std::vector<MenuRow> rows) {
        // Popups anchor to the rect in shown, not to a fresh layout. When the kind is not in
        // shown, nothing opens.
        const auto it = std::find_if(shown.begin(), shown.end(), [&](const Control& c) { return c.kind == kind; });
        if (it != shown.end()) place_popup(std::move(rows), it->rect);
    };
    switch (kind) {
        case K::PlayPause: out.push_back(cmd::PlayPause{}); break;
        case K::Back10: out.push_back(cmd::SeekBy{-10000}); break;
        case K::Forward10: out.push_back(cmd::SeekBy{10000}); break;
        case K::Mute: out.push_back(cmd::ToggleMute{}); break;
        case K::Open:
        case K::OpenBig: out.push_back(cmd::OpenFile{}); break;
        case K::Fullscreen: out.push_back(cmd::ToggleFullscreen{}); break;
        case K::Previous: out.push_back(cmd::Previous{}); break;
        case K::Next:
            // Without a next item, Next emits nothing.
            if (np.has_next) out.push_back(cmd::Next{});
            break;
        case K::Shuffle: out.push_back(cmd::ToggleShuffle{}); break;
        case K::Repeat: out.push_back(cmd::CycleRepeat{}); break;
        case K::Library: out.push_back(cmd::SetLibraryMode{true}); break;
        case K::Favorite: out.push_back(cmd::ToggleFavorite{}); break;
        case K::Speed: popup_above(actions::speed_rows(np)); break;
        case K::Tracks: popup_above(actions::tracks_menu(np)); break;
        case K::Queue: open_queue_menu(np); break;
        // The library's own bar buttons do nothing here.
        case K::LibraryQueue:
        case K::VisualizerButton: break;
    }
}

}  // namespace slx
