/*
 * Names sample player screens, each with a set_up function that writes its scene into a UiState
 * and a NowPlaying. A caller runs it and draws the result, with fake_picture filling the video
 * layer. Most screens call paused_with_bar first and then clear or change a few fields, so any
 * change there shows in all of those screens. picture_cue and styled_cue build the subtitle cues,
 * one as an RLE bitmap and one as styled text, and settings_dialog builds the dialog model.
 */
#pragma once

// Sample player screens for the drawing's review pictures and benchmarks:
// the UI state and now-playing record of each, and a stand-in picture.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "subs/pgs_test_impl.hpp"
#include "ui/gfx/canvas.hpp"
#include "ui/ui_state.hpp"

namespace slx::test {

// set_up only assigns the fields it names; every other field keeps whatever the caller passed in.
struct PlayerScreen {
    std::string name;
    std::function<void(UiState&, NowPlaying&)> set_up;
};

// A cue of one picture object: a width × height band of two colours in a
// composition of the given size, placed at (x, y).
inline Cue picture_cue(uint32_t comp_w, uint32_t comp_h, uint16_t width, uint16_t height, int32_t x, int32_t y) {
    // Every pixel starts as index 0. Only rows strictly between a quarter and three quarters of
    // the height get stripes 24 pixels wide, alternating index 2 and index 1 and starting with 2.
    // For a height of 120, rows 31 to 89 are striped.
    std::vector<std::vector<uint8_t>> rows(height, std::vector<uint8_t>(width, 0));
    for (uint16_t j = 0; j < height; ++j)
        for (uint16_t i = 0; i < width; ++i)
            rows[j][i] = (j > height / 4 && j < height * 3 / 4) ? (i / 24 % 2 ? 1 : 2) : 0;
    // Only indices 1 and 2 are assigned; index 0 keeps the palette's default entry.
    auto palette = std::make_shared<PgsPalette>();
    (*palette)[1] = {235, 128, 128, 255};
    (*palette)[2] = {16, 128, 128, 200};
    BitmapRegion region;
    // The rows are run-length encoded with pgs::rle, and the region shows the whole object at full
    // size at (x, y) on the comp_w × comp_h canvas.
    region.source.rle = std::make_shared<const std::vector<uint8_t>>(pgs::rle(rows));
    region.source.palette = palette;
    region.source.object_width = width;
    region.source.object_height = height;
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    auto bitmap = std::make_shared<SubtitleBitmap>();
    bitmap->regions = {region};
    bitmap->canvas_width = comp_w;
    bitmap->canvas_height = comp_h;
    Cue cue;
    cue.bitmap = std::move(bitmap);
    return cue;
}

inline Cue styled_cue(const std::string& text, uint8_t alignment, bool italic) {
    AssLayout a;
    // The layout uses a 1920 × 1080 play resolution. Its one line holds two runs: the given text,
    // italic when asked, and a fixed " and more".
    a.play_res_x = 1920;
    a.play_res_y = 1080;
    a.margin_v = 40;
    a.alignment = alignment;
    a.outline_colour = 0x000000FF;
    a.lines = {{StyledRun{text, 0xFFF2A0FF, 52, 0, uint8_t(italic), 0, 0},
                StyledRun{" and more", 0xFFFFFFFF, 52, 1, 0, 1, 0}}};
    Cue cue;
    cue.ass = std::move(a);
    return cue;
}

// A paused video with the bar, chapters, a loop range, a message and a tooltip.
inline void paused_with_bar(UiState& ui, NowPlaying& np) {
    np.state = PlaybackState::Paused;
    np.has_video = true;
    np.picture_size = {1920, 1080};
    np.title = "Northern Lights over the Fjord (4K nature documentary)";
    // Times are in microseconds, since the toast's 33:20 and 40:00 match loop_a and loop_b (2,000
    // and 2,400 seconds). So the duration is 1:02:05 and the position 20:34.
    np.duration = 3'725'000'000;
    np.position = 1'234'000'000;
    np.volume = 0.73f;
    np.speed = 1.25f;
    np.has_next = true;
    np.repeat = 2;
    np.chapters = {{"Opening", 0}, {"The coast", 600'000'000}, {"Aurora", 1'800'000'000}, {"Night", 3'000'000'000}};
    np.loop_a = 2'000'000'000;
    np.loop_b = 2'400'000'000;
    ui.controls_visibility = 1;
    ui.toast = "Loop from 33:20 to 40:00";
    // The toast runs one second past ui.now and the hover began one second before it, so when
    // drawn the toast is still current and the hover has already lasted a second.
    ui.toast_expiry = ui.now + 1'000'000;
    ui.hover = hit::SeekBar{};
    ui.hover_preview = 0.55f;
    ui.hover_time = ui.now - 1'000'000;
}

// The Settings card as the application builds it, with "Audio settings…" focused.
inline DialogModel settings_dialog() {
    DialogModel m;
    m.title = "Settings";
    m.paragraphs = {"Solvane 1.4.2"};
    m.rows = {
        {"Show tooltips",
         "A note on what a control does, with its key, when the pointer rests on it or the keyboard reaches it.", true},
        {"Change the visualizer's effect by itself",
         "Shift+V on the visualizer does the same. Reduced motion keeps it still.", false},
        {"Pause history",
         "Plays are not recorded while this is on. What is already in History stays until you clear it.", false}};
    for (const char* label : {"Audio settings\u2026", "Theme\u2026", "Visualizer order: in turn",
                              "Visualizer cycle time: 30 s", "Add to app menu", "Check for updates\u2026"})
        m.buttons.push_back({label});
    m.buttons.push_back({"Close", true});
    m.focus = 0;
    m.compact = true;
    return m;
}

inline std::vector<PlayerScreen> player_screens() {
    return {
        {"empty", [](UiState&, NowPlaying& np) { np.state = PlaybackState::Idle; }},
        {"empty_drop",
         [](UiState& ui, NowPlaying& np) {
             np.state = PlaybackState::Idle;
             ui.file_hover = true;
             ui.pointer_known = true;
         }},
        {"loading",
         [](UiState& ui, NowPlaying& np) {
             np.state = PlaybackState::Opening;
             ui.controls_visibility = 0;
         }},
        {"paused_bar", paused_with_bar},
        {"plain_subtitles",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             np.cue_text = "I never thought the sky could move like that.\nLook, over there!";
         }},
        {"styled_subtitles",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             // Both subtitle screens hide the bar and drop the toast, so only the cues show over
             // the picture.
             ui.controls_visibility = 0;
             ui.toast.reset();
             np.cues = {styled_cue("A styled line", 2, true), styled_cue("Top line", 8, false)};
         }},
        {"picture_subtitles",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             ui.controls_visibility = 0;
             ui.toast.reset();
             // A 1200 × 120 band at (360, 900) in a 1920 × 1080 composition ends 60 pixels above
             // the bottom and leaves 360 pixels on each side.
             np.cues = {picture_cue(1920, 1080, 1200, 120, 360, 900)};
         }},
        {"player_menu",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             ui.toast.reset();
             ui.pointer_known = true;
             ui.pointer_x = 400;
             ui.pointer_y = 200;
             // The menu opens with the pointer at the position set just above. The "Audio effects"
             // row is then found by label in the first menu and selected; if it is absent, the
             // menu stays as it opened.
             ui.open_player_menu(np);
             const auto& rows = ui.menus.front().rows;
             const auto effects =
                 std::find_if(rows.begin(), rows.end(), [](const MenuRow& r) { return r.label == "Audio effects"; });
             if (effects != rows.end()) ui.select_menu_row(0, size_t(effects - rows.begin()));
         }},
        {"failed", [](UiState&, NowPlaying& np) { np.state = PlaybackState::Failed; }},
        {"audio",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             // Reuses the bar's scene but plays with no video, with the pointer over Mute and
             // keyboard focus on Speed.
             np.state = PlaybackState::Playing;
             np.has_video = false;
             ui.toast.reset();
             ui.hover = hit::Control{ControlKind::Mute};
             ui.focus = ControlKind::Speed;
         }},
        {"help",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             ui.toast.reset();
             // Help starts closed in this scene, so the toggle opens it.
             ui.toggle_help();
             np.offer_state.quit_offered = 1;
             np.offer_state.tag_editing_offered = 1;
         }},
        {"audio_panel",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             ui.toast.reset();
             ui.open_audio_panel_from_settings();
             np.crossfade = true;
             np.crossfade_secs = 6;
             np.auto_level = true;
             np.target_lufs = -16;
             np.level_mode = 1;
             np.level_gain_db = 2.5f;
             ui.focus_visible = true;
             ui.panel_focus = 3;
             // The tip's time, a second before ui.now, matches the hover time paused_with_bar
             // sets.
             ui.item_tip = {true, 1003, ui.now - 1'000'000, true};
         }},
        {"settings_dialog",
         [](UiState& ui, NowPlaying& np) {
             paused_with_bar(ui, np);
             ui.toast.reset();
             np.dialog = settings_dialog();
             ui.focus_visible = true;
             ui.item_tip = {true, 100, ui.now - 1'000'000, true};
         }},
    };
}

// A stand-in for the video picture in the background layer.
inline void fake_picture(Canvas& c) {
    // Covers the whole canvas with one vertical gradient between the two colours.
    c.fill_rect_paint({0, 0, float(c.width()), float(c.height())},
                      Paint::vertical({40, 70, 110, 255}, {150, 110, 70, 255}), 1);
}

}  // namespace slx::test
