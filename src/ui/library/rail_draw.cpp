/*
 * Paints the library's left rail into rectangles that a LibGeometry has already laid out. It
 * paints the background and edge line, the brand and the Library/Player switch, then the section
 * entries. On wide rails it adds the folder list and any running job's progress, and the foot
 * buttons come last. Highlights come from the library's section, face, hover, press and focus
 * state. The code decides only colours, icons and text for each given rectangle. The heading,
 * progress-text and icon-size helpers derive their positions from the same geometry.
 */
#include "ui/library/rail_draw.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "library/library.hpp"
#include "ui/icon/icon.hpp"
#include "ui/library/labels.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/player/draw_player.hpp"
#include "ui/player/logo.hpp"

namespace slx::lib_ui {

namespace {

// One rail row: the section it stands for, its label and icon, and the key hint printed at its
// right on wide rails.
struct RailEntry {
    LibSection section;
    std::string_view label;
    Icon icon;
    std::string_view key;
};

// The entries are matched to g.rail_entries by index, so the i-th entry is painted into the
// geometry's i-th rectangle.
constexpr std::array<RailEntry, 11> rail_entries = {{
    {LibSection::Search, "Search", Icon::Search, "/"},
    {LibSection::NowPlaying, "Now playing", Icon::SoundBars, "6"},
    {LibSection::Albums, "Albums", Icon::Disc, "1"},
    {LibSection::Artists, "Artists", Icon::Microphone, "2"},
    {LibSection::Tracks, "Tracks", Icon::Music, "3"},
    {LibSection::Videos, "Videos", Icon::Film, "8"},
    {LibSection::Favorites, "Favorites", Icon::Heart, "9"},
    {LibSection::History, "History", Icon::History, "0"},
    {LibSection::Playlists, "Playlists", Icon::Playlist, "4"},
    {LibSection::Queue, "Queue", Icon::List, "5"},
    {LibSection::Visualizer, "Visualizer", Icon::Sparkles, "V"},
}};

// When match_sub is false only the hover kind is compared; when it is true the hovered sub must
// match as well.
bool hovers(const UiState& ui, HitKind kind, uint8_t sub = 0, bool match_sub = false) {
    const LibHit& h = ui.lib.hover;
    return h.kind == kind && (!match_sub || h.sub == sub);
}

void draw_brand(UiState& ui, Canvas& c) {
    const float s = ui.scale;
    const Rect logo_rect{14 * s, 20 * s, 38 * s, 38 * s};
    // The 192-pixel logo is drawn only when logo_side returns 192 for the scaled size; any other
    // result uses the 64-pixel logo.
    if (ui::logo_side(38 * s) == 192) {
        c.draw_square_image(logo_rect, logo::large, 192, 1);
    } else {
        c.draw_square_image(logo_rect, logo::small, 64, 1);
    }
    text_at(ui, c, kit::bold, "SOLVANE", kit::at(ColorKey::violet_400), 10.5f * s, 60 * s, 32 * s, -1, 1, 1.6f * s);
    text_at(ui, c, kit::medium, "Media", kit::at(ColorKey::text_muted), 13 * s, 60 * s, 47 * s);
}

void draw_switch(UiState& ui, Canvas& c, const LibGeometry& g) {
    const float s = ui.scale;
    const Rect& a = g.library_switch;
    const Rect& b = g.player_switch;
    Rect frame;
    float frame_radius = 14 * s;
    // When narrow, the two halves are stacked: the frame spans from a's top to b's bottom at a's
    // width. When wide, they sit side by side inside a frame padded 3 units on each side. At scale
    // 1, with a at x 10, y 100, height 30 and b ending at x 200, the frame is x 7, y 97, width
    // 196, height 36, radius 18.
    if (g.narrow) {
        frame = {a.x, a.y, a.width, b.y + b.height - a.y};
    } else {
        frame = {a.x - 3 * s, a.y - 3 * s, b.x + b.width + 3 * s - (a.x - 3 * s), a.height + 6 * s};
        frame_radius = frame.height / 2;
    }
    c.fill_rounded_rect(frame, kit::solid(ColorKey::ink_900), frame_radius, 1);
    c.stroke_rounded_rect(frame, kit::at(ColorKey::white, 0.1f), frame_radius, s, 1);
    for (const bool library : {true, false}) {
        const Rect& r = library ? a : b;
        // The library half is active when the face is Library, and the player half is active
        // otherwise.
        const bool active = (ui.lib.face == LibFace::Library) == library;
        const float radius = g.narrow ? 12 * s : r.height / 2;
        uint32_t content = kit::at(ColorKey::text_muted);
        if (active) {
            c.fill_rounded_rect(r, kit::brand_gradient(), radius, 1);
            content = kit::at(ColorKey::white);
        } else if (hovers(ui, HitKind::ModeSwitch, library ? 1 : 0, true)) {
            c.fill_rounded_rect(r, kit::solid(ColorKey::white, 0.08f), radius, 1);
            content = kit::at(ColorKey::text_body);
        }
        const Icon icon = library ? Icon::Music : Icon::Film;
        const float cy = r.y + r.height / 2;
        if (g.narrow) {
            icon::render(ui.caches.icons, c, icon, r.x + r.width / 2, cy, 18 * s, content, false, 1);
            continue;
        }
        const std::string_view label = library ? "Library" : "Player";
        // The icon slot of 26 units plus the measured label form one group, centred in the half.
        // The icon's centre is at 9 units into the group and the label starts at 26.
        const float group = 26 * s + ui.caches.fonts.measure_text(kit::medium, label, 13 * s);
        const float left = r.x + (r.width - group) / 2;
        icon::render(ui.caches.icons, c, icon, left + 9 * s, cy, 16 * s, content, false, 1);
        text_at(ui, c, kit::medium, label, content, 13 * s, left + 26 * s, cy);
    }
}

void draw_entries(UiState& ui, Canvas& c, const LibGeometry& g) {
    const float s = ui.scale;
    // Taking the smaller count keeps the loop within both the entry table and the geometry's rows.
    const size_t n = std::min(g.rail_entries.size(), rail_entries.size());
    for (size_t i = 0; i < n; ++i) {
        const RailEntry& e = rail_entries[i];
        const Rect& r = g.rail_entries[i].rect;
        const float cy = r.y + r.height / 2;
        uint32_t icon_color = kit::at(ColorKey::text_muted);
        uint32_t label_color = icon_color;
        uint8_t face = kit::regular;
        // The current section gets the fill, the accent, a cyan icon and a medium face; a hovered
        // other entry gets only a lighter fill and text.
        if (ui.lib.section == e.section) {
            c.fill_rounded_rect(r, kit::solid(ColorKey::ink_700), 12 * s, 1);
            playing_accent(ui, c, r.x + s, cy);
            icon_color = kit::at(ColorKey::cyan_500);
            label_color = kit::at(ColorKey::white);
            face = kit::medium;
        } else if (hovers(ui, HitKind::RailEntry, uint8_t(e.section), true)) {
            c.fill_rounded_rect(r, kit::solid(ColorKey::ink_800), 12 * s, 1);
            icon_color = label_color = kit::at(ColorKey::text_body);
        }
        if (g.narrow) {
            icon::render(ui.caches.icons, c, e.icon, r.x + r.width / 2, cy, rail_icon_size(g, r), icon_color, false, 1);
        } else {
            icon::render(ui.caches.icons, c, e.icon, r.x + 26 * s, cy, rail_icon_size(g, r), icon_color, false, 1);
            text_at(ui, c, face, e.label, label_color, 14.5f * s, r.x + 50 * s, cy);
            text_right(ui, c, kit::mono, e.key, kit::at(ColorKey::text_disabled), 11 * s, r.x + r.width - 14 * s, cy);
        }
        // The focus ring needs rail focus, this row under the cursor and visible focus; it is
        // drawn one unit outside the row.
        if (ui.lib.focus == LibFocus::Rail && ui.lib.rail_cursor == i && ui.focus_visible)
            c.stroke_rounded_rect({r.x - s, r.y - s, r.width + 2 * s, r.height + 2 * s}, kit::at(ColorKey::focus_ring),
                                  13 * s, 2 * s, 1);
    }
}

void draw_folders(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib, bool job_shown) {
    const float s = ui.scale;
    if (const std::optional<float> heading = folders_heading_line(g, job_shown))
        text_at(ui, c, kit::bold, "FOLDERS", kit::at(ColorKey::violet_400), 10.5f * s, 16 * s, *heading, -1, 1,
                1.6f * s);
    for (const FolderRect& f : g.folder_rows) {
        // A folder index beyond lib.roots is skipped rather than read.
        if (f.folder >= lib.roots.size()) continue;
        const LibraryRoot& root = lib.roots[f.folder];
        const Rect& r = f.rect;
        const float cy = r.y + r.height / 2;
        if (ui.lib.hover.kind == HitKind::FolderRow && ui.lib.hover.index == f.folder)
            c.fill_rounded_rect(r, kit::solid(ColorKey::ink_800), 8 * s, 1);
        icon::render(ui.caches.icons, c, Icon::Folder, r.x + 14 * s, cy, 15 * s,
                     kit::at(root.connected ? ColorKey::cyan_500 : ColorKey::text_disabled), false, 1);
        text_at(ui, c, kit::regular, file_name(root.path),
                kit::at(root.connected ? ColorKey::text_muted : ColorKey::text_disabled), 13 * s, r.x + 34 * s, cy,
                r.width - 50 * s);
    }
    // "+N more" goes 10 units below the last shown row, and only when at least one row is shown.
    if (g.hidden_folders > 0 && !g.folder_rows.empty()) {
        const Rect& last = g.folder_rows.back().rect;
        text_at(ui, c, kit::regular, "+" + std::to_string(g.hidden_folders) + " more", kit::at(ColorKey::text_disabled),
                12 * s, 30 * s, last.y + last.height + 10 * s);
    }
}

void draw_job(UiState& ui, Canvas& c, const LibGeometry& g, const LibJobProgress& job) {
    const float s = ui.scale;
    // Any kind other than Posters or Measuring reads "Scanning".
    const std::string_view label = job.kind == LibJobProgress::Kind::Posters     ? "Posters"
                                   : job.kind == LibJobProgress::Kind::Measuring ? "Measuring"
                                                                                 : "Scanning";
    // The shown total is at least done, so done 12 with total 10 prints "12 / 12".
    const uint64_t total = std::max(job.done, job.total);
    const std::string text = std::string(label) + " " + std::to_string(job.done) + " / " + std::to_string(total);
    const float top = g.add_folder_button.height > 0 ? g.add_folder_button.y : g.settings_button.y;
    text_at(ui, c, kit::mono, text, kit::at(ColorKey::cyan_400), 11 * s, 16 * s, job_text_line(g));
    const Rect bar{16 * s, top - 20 * s, g.rail.width - 32 * s, 4 * s};
    c.fill_rounded_rect(bar, kit::solid(ColorKey::white, 0.14f), 2 * s, 1);
    // With a zero total or nothing done, only the empty track is drawn, so the division below
    // never divides by zero.
    if (job.total == 0 || job.done == 0) return;
    // The share is capped at 1, and the fill is at least 4 units wide. On a 200-unit bar, done 1
    // of 1000 gives 0.2 units and is raised to 4.
    const double share = std::min(double(job.done) / double(job.total), 1.0);
    c.fill_rounded_rect({bar.x, bar.y, std::max(float(share) * bar.width, 4 * s), bar.height}, progress_paint(), 2 * s,
                        1);
}

void draw_foot_buttons(UiState& ui, Canvas& c, const LibGeometry& g) {
    const bool narrow = g.narrow;
    // Narrow rails drop the labels and show icons only; a button looks pressed only while it is
    // also hovered.
    const auto button = [&](const Rect& r, std::string_view label, Icon icon, bool primary, HitKind kind) {
        const LabelButton b{narrow ? std::string() : std::string(label), r, primary, uint8_t(icon), 0};
        const bool hovered = ui.lib.hover.kind == kind;
        draw_pill_button(ui, c, b, hovered, hovered && ui.lib.press.kind == kind);
    };
    if (g.add_folder_button.height > 0)
        button(g.add_folder_button, "Add folder", Icon::FolderPlus, false, HitKind::AddFolder);
    button(g.settings_button, "Settings", Icon::Sliders, false, HitKind::Settings);
    // About is drawn as the primary button while the About section is shown.
    button(g.about_button, "About SV", Icon::Info, ui.lib.section == LibSection::About, HitKind::About);
}

}  // namespace

std::optional<float> folders_heading_line(const LibGeometry& g, bool job_shown) {
    const float s = g.scale;
    // Without folder rows the heading sits over the add-folder button, and
    // over the job's progress while one runs.
    const float anchor = !g.folder_rows.empty() ? g.folder_rows.front().rect.y
                         : job_shown            ? job_text_line(g) - 12 * s
                                                : g.add_folder_button.y;
    // The heading line is 22 units above the chosen anchor.
    const float heading = anchor - 22 * s;
    const float entries_end =
        g.rail_entries.empty() ? 0 : g.rail_entries.back().rect.y + g.rail_entries.back().rect.height;
    // The heading is returned only if its line lies below the bottom of the last rail entry, so it
    // never lands on the entries. With no entries, any line above 0 qualifies.
    if (heading > entries_end) return heading;
    return std::nullopt;
}

float job_text_line(const LibGeometry& g) {
    // The text line is 32 units above the add-folder button, or above the settings button when
    // add-folder has no height.
    const float top = g.add_folder_button.height > 0 ? g.add_folder_button.y : g.settings_button.y;
    return top - 32 * g.scale;
}

float rail_icon_size(const LibGeometry& g, const Rect& row) {
    // The icon is 20 units on narrow rails and 19 on wide ones, capped at the row's height. At
    // scale 2 with a 30-unit row this gives min(38, 30) = 30.
    return std::min((g.narrow ? 20 : 19) * g.scale, row.height);
}

void draw_rail(UiState& ui, Canvas& c, const LibGeometry& g, const Library& lib,
               const std::optional<LibJobProgress>& job) {
    const float s = ui.scale;
    const Rect& rail = g.rail;
    c.fill_rounded_rect(rail, kit::solid(ColorKey::ink_850), 0, 0.97f);
    // A one-unit white line at 0.07 opacity marks the rail's right edge.
    c.fill_rounded_rect({rail.x + rail.width - s, rail.y, s, rail.height}, kit::solid(ColorKey::white), 0, 0.07f);
    if (!g.narrow) draw_brand(ui, c);
    draw_switch(ui, c, g);
    draw_entries(ui, c, g);
    // Folders and job progress are left out of narrow rails.
    if (!g.narrow) {
        draw_folders(ui, c, g, lib, job.has_value());
        if (job) draw_job(ui, c, g, *job);
    }
    draw_foot_buttons(ui, c, g);
}

}  // namespace slx::lib_ui
