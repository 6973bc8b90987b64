/*
 * Builds, scrolls and draws the keyboard-and-mouse help sheet. Rows come from the key bindings,
 * from a fixed list of library and visualizer keys, and from mouse rows. Bindings are described
 * either by their payload or by a fixed table, and add_row merges everything into named sections.
 * layout turns the sections and tips into items positioned by the height of their wrapped text,
 * and draw paints the items visible at the current offset before masking the header and footer.
 * Input reaches the private handlers through handle_input, which moves help_state among Closed,
 * Idle, Pressed and Dragging. help_scroll is clamped against the layout total, and geometry is
 * recomputed from viewport and scale on every call.
 */
#include "ui/sheets/help.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/kit/text_layout.hpp"
#include "ui/sheets/sheet_impl.hpp"
#include "ui/upper_case.hpp"

namespace slx::help {

namespace kit = ui::kit;

namespace {

// Section names are also the keys add_row matches on, so each must equal a name seeded in
// sections().
constexpr const char* playback = "Playback";
constexpr const char* library = "Library";
constexpr const char* visualizer = "Visualizer";
constexpr const char* app = "App";
constexpr const char* mouse = "Mouse and touch";

using Description = std::optional<std::pair<std::string, std::string>>;

// A section that is not one of those seeded in sections() makes add_row drop the row.
Description in(const char* section, std::string text) {
    return std::pair<std::string, std::string>{section, std::move(text)};
}

// Described by their payload's sign and size.
Description with_payload(const Command& c) {
    // The payload is in milliseconds but is shown as whole seconds, truncated: -10500 ms reads
    // "Back 10 seconds", and 0 ms reads "Forward 0 seconds".
    if (const auto* seek = std::get_if<cmd::SeekBy>(&c)) {
        const int64_t ms = seek->ms;
        const std::string n = std::to_string(std::llabs(ms) / 1000);
        return in(playback, (ms < 0 ? "Back " : "Forward ") + n + " seconds");
    }
    // Only a positive count reads as "up", so zero points shows the "down" wording.
    if (const auto* volume = std::get_if<cmd::VolumeStep>(&c)) {
        const int points = volume->percent;
        const std::string n = std::to_string(std::abs(points));
        return in(playback, (points > 0 ? "Volume up (" : "Volume down (") + n + " points)");
    }
    // Only the sign of steps matters here, not its size.
    if (const auto* speed = std::get_if<cmd::SpeedStep>(&c))
        return in(playback, speed->steps > 0 ? "Faster" : "Slower");
    if (const auto* frame = std::get_if<cmd::FrameStep>(&c))
        return in(playback, frame->direction > 0 ? "Next frame (pauses)" : "Previous frame (pauses)");
    if (const auto* chapter = std::get_if<cmd::ChapterStep>(&c))
        return in(playback, chapter->direction > 0 ? "Next chapter" : "Previous chapter");
    // Commands without a handled payload fall through to the fixed table in describe_command.
    return std::nullopt;
}

// The command is matched by equality against a binding's command, so any payload it carries must
// match exactly.
struct FixedDescription {
    Command command;
    const char* section;
    const char* text;
};

// Built once on the first call; describe_command scans it in order, so the first equal entry wins.
const std::vector<FixedDescription>& fixed_descriptions() {
    static const std::vector<FixedDescription> table{
        {cmd::OpenFile{}, app, "Open a file"},
        {cmd::PlayPause{}, playback, "Play or pause"},
        {cmd::JumpToStart{}, playback, "Jump to the start"},
        {cmd::JumpToEnd{}, playback, "Jump to the end"},
        {cmd::ToggleMute{}, playback, "Mute or unmute"},
        {cmd::ToggleFullscreen{}, playback, "Fullscreen on or off"},
        {cmd::SpeedNormal{}, playback, "Normal speed"},
        {cmd::NextAudioTrack{}, playback, "Next audio track"},
        {cmd::NextSubtitles{}, playback, "Next subtitles, then off"},
        {cmd::LoopMark{}, playback, "Mark loop start, then end, then clear"},
        {cmd::Next{}, playback, "Next item (the >> button)"},
        {cmd::Previous{}, playback,
         "Start this item again; within 3 seconds of its start, the previous item (the << button)"},
        {cmd::CycleRepeat{}, playback, "Repeat: off, all, one"},
        {cmd::ToggleShuffle{}, playback, "Shuffle on or off"},
        {cmd::ShowQueue{}, library, "Show the queue"},
        {cmd::ToggleLibrary{}, library, "Switch between the library and the player"},
        {cmd::ToggleVisualizer{}, visualizer, "Open or leave the visualizer"},
        {cmd::ToggleFavorite{}, library, "Heart what is playing (the selected song or video in a list)"},
        {cmd::ShowHelp{}, app, "This page"},
        {cmd::Quit{}, app, "Quit"},
        {cmd::OpenSettings{}, app, "Settings"},
        {cmd::OpenAudioSettings{}, app, "Audio settings: crossfade and automatic level"},
    };
    return table;
}

struct MouseRow {
    const char* keys;
    const char* text;
};

// Added after all key rows, into the mouse section.
constexpr MouseRow mouse_rows[] = {
    {"Click", "Press a button, pick an item"},
    {"Double-click", "Play an item; on the picture, go fullscreen"},
    {"Right-click", "Open the menu of what is under the pointer"},
    {"Wheel", "Scroll a list; volume over the picture; seek over the seek bar"},
    {"Drag the seek bar", "Seek to a place; hover to preview the time"},
    {"Drop files or folders", "Play them, or add them to the library"},
    {"Tap the picture", "Show the controls (on a phone)"},
};

HelpState state_of(const UiState& ui) { return ui.help_state; }

// Pressed and Dragging count as open, not just Idle.
bool is_open(const UiState& ui) { return state_of(ui) != HelpState::Closed; }

// The page height comes from a full layout; the result is 0 when the content fits. For example,
// total 900 with content height 600 gives 300, and total 500 gives 0.
float largest_offset(UiState& ui, const NowPlaying& np) {
    return std::max(layout(ui, np).total - geometry(ui).content.height, 0.0f);
}

// A redraw is requested only when the sheet was open; on a closed sheet this just writes Closed
// again.
void close(UiState& ui) {
    if (is_open(ui)) ui.redraw = true;
    ui.help_state = HelpState::Closed;
}

void scroll_by(UiState& ui, const NowPlaying& np, float by) { scroll_to(ui, np, ui.help_scroll + by); }

// The arrow step is 48 scaled px, and a page is the content height less 24, but at least 48. At
// scale 2 with content height 500, the step is 96 and the page is 452.
void on_key(UiState& ui, const input::KeyPressed& e, const NowPlaying& np) {
    const Key& key = e.key;
    const Modifiers& m = e.modifiers;
    const float s = ui.scale;
    const float step = 48 * s;
    const float page = std::max(geometry(ui).content.height - 24 * s, 48 * s);
    switch (key.kind()) {
        case Key::Kind::Character: {
            const char32_t c = key.character();
            // H or ? closes only without Ctrl, Alt or Super; Shift is not checked, so both cases
            // of H work. Any other character does nothing.
            if ((c == U'?' || c == U'H' || c == U'h') && !m.ctrl && !m.alt && !m.super) close(ui);
            return;
        }
        case Key::Kind::Escape: close(ui); return;
        // Shift+Space pages up and plain Space pages down.
        case Key::Kind::Space: scroll_by(ui, np, m.shift ? -page : page); return;
        case Key::Kind::ArrowUp: scroll_by(ui, np, -step); return;
        case Key::Kind::ArrowDown: scroll_by(ui, np, step); return;
        case Key::Kind::Home: scroll_to(ui, np, 0); return;
        case Key::Kind::End: scroll_to(ui, np, largest_offset(ui, np)); return;
        // Page keys arrive as named keys and are matched by their name string.
        case Key::Kind::Named:
            if (key.name() == "PageUp") scroll_by(ui, np, -page);
            if (key.name() == "PageDown") scroll_by(ui, np, page);
            return;
        default: return;
    }
}

// A press turns into a drag only after more than 6 scaled px of vertical travel, so a click's
// jitter does not scroll. The drag offset is measured from the press point, not accumulated:
// moving up 50 px scrolls 50 px further down.
void on_move(UiState& ui, float y, const NowPlaying& np) {
    if (state_of(ui) == HelpState::Pressed && std::fabs(y - ui.help_drag_y) > 6 * ui.scale)
        ui.help_state = HelpState::Dragging;
    if (state_of(ui) == HelpState::Dragging) scroll_to(ui, np, ui.help_drag_scroll + (ui.help_drag_y - y));
}

void on_press(UiState& ui, float x, float y) {
    const HelpGeometry g = geometry(ui);
    // Clicking the close button, or anywhere outside the sheet, closes it. A click inside the
    // sheet but outside the content (header or footer) changes nothing.
    if (contains(g.close, x, y) || !contains(g.sheet, x, y)) {
        close(ui);
    } else if (contains(g.content, x, y)) {
        // The start point and starting offset are kept so that on_move can compute an absolute
        // offset.
        ui.help_drag_y = y;
        ui.help_drag_scroll = ui.help_scroll;
        ui.help_state = HelpState::Pressed;
    }
}

}  // namespace

// Width is the viewport less 24, clamped to 260..760 in unscaled units and then scaled, so it may
// exceed a narrow viewport; x is then floored at 0. Height is the viewport less 32 scaled, clamped
// to 240..700 scaled, then capped at the viewport. For W=1000, H=800 and s=1, the sheet is 760×700
// at (120, 50).
HelpGeometry geometry(const UiState& ui) {
    const float s = ui.scale;
    const float W = float(ui.viewport_width);
    const float H = float(ui.viewport_height);
    HelpGeometry g;
    const float width = std::clamp(W / s - 24, 260.0f, 760.0f) * s;
    const float height = std::min(std::clamp(H - 32 * s, 240 * s, 700 * s), H);
    g.sheet = {std::max((W - width) / 2, 0.0f), std::max((H - height) / 2, 0.0f), width, height};
    // Narrower padding is used when the unscaled viewport width is below 600.
    g.pad = W / s < 600 ? 16 * s : 28 * s;
    g.close = {g.sheet.x + width - g.pad - 28 * s, g.sheet.y + 14 * s, 36 * s, 36 * s};
    // Content starts 64 scaled px below the sheet top and leaves a 40 px footer (104 − 64).
    g.content = {g.sheet.x + g.pad, g.sheet.y + 64 * s, width - 2 * g.pad, height - 104 * s};
    return g;
}

// The payload description is tried first, then the fixed table. nullopt means the binding is left
// off the page.
std::optional<std::pair<std::string, std::string>> describe_command(const Command& command) {
    if (Description d = with_payload(command)) return d;
    for (const FixedDescription& f : fixed_descriptions())
        if (f.command == command) return in(f.section, f.text);
    return std::nullopt;
}

std::string key_text(const actions::KeyBinding& binding) { return actions::binding_text(binding); }

// Rows flagged true in the fourth field are shown only when tag editing is offered (see
// sections()).
const std::vector<ExtraHelpRow>& library_rows() {
    static const std::vector<ExtraHelpRow> rows{
        {"1 - 9",
         "Go to Albums, Artists, Tracks, Playlists, Queue, Now playing, Visualizer, Videos or Favorites, in that order",
         library},
        {"0", "Go to the history of what you played", library},
        {"/", "Search", library},
        {"F1", "About Solvane", library},
        {"Esc / Backspace", "Go back one step", library},
        {"Tab / Shift+Tab", "Move between the list, the side rail and the bottom bar", library},
        {"Arrows, Home, End, Page Up, Page Down", "Move around lists and grids", library},
        {"Enter", "Play the selected item", library},
        {"Shift+Enter", "Add the selected item to the end of the queue", library},
        {"Ctrl+Enter", "Play the selected item next", library},
        {"Delete", "Remove the item from the queue, a playlist or the history", library},
        {"Alt+Up / Alt+Down", "Move an item in the queue or a playlist", library},
        {"Menu key / Shift+F10", "Open the menu of the selected item", library},
        {"E", "Edit the tags of the selected song or album", library, true},
        {"Left / Right", "Previous or next effect", visualizer},
        {"Enter", "Start or stop the animation", visualizer},
        {"C", "Next colour scheme", visualizer},
        {"T", "Show or hide the title", visualizer},
        {"Shift+V", "Change the effect by itself, or stop", visualizer},
    };
    return rows;
}

// A section name not present is ignored silently. A row whose text already exists in the section
// gets its keys appended with " / ", so two bindings of one command show as a single row such as
// "A / B". Rows keep first-insertion order.
void add_row(std::vector<HelpSection>& sections, const std::string& section, const std::string& keys,
             const std::string& text) {
    const auto s =
        std::find_if(sections.begin(), sections.end(), [&](const HelpSection& h) { return h.name == section; });
    if (s == sections.end()) return;
    for (HelpRow& row : s->rows) {
        if (row.text == text) {
            row.keys += " / " + keys;
            return;
        }
    }
    s->rows.push_back({keys, text});
}

// The five sections are seeded in display order and kept even when empty, so each gets a heading
// in layout. The Quit binding is skipped unless quit is offered.
std::vector<HelpSection> sections(const NowPlaying& np) {
    std::vector<HelpSection> out{{playback, {}}, {library, {}}, {visualizer, {}}, {app, {}}, {mouse, {}}};
    for (const actions::KeyBinding& binding : actions::key_bindings()) {
        if (std::holds_alternative<cmd::Quit>(binding.command) && !np.offer_state.quit_offered) continue;
        if (const auto d = describe_command(binding.command)) add_row(out, d->first, key_text(binding), d->second);
    }
    for (const ExtraHelpRow& row : library_rows()) {
        if (row.needs_tag_editing && !np.offer_state.tag_editing_offered) continue;
        add_row(out, row.section, row.keys, row.text);
    }
    for (const MouseRow& row : mouse_rows) add_row(out, mouse, row.keys, row.text);
    return out;
}

std::vector<std::string> tips(const NowPlaying& np) {
    std::vector<std::string> out{
        "Hold a seek, volume or speed key to repeat it.",
        "Press H or ? any time to open this page; Esc, H or ? closes it.",
        "Every list row, card and button has a right-click menu, with the key beside each command.",
        "Search with / and leave it with Esc: you land where you were.",
        "Drag a file onto the window to play it; drop several to queue them.",
    };
    // The Quit tip follows the same offer flag as the Quit binding row.
    if (np.offer_state.quit_offered) out.push_back("Ctrl+Q quits (Cmd+Q on a Mac).");
    return out;
}

// b is the content width less 10 scaled px for the scrollbar. The key column is 38% of b, clamped
// to 96..230 scaled, and text gets the rest less a 12 px gap. For s=1 and cw=600, b is 590,
// key_width is 224.2 and text_width is 353.8.
HelpLayout layout(UiState& ui, const NowPlaying& np) {
    const float s = ui.scale;
    const float cw = geometry(ui).content.width;
    const float b = cw - 10 * s;
    HelpLayout l;
    l.key_width = std::clamp(0.38f * b, 96 * s, 230 * s);
    const float text_width = b - l.key_width - 12 * s;
    float y = 0;
    // Each heading advances y by 44 scaled px in total (a 14 gap, then 30). Its name is stored in
    // the keys field, which draw_item reads with keys.front().
    const auto heading = [&](const std::string& name) {
        y += 14 * s;
        l.items.push_back({HelpItem::Kind::Heading, y, 26 * s, {name}, {}});
        y += 30 * s;
    };
    for (const HelpSection& section : sections(np)) {
        heading(section.name);
        for (const HelpRow& row : section.rows) {
            HelpItem item{HelpItem::Kind::Row, y, 0, ui::layout_text(ui, kit::mono, row.keys, 4, 12, l.key_width),
                          ui::layout_text(ui, kit::regular, row.text, 4, 14, text_width)};
            // Height follows the taller wrapped column, with at least one line: 20 px per line
            // plus 8. Three text lines give 68 at scale 1.
            const size_t lines = std::max<size_t>({1, item.keys.size(), item.text.size()});
            item.h = float(lines) * 20 * s + 8 * s;
            y += item.h;
            l.items.push_back(std::move(item));
        }
    }
    heading("Tips");
    for (const std::string& tip : tips(np)) {
        // Tips span the full usable width b, with no key column.
        HelpItem item{HelpItem::Kind::Tip, y, 0, {}, ui::layout_text(ui, kit::regular, tip, 6, 14, b)};
        item.h = float(item.text.size()) * 20 * s + 8 * s;
        y += item.h;
        l.items.push_back(std::move(item));
    }
    l.total = y + 8 * s;
    // The End item only marks the total height; draw_item paints nothing for it.
    l.items.push_back({HelpItem::Kind::End, l.total, 0, {}, {}});
    return l;
}

// There is no thumb unless content overflows by more than 1 px, which also keeps total − height
// away from zero. Thumb height is the visible fraction of the track, at least 24 scaled. With
// height 400, total 800 and s=1, h is 198; offset 400 puts top at y+200.
std::optional<Rect> scroll_thumb(const Rect& content, float total, float offset, float s) {
    if (!(total > content.height + 1)) return std::nullopt;
    const float h = std::max(content.height * (content.height - 4 * s) / total, 24 * s);
    const float top = content.y + 2 * s + offset / (total - content.height) * (content.height - 4 * s - h);
    return Rect{content.x + content.width - 4 * s, top, 4 * s, h};
}

// Each call lays the page out again to find the limit, so the offset stays within
// 0..largest_offset.
void scroll_to(UiState& ui, const NowPlaying& np, float offset) {
    ui.help_scroll = std::clamp(offset, 0.0f, largest_offset(ui, np));
}

// The local Sheet adapter receives events from take_event and forwards them to the handlers above;
// this function never emits commands.
std::vector<Command> handle_input(UiState& ui, const UiEvent& event, int64_t now, const NowPlaying& np) {
    struct Sheet {
        UiState& ui;
        const NowPlaying& np;

        void key(const input::KeyPressed& e) { on_key(ui, e, np); }
        void move(float, float y) { on_move(ui, y, np); }
        void press(float x, float y) { on_press(ui, x, y); }
        // Ending a press or drag returns to Idle only while open, so it never reopens a closed
        // sheet.
        void release() { settle(); }
        void scroll(float dy) {
            // A broken amount would stick in the offset and blank the page.
            if (std::isfinite(dy)) scroll_by(ui, np, dy);
        }
        // A resize changes the content height and wrapping, so the current offset is clamped
        // again.
        void resized() { scroll_to(ui, np, ui.help_scroll); }
        void focus(bool) { settle(); }
        void settle() {
            if (is_open(ui)) ui.help_state = HelpState::Idle;
        }
    } sheet{ui, np};
    ui::sheet::take_event(ui, event, now, sheet);
    return {};
}

// ---- drawing --------------------------------------------------------------

namespace {

// Lines are 20 scaled px apart, matching the heights computed in layout. Row text starts after the
// key column plus its gap; tip text starts at the left edge.
void draw_item(UiState& ui, Canvas& c, const HelpItem& item, const HelpGeometry& g, float key_width, float top) {
    const float s = ui.scale;
    const float x = g.content.x;
    switch (item.kind) {
        case HelpItem::Kind::Heading:
            // The heading is upper-cased, with a 1 px rule 20 px below its top.
            ui.caches.fonts.draw_text(c, kit::bold, ui::upper_case(item.keys.front()), kit::at(ColorKey::violet_400),
                                      11 * s, x, kit::baseline(top + 8 * s, 11 * s), 1, 1.6f * s);
            c.fill_rect_paint({x, top + 20 * s, g.content.width - 10 * s, s}, kit::solid(ColorKey::border_subtle), 1);
            return;
        case HelpItem::Kind::Row:
        case HelpItem::Kind::Tip:
            for (size_t i = 0; i < item.keys.size(); ++i) {
                ui.caches.fonts.draw_text(c, kit::mono, item.keys[i], kit::at(ColorKey::cyan_400), 12 * s, x,
                                          kit::baseline(top + 14 * s + float(i) * 20 * s, 12 * s), 1, 0);
            }
            for (size_t i = 0; i < item.text.size(); ++i) {
                const float tx = item.kind == HelpItem::Kind::Row ? x + key_width + 12 * s : x;
                ui.caches.fonts.draw_text(c, kit::regular, item.text[i], kit::at(ColorKey::text_body), 14 * s, tx,
                                          kit::baseline(top + 14 * s + float(i) * 20 * s, 14 * s), 1, 0);
            }
            return;
        case HelpItem::Kind::End: return;
    }
}

// Covers what items drew over the header and footer strips.
void draw_masks(Canvas& c, const HelpGeometry& g, float s) {
    // Each strip is a rounded rect with one edge squared off by a plain rect 30 px in. The header
    // keeps only its top corners rounded and the footer only its bottom ones.
    const Rect& sh = g.sheet;
    const Paint ink = kit::solid(ColorKey::ink_800);
    const float header = g.content.y - sh.y;
    c.fill_rounded_rect({sh.x, sh.y, sh.width, header}, ink, 22 * s, 1);
    c.fill_rect_paint({sh.x, sh.y + 30 * s, sh.width, g.content.y - (sh.y + 30 * s)}, ink, 1);
    const float bottom = g.content.y + g.content.height;
    const float footer = sh.y + sh.height - bottom;
    c.fill_rounded_rect({sh.x, bottom, sh.width, footer}, ink, 22 * s, 1);
    c.fill_rect_paint({sh.x, bottom, sh.width, footer - 30 * s}, ink, 1);
}

}  // namespace

// Order matters here. Items are drawn first, then the masks hide their overflow into the header
// and footer. Rules, edge, title, close button, hint and thumb are drawn last so they sit on top.
void draw(UiState& ui, Canvas& c, const NowPlaying& np) {
    if (!is_open(ui)) return;
    const float s = ui.scale;
    const HelpGeometry g = geometry(ui);
    const HelpLayout l = layout(ui, np);
    const Rect& sh = g.sheet;
    const Rect& content = g.content;
    const float bottom = content.y + content.height;
    ui::sheet::back(c, float(ui.viewport_width), float(ui.viewport_height), sh, s);

    const float largest = std::max(l.total - content.height, 0.0f);
    // The offset is clamped again here because help_scroll can exceed a layout that shrank since
    // it was set.
    const float offset = std::min(std::max(ui.help_scroll, 0.0f), largest);
    for (const HelpItem& item : l.items) {
        const float top = content.y + item.y - offset;
        // Items wholly outside the content (with 4 px slack) are skipped; partly visible ones are
        // drawn and trimmed by the masks.
        if (top > bottom + 4 * s || top + item.h < content.y - 4 * s) continue;
        draw_item(ui, c, item, g, l.key_width, top);
    }
    draw_masks(c, g, s);
    const Paint rule = kit::solid(ColorKey::border_subtle);
    c.fill_rect_paint({sh.x + s, content.y - s, sh.width - 2 * s, s}, rule, 1);
    c.fill_rect_paint({sh.x + s, bottom, sh.width - 2 * s, s}, rule, 1);
    ui::sheet::edge(c, sh, s);

    ui.caches.fonts.draw_text(c, kit::bold, "Keyboard and mouse", kit::at(ColorKey::text_strong), 20 * s, sh.x + g.pad,
                              kit::baseline(sh.y + 36 * s, 20 * s), 1, -0.2f * s);
    ui::sheet::close_button(ui, c, g.close, ui::sheet::pointer_in(ui, g.close));
    // The hint is shortened by fit_text to the sheet width less padding.
    const std::string hint =
        ui.caches.fonts.fit_text(kit::mono, "Esc, H or ? closes this page", 12 * s, sh.width - 2 * g.pad);
    // The hint is centred vertically in the footer strip.
    const float footer_mid = (bottom + sh.y + sh.height) / 2;
    ui.caches.fonts.draw_text(c, kit::mono, hint, kit::at(ColorKey::text_dim), 12 * s, sh.x + g.pad,
                              kit::baseline(footer_mid, 12 * s), 1, 0);

    if (const auto thumb = scroll_thumb(content, l.total, offset, s))
        c.fill_rounded_rect(*thumb, kit::solid(ColorKey::white, 0.25f), 2 * s, 1);
}

}  // namespace slx::help
