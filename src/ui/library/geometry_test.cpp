/*
 * Checks lib_ui::geometry by computing whole frames and comparing their rectangles: exact numbers
 * at 1280 x 720 and 1920 x 1080, the widths at which the layout turns compact or narrow, the
 * effect of scale, the header buttons of each section, how the rail packs into short windows,
 * which bottom-bar controls survive at each width, and finite results for extreme windows. The Geo
 * fixture holds one UiState, one single-track Library and one FrameFacts. Its at helper writes the
 * viewport and section into that state and runs geometry. Anything a test sets in ui.lib or facts
 * therefore carries into every later call of the same test, and so does the overlay closing that
 * geometry itself performs.
 */
#include <gtest/gtest.h>

#include "library/scan/results.hpp"
#include "testing/library_tracks.hpp"
#include "ui/library/geometry.hpp"
#include "ui/library/rail_draw.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

// Compares all four fields within 0.01, enough for values such as 23.4545 written with four
// decimals; what tags each failure.
void expect_rect(const Rect& r, Rect want, const char* what = "") {
    EXPECT_NEAR(r.x, want.x, 0.01) << what;
    EXPECT_NEAR(r.y, want.y, 0.01) << what;
    EXPECT_NEAR(r.width, want.width, 0.01) << what;
    EXPECT_NEAR(r.height, want.height, 0.01) << what;
}

// Multiplies position and size alike, which is what a doubled window at a doubled scale should
// give for any rectangle whose size does not come from measured text.
Rect scaled(Rect r, float k) { return {r.x * k, r.y * k, r.width * k, r.height * k}; }

// Each test gets a fresh fixture: a library whose only track is id 1, album One by artist A, and
// facts with no queue entries, nothing loaded and no job.
struct Geo : ::testing::Test {
    UiState ui{false};
    Library lib = test::library_with({{.id = 1, .path = "a/1.mp3", .artist = "A", .album = "One"}});
    lib_ui::FrameFacts facts;

    // Width and height are window pixels and s is the scale, so a design width of 860 means 860 *
    // s pixels. The section is set first because it picks the header buttons and, for the
    // Visualizer, the shape of the whole frame.
    LibGeometry at(uint32_t w, uint32_t h, float s = 1, LibSection section = LibSection::Albums) {
        ui.set_viewport(w, h, s);
        ui.lib.section = section;
        return lib_ui::geometry(ui, facts, lib);
    }
    // Returns the first bar control of that kind, or null when the layout dropped it;
    // BottomBarThresholds uses this to test presence.
    const Rect* control(const LibGeometry& g, ControlKind kind) {
        for (const ControlRect& c : g.bar_controls)
            if (c.kind == kind) return &c.rect;
        return nullptr;
    }
};

// Below 600 design units the layout is compact with no rail, from 600 to 859 narrow with a 76
// rail, and from 860 wide with a 236 rail; each case sits on one side of a boundary, and both
// scales show the boundaries move with s.
TEST_F(Geo, LayoutThresholdsAtBothScales) {
    struct Case {
        float units;
        bool compact, narrow;
        float rail_w;
    };
    const Case cases[] = {
        {599, true, false, 0},
        {600, false, true, 76},
        {859, false, true, 76},
        {860, false, false, 236},
    };
    for (const float s : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            // At s = 2 the widths are 1198, 1200, 1718 and 1720 pixels with height 1800, so each
            // design width lands exactly on its multiple.
            const LibGeometry g = at(static_cast<uint32_t>(c.units * s), 900 * static_cast<uint32_t>(s), s);
            EXPECT_EQ(g.compact, c.compact) << c.units << " at " << s;
            EXPECT_EQ(g.narrow, c.narrow) << c.units << " at " << s;
            EXPECT_FLOAT_EQ(g.rail.width, c.rail_w * s) << c.units << " at " << s;
            EXPECT_FLOAT_EQ(g.pad, (c.compact ? 16 : 28) * s);
        }
    }
}

TEST_F(Geo, TheWholeFrameAt1280By720) {
    const LibGeometry g = at(1280, 720);
    // The rail stops at 624, the top of the 96 bar; header and content fill the 1044 to its right;
    // the scrollbar sits 14 from the right edge and 6 inside the content, 532 - 12 = 520 tall.
    expect_rect(g.rail, {0, 0, 236, 624}, "rail");
    expect_rect(g.header, {236, 0, 1044, 92}, "header");
    expect_rect(g.content, {236, 92, 1044, 532}, "content");
    expect_rect(g.bottom_bar, {0, 624, 1280, 96}, "bar");
    expect_rect(g.scrollbar, {1266, 98, 8, 520}, "scrollbar");
    // The two switch halves are 99 wide, 198 together, centred in the 236 rail: (236 - 198) / 2 =
    // 19.
    expect_rect(g.library_switch, {19, 77, 99, 32}, "library switch");
    expect_rect(g.player_switch, {118, 77, 99, 32}, "player switch");
    // The three rail buttons hang from the rail's bottom, at 624 - 126, 624 - 80 and 624 - 44.
    expect_rect(g.add_folder_button, {16, 498, 204, 40}, "add folder");
    expect_rect(g.settings_button, {16, 544, 204, 32}, "settings");
    expect_rect(g.about_button, {16, 580, 204, 28}, "about");
    // One folder row takes 66: (486 - 66 - 126 - 14) / 11 - 2 = 23.45 per rail row.
    ASSERT_EQ(g.rail_entries.size(), 11u);
    EXPECT_EQ(g.rail_entries[0].section, uint8_t(LibSection::Search));
    expect_rect(g.rail_entries[0].rect, {16, 126, 204, 23.4545f}, "search entry");
    EXPECT_EQ(g.rail_entries[10].section, uint8_t(LibSection::Visualizer));
    expect_rect(g.rail_entries[10].rect, {16, 126 + 10 * 25.4545f + 14, 204, 23.4545f}, "visualizer entry");
    ASSERT_EQ(g.folder_rows.size(), 1u);
    // The folder row's 458 is the rows' start at 126, eleven 25.4545 pitches, the 14 gap and 38
    // more: 126 + 280 + 14 + 38.
    expect_rect(g.folder_rows[0].rect, {16, 458, 204, 26}, "folder");
    EXPECT_EQ(g.hidden_folders, 0u);
    EXPECT_FALSE(g.menu_button);
    EXPECT_FALSE(g.back_button);
    // 264 is the 236 rail plus the 28 pad of a layout that is not compact.
    EXPECT_FLOAT_EQ(g.title_x, 264);
    // 313.2 is three tenths of the 1044 header width, and the field ends one pad from the window's
    // right edge; the clear button sits 34 in from the field's right end and 6 below its top.
    expect_rect(g.search_box, {1280 - 28 - 313.2f, 26, 313.2f, 40}, "search");
    expect_rect(g.search_clear, {1280 - 28 - 34, 32, 28, 28}, "clear");
    ASSERT_EQ(g.header_buttons.size(), 1u);
    EXPECT_EQ(g.header_buttons[0].label, "Shuffle all");
    EXPECT_TRUE(g.header_buttons[0].primary);
    EXPECT_FALSE(g.list_header_shown);
    EXPECT_TRUE(g.columns.empty());
    EXPECT_TRUE(g.viz_controls.empty());
    // The bottom bar: a 486.4 wide centre column at 396.8.
    expect_rect(g.cover, {20, 640, 64, 64}, "cover");
    // The card is the column's left edge less 36 wide, 396.8 - 36 = 360.8, so it ends 16 short of
    // the column.
    expect_rect(g.now_playing_card, {20, 636, 360.8f, 72}, "card");
    // The seek track is inset 54 on each side of the column, 396.8 + 54 and 486.4 - 108; its 24
    // tall hit area is centred on the 4 tall track.
    expect_rect(g.seek_track, {450.8f, 696, 378.4f, 4}, "seek track");
    expect_rect(g.seek_hit, {450.8f, 686, 378.4f, 24}, "seek hit");
    EXPECT_FLOAT_EQ(g.time_left_x, 396.8f);
    EXPECT_FLOAT_EQ(g.time_right_x, 396.8f + 486.4f - 46);
    // Eleven controls, because nothing is loaded and the favourite heart is left out.
    ASSERT_EQ(g.bar_controls.size(), 11u);
    EXPECT_EQ(g.bar_controls[0].kind, ControlKind::Shuffle);
    // The seven transport buttons are centred on 640: six of 36 and the 46 play button with six 10
    // gaps make 322, and 640 - 161 = 479.
    expect_rect(g.bar_controls[0].rect, {479, 640, 36, 36}, "shuffle");
    EXPECT_EQ(g.bar_controls[3].kind, ControlKind::PlayPause);
    expect_rect(g.bar_controls[3].rect, {617, 635, 46, 46}, "play");
    EXPECT_EQ(g.bar_controls[7].kind, ControlKind::Library);
    expect_rect(g.bar_controls[7].rect, {1224, 654, 36, 36}, "switch");
    EXPECT_EQ(g.bar_controls[9].kind, ControlKind::LibraryQueue);
    // The volume area is 1280 - 242; its 80 track sits 6 in and 12 down, centred inside it, and
    // mute ends at 1032, 6 left of it.
    expect_rect(*g.volume_hit, {1038, 658, 92, 28}, "volume");
    expect_rect(g.volume_track, {1044, 670, 80, 4}, "volume track");
    EXPECT_EQ(g.bar_controls[10].kind, ControlKind::Mute);
    expect_rect(g.bar_controls[10].rect, {996, 654, 36, 36}, "mute");
}

// The whole record of every section at 1280 x 720 and 1920 x 1080 (s = 1,
// an item loaded, two queue entries, and a library with a track, a video, a
// favourite and a play). The wide layout: a 236 rail, a 92 header, a 96 bar.
TEST_F(Geo, EverySectionAtTwoWindowSizes) {
    // Adds a video, a favourite and a play so that Videos, Favorites and History have content and
    // show their buttons.
    lib.upsert_video(0, {"/m/clip.mp4", "clip.mp4", 10, 1}, VideoInfo{"Clip", "h264", "", 5'000'000, 640, 360});
    lib.set_favorite(1, true);
    lib.record_play(1, 100, 40'000, true);
    facts.loaded = true;
    facts.queue_entries = 2;
    struct Size {
        uint32_t w, h;
        // The rail's rows and its one folder; the header's search field.
        float row_h, folder_y, search_w;
        // The bottom bar: the transport row's left edge, the centre column
        // and the now-playing card's width.
        float transport_x, cx, cw, card_w;
        Rect columns[4];  // title, artist, album, length
    };
    // At 1920 x 1080 the 720 test's sum gives rows of (984 - 138 - 66 - 126 - 14) / 11 - 2, about
    // 56.18, yet they stay 42, and the folder row lands at 126 + 11 * 44 + 14 + 38 = 662. The
    // search field is 330, not 0.3 * 1684 = 505.2. The centre column is 660, not 0.38 * 1920, and
    // sits at (1920 - 660) / 2 = 630, with transport at 960 - 161 = 799 and the card 630 - 36 =
    // 594 wide.
    const Size sizes[] = {
        {1280,
         720,
         280 / 11.0f - 2,
         458,
         313.2f,
         479,
         396.8f,
         486.4f,
         360.8f,
         {{352, 92, 359.04f, 34}, {723.04f, 92, 191.52f, 34}, {926.56f, 92, 223.44f, 34}, {1172, 92, 80, 34}}},
        {1920,
         1080,
         42,
         662,
         330,
         799,
         630,
         660,
         594,
         {{352, 92, 666.24f, 34}, {1030.24f, 92, 345.12f, 34}, {1387.36f, 92, 402.64f, 34}, {1812, 92, 80, 34}}},
    };
    // Indexed by the section's numeric value, 0 to 11, in the order of the comments; an empty list
    // means that section shows no header buttons with this library and two queue entries.
    const std::vector<std::string> labels[] = {
        {},                             // Now playing
        {"Shuffle all"},                // Albums
        {},                             // Artists
        {"Shuffle all"},                // Tracks
        {"Sort: Title", "List"},        // Videos
        {"Shuffle", "Play all"},        // Favorites
        {"Clear history"},              // History
        {"Import", "New playlist"},     // Playlists
        {"Save as playlist", "Clear"},  // Queue
        {},                             // Search
        {},                             // Visualizer
        {},                             // About
    };
    // The expected button widths come from the fonts cache of ui, font 1 at size 13, so no text
    // width is written into the test.
    const auto measured = [&](std::string_view text) { return ui.caches.fonts.measure_text(1, text, 13); };
    for (const Size& z : sizes) {
        // The wide bar is 96 tall, so bar_y is 624 at 720 and 984 at 1080.
        const float w = z.w, h = z.h, bar_y = h - 96;
        for (uint8_t section = 0; section <= 11; ++section) {
            SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " section " << int(section));
            const LibSection sec{section};
            const LibGeometry g = at(z.w, z.h, 1, sec);
            expect_rect(g.bottom_bar, {0, bar_y, w, 96}, "bar");
            // Only Tracks puts its 34 tall list header between the header and the content, pushing
            // content and scrollbar down by that much.
            const float list_h = sec == LibSection::Tracks ? 34 : 0;
            // The Visualizer shrinks rail and header to nothing and gives the content the whole
            // window, bottom bar included; the scrollbar keeps its 6 margins against the window.
            if (sec == LibSection::Visualizer) {
                expect_rect(g.rail, {0, 0, 0, 0}, "rail");
                expect_rect(g.header, {0, 0, w, 0}, "header");
                expect_rect(g.content, {0, 0, w, h}, "content");
                expect_rect(g.scrollbar, {w - 14, 6, 8, h - 12}, "scrollbar");
                EXPECT_TRUE(g.rail_entries.empty());
                EXPECT_TRUE(g.header_buttons.empty());
                ASSERT_EQ(g.viz_controls.size(), 6u);
                // The six controls span 414: a 44 button, a 118 step, then 52 steps of a 44 button
                // and an 8 gap, 370 + 44 = 414; centred, and 70 above the bar's top.
                const float x0 = (w - 414) / 2;
                const float xs[] = {x0, x0 + 162, x0 + 214, x0 + 266, x0 + 318, x0 + 370};
                for (size_t i = 0; i < 6; ++i) expect_rect(g.viz_controls[i].rect, {xs[i], bar_y - 70, 44, 40}, "viz");
            } else {
                expect_rect(g.rail, {0, 0, 236, bar_y}, "rail");
                expect_rect(g.header, {236, 0, w - 236, 92}, "header");
                expect_rect(g.content, {236, 92 + list_h, w - 236, bar_y - 92 - list_h}, "content");
                expect_rect(g.scrollbar, {w - 14, 98 + list_h, 8, bar_y - 92 - list_h - 12}, "scrollbar");
                EXPECT_TRUE(g.viz_controls.empty());
                // The rail: the switch, eleven section rows, the folder, the three buttons.
                expect_rect(g.library_switch, {19, 77, 99, 32}, "library switch");
                expect_rect(g.player_switch, {118, 77, 99, 32}, "player switch");
                ASSERT_EQ(g.rail_entries.size(), 11u);
                // The first ten entries step by row height plus 2; the eleventh, the Visualizer,
                // is pushed 14 further down.
                for (size_t i = 0; i < 10; ++i)
                    expect_rect(g.rail_entries[i].rect, {16, 126 + i * (z.row_h + 2), 204, z.row_h}, "entry");
                expect_rect(g.rail_entries[10].rect, {16, 126 + 10 * (z.row_h + 2) + 14, 204, z.row_h}, "visualizer");
                ASSERT_EQ(g.folder_rows.size(), 1u);
                expect_rect(g.folder_rows[0].rect, {16, z.folder_y, 204, 26}, "folder");
                expect_rect(g.add_folder_button, {16, bar_y - 126, 204, 40}, "add folder");
                expect_rect(g.settings_button, {16, bar_y - 80, 204, 32}, "settings");
                expect_rect(g.about_button, {16, bar_y - 44, 204, 28}, "about");
                // The header: the search field at the right, the section's buttons leftwards from it.
                EXPECT_FLOAT_EQ(g.title_x, 264);
                const float search_x = w - 28 - z.search_w;
                expect_rect(g.search_box, {search_x, 26, z.search_w, 40}, "search");
                expect_rect(g.search_clear, {search_x + z.search_w - 34, 32, 28, 28}, "clear");
                // Header buttons are laid right to left from 12 left of the search field, each its
                // measured label plus 58 wide, with 10 between them.
                float r = search_x - 12;
                ASSERT_EQ(g.header_buttons.size(), labels[section].size());
                for (size_t i = 0; i < labels[section].size(); ++i) {
                    EXPECT_EQ(g.header_buttons[i].label, labels[section][i]);
                    const float bw = measured(labels[section][i]) + 58;
                    expect_rect(g.header_buttons[i].rect, {r - bw, 26, bw, 40}, "header button");
                    r -= bw + 10;
                }
                EXPECT_EQ(g.list_header_shown, sec == LibSection::Tracks);
                if (sec == LibSection::Tracks) {
                    expect_rect(g.list_header, {236, 92, w - 236, 34}, "list header");
                    ASSERT_EQ(g.columns.size(), 4u);
                    for (uint8_t i = 0; i < 4; ++i) {
                        EXPECT_EQ(g.columns[i].code, i);
                        // Codes run 0 to 3 in column order; ListHeaderColumnsByWidth traces the
                        // positions at 1280.
                        expect_rect(g.columns[i].rect, z.columns[i], "column");
                    }
                    // The Tracks sort button is not one of header_buttons: it sits left of the
                    // last one, where r was left after the loop, its label plus 48 wide.
                    const float sw = measured("Sort: Title (A-Z)") + 48;
                    ASSERT_TRUE(g.sort_button);
                    expect_rect(*g.sort_button, {r - sw, 26, sw, 40}, "sort");
                } else {
                    EXPECT_FALSE(g.sort_button);
                    EXPECT_TRUE(g.columns.empty());
                }
            }
            // The bottom bar: seven transport buttons, then from the right
            // the switch, visualizer and queue icons, mute, and the heart.
            expect_rect(g.cover, {20, bar_y + 16, 64, 64}, "cover");
            expect_rect(g.now_playing_card, {20, bar_y + 12, z.card_w, 72}, "card");
            EXPECT_FLOAT_EQ(g.title_y, bar_y + 36);
            EXPECT_FLOAT_EQ(g.artist_y, bar_y + 58);
            EXPECT_FLOAT_EQ(g.idle_text_y, bar_y + 48);
            expect_rect(g.seek_track, {z.cx + 54, bar_y + 72, z.cw - 108, 4}, "seek track");
            expect_rect(g.seek_hit, {z.cx + 54, bar_y + 62, z.cw - 108, 24}, "seek hit");
            EXPECT_FLOAT_EQ(g.time_left_x, z.cx);
            EXPECT_FLOAT_EQ(g.time_right_x, z.cx + z.cw - 46);
            EXPECT_FLOAT_EQ(g.seek_line_y, bar_y + 74);
            ASSERT_TRUE(g.volume_hit);
            expect_rect(*g.volume_hit, {w - 242, bar_y + 34, 92, 28}, "volume");
            expect_rect(g.volume_track, {w - 236, bar_y + 46, 80, 4}, "volume track");
            // Transport buttons are 36 wide on a 46 pitch; the 46 play button sits 5 higher, and
            // the next button is 56 further on (46 + 10).
            const float t = z.transport_x;
            // From the right, the switch is 20 from the edge and the next two icons step 40 left;
            // mute ends 6 before the volume area at w - 242; the heart sits inside the card's
            // right end.
            const ControlRect want[] = {
                {ControlKind::Shuffle, {t, bar_y + 16, 36, 36}},
                {ControlKind::Previous, {t + 46, bar_y + 16, 36, 36}},
                {ControlKind::Back10, {t + 92, bar_y + 16, 36, 36}},
                {ControlKind::PlayPause, {t + 138, bar_y + 11, 46, 46}},
                {ControlKind::Forward10, {t + 194, bar_y + 16, 36, 36}},
                {ControlKind::Next, {t + 240, bar_y + 16, 36, 36}},
                {ControlKind::Repeat, {t + 286, bar_y + 16, 36, 36}},
                {ControlKind::Library, {w - 56, bar_y + 30, 36, 36}},
                {ControlKind::VisualizerButton, {w - 96, bar_y + 30, 36, 36}},
                {ControlKind::LibraryQueue, {w - 136, bar_y + 30, 36, 36}},
                {ControlKind::Mute, {w - 284, bar_y + 30, 36, 36}},
                {ControlKind::Favorite, {20 + z.card_w - 36, bar_y + 14, 36, 36}},
            };
            ASSERT_EQ(g.bar_controls.size(), std::size(want));
            for (size_t i = 0; i < std::size(want); ++i) {
                EXPECT_EQ(g.bar_controls[i].kind, want[i].kind) << i;
                expect_rect(g.bar_controls[i].rect, want[i].rect, "control");
            }
        }
    }
}

// Every rectangle doubles with the scale, in every section; only the
// measured labels may round apart.
TEST_F(Geo, DoubleScaleDoublesEveryRectangle) {
    // An item loaded and two queue entries give the fullest set of controls at both scales.
    facts.loaded = true;
    facts.queue_entries = 2;
    for (uint8_t section = 0; section <= 11; ++section) {
        for (const uint32_t w : {1280u, 1920u}) {
            const uint32_t h = w == 1280 ? 720 : 1080;
            const LibGeometry one = at(w, h, 1, LibSection(section));
            const LibGeometry two = at(w * 2, h * 2, 2, LibSection(section));
            // Header button rectangles are not compared, because their widths come from measured
            // text, which at double size may round apart; only their count is checked below.
            for (const auto& [a, b, name] : {std::tuple{one.rail, two.rail, "rail"},
                                             {one.header, two.header, "header"},
                                             {one.content, two.content, "content"},
                                             {one.bottom_bar, two.bottom_bar, "bar"},
                                             {one.scrollbar, two.scrollbar, "scrollbar"},
                                             {one.search_box, two.search_box, "search"},
                                             {one.add_folder_button, two.add_folder_button, "add"},
                                             {one.seek_hit, two.seek_hit, "seek"},
                                             {one.now_playing_card, two.now_playing_card, "card"},
                                             {one.list_header, two.list_header, "lh"}})
                expect_rect(b, scaled(a, 2), name);
            ASSERT_EQ(one.rail_entries.size(), two.rail_entries.size());
            for (size_t i = 0; i < one.rail_entries.size(); ++i)
                expect_rect(two.rail_entries[i].rect, scaled(one.rail_entries[i].rect, 2), "entry");
            ASSERT_EQ(one.bar_controls.size(), two.bar_controls.size());
            for (size_t i = 0; i < one.bar_controls.size(); ++i)
                expect_rect(two.bar_controls[i].rect, scaled(one.bar_controls[i].rect, 2), "control");
            ASSERT_EQ(one.columns.size(), two.columns.size());
            for (size_t i = 0; i < one.columns.size(); ++i)
                expect_rect(two.columns[i].rect, scaled(one.columns[i].rect, 2), "column");
            ASSERT_EQ(one.viz_controls.size(), two.viz_controls.size());
            ASSERT_EQ(one.header_buttons.size(), two.header_buttons.size()) << int(section);
        }
    }
}

TEST_F(Geo, SearchFieldCollapsesBelow620AndHeaderButtonsLoseLabelsBelow900) {
    // Narrow rail: the header is W - 76 wide.
    LibGeometry g = at(695, 800, 1, LibSection::Playlists);
    EXPECT_TRUE(g.search_collapsed);
    expect_rect(g.search_box, {695 - 28 - 40, 26, 40, 40});
    g = at(696, 800, 1, LibSection::Playlists);
    EXPECT_FALSE(g.search_collapsed);
    // At 696 the header is 620 wide; three tenths of that would be 186, yet the field is 190.
    EXPECT_FLOAT_EQ(g.search_box.width, 190);
    // A focused field takes the narrow header's width, and the buttons go.
    ui.lib.focus = LibFocus::SearchField;
    g = at(695, 800, 1, LibSection::Playlists);
    EXPECT_FALSE(g.search_collapsed);
    // 619 - 56 is the header width less the 28 pad on each side.
    EXPECT_FLOAT_EQ(g.search_box.width, 619 - 56);
    EXPECT_TRUE(g.header_buttons.empty());
    ui.lib.focus = LibFocus::List;

    // Header 899 wide: the search field is 0.3 * 899 = 269.7 at 1135 - 28 - 269.7 = 837.3, so the
    // buttons start at 825.3, Import is the 40 square at 785.3 and New playlist 50 further left at
    // 735.3.
    g = at(236 + 899, 800, 1, LibSection::Playlists);
    ASSERT_EQ(g.header_buttons.size(), 2u);
    expect_rect(g.header_buttons[0].rect, {785.3f, 26, 40, 40}, "import");
    expect_rect(g.header_buttons[1].rect, {735.3f, 26, 40, 40}, "new");
    EXPECT_EQ(g.header_buttons[0].label, "");
    EXPECT_EQ(g.header_buttons[1].action, 0);
    EXPECT_TRUE(g.header_buttons[1].primary);
    g = at(236 + 900, 800, 1, LibSection::Playlists);
    ASSERT_EQ(g.header_buttons.size(), 2u);
    EXPECT_EQ(g.header_buttons[0].label, "Import");
    EXPECT_EQ(g.header_buttons[1].label, "New playlist");
    const float import_w = ui.caches.fonts.measure_text(1, "Import", 13) + 58;
    EXPECT_FLOAT_EQ(g.header_buttons[0].rect.width, import_w);
    EXPECT_FLOAT_EQ(g.header_buttons[1].rect.x + g.header_buttons[1].rect.width + 10, g.header_buttons[0].rect.x);
}

// Each section's button count, first with a library holding a favourite and a play plus three
// queue entries, then with an empty library and no queue; only Playlists keeps both buttons when
// empty. geometry is called directly, so the viewport stays as the fixture's UiState holds it.
TEST_F(Geo, HeaderButtonsBySection) {
    struct Case {
        LibSection section;
        size_t with_content, without;
    };
    const Case cases[] = {
        {LibSection::Albums, 1, 0},  {LibSection::Tracks, 1, 0}, {LibSection::Favorites, 2, 0},
        {LibSection::History, 1, 0}, {LibSection::Queue, 2, 0},  {LibSection::Playlists, 2, 2},
        {LibSection::Artists, 0, 0}, {LibSection::Search, 0, 0}, {LibSection::NowPlaying, 0, 0},
        {LibSection::About, 0, 0},
    };
    Library full = test::library_with({{.id = 1, .path = "a.mp3"}});
    full.set_favorite(1, true);
    full.record_play(1, 100, 40'000, true);
    const Library empty;
    for (const Case& c : cases) {
        ui.lib.section = c.section;
        facts.queue_entries = 3;
        EXPECT_EQ(lib_ui::geometry(ui, facts, full).header_buttons.size(), c.with_content) << int(c.section);
        facts.queue_entries = 0;
        EXPECT_EQ(lib_ui::geometry(ui, facts, empty).header_buttons.size(), c.without) << int(c.section);
    }
    // An open item has none.
    ui.lib.section = LibSection::Playlists;
    ui.lib.open = {OpenItemKind::Playlist, 1};
    EXPECT_TRUE(lib_ui::geometry(ui, facts, full).header_buttons.empty());
}

TEST_F(Geo, CompactHeaderAndBackButton) {
    // 500 wide is compact, and the open album adds a back button after the menu button, pushing
    // the title to 100, 4 past the back button's right edge.
    ui.lib.open = {OpenItemKind::Album, 5};
    const LibGeometry g = at(500, 800);
    EXPECT_TRUE(g.compact);
    expect_rect(*g.menu_button, {8, 12, 44, 44});
    expect_rect(*g.back_button, {52, 10, 44, 44});
    EXPECT_FLOAT_EQ(g.title_x, 100);
    expect_rect(g.header, {0, 0, 500, 68});
    // The compact header is 68 tall, and the content ends 152 above the window's bottom: 800 - 68
    // - 152 = 580.
    expect_rect(g.content, {0, 68, 500, 800 - 220});
    EXPECT_TRUE(g.rail_entries.empty());
}

TEST_F(Geo, WideningClosesTheRailOverlay) {
    // With the overlay open, a compact window draws the rail over the full 800 height, 300 wide at
    // a 500 window and 258 wide at a 300 one.
    ui.lib.rail_overlay_open = true;
    LibGeometry g = at(500, 800);
    expect_rect(g.rail, {0, 0, 300, 800});
    EXPECT_EQ(g.rail_entries.size(), 11u);
    EXPECT_TRUE(ui.lib.rail_overlay_open);
    g = at(300, 800);
    EXPECT_FLOAT_EQ(g.rail.width, 258);
    // 700 is not compact, so geometry clears rail_overlay_open; back at 500 there is then no rail
    // at all.
    g = at(700, 800);
    EXPECT_FALSE(ui.lib.rail_overlay_open);
    g = at(500, 800);
    EXPECT_FLOAT_EQ(g.rail.width, 0);
    EXPECT_TRUE(g.rail_entries.empty());
}

TEST_F(Geo, ShortWindowsDropAddFolderThenShrinkRows) {
    struct Case {
        uint32_t h;
        bool add_folder;
        float row_h;
    };
    // At 1280 wide the rows shrink to 22 by 638. At 637 the add-folder button goes and they regrow
    // to 309 / 11 - 2, about 26.09, then shrink again to 22 at 592. At 591 they fall below it, 263
    // / 11 - 2, about 21.91, and by 500 they stop at 16.
    const Case cases[] = {
        {720, true, 23.4545f},  {638, true, 22},  {637, false, (637 - 176 - 12 - 140) / 11.0f - 2},
        {600, false, 22.7273f}, {592, false, 22}, {591, false, 263 / 11.0f - 2},
        {500, false, 16},       {300, false, 16},
    };
    for (const Case& c : cases) {
        const LibGeometry g = at(1280, c.h);
        EXPECT_EQ(g.add_folder_button.width > 0, c.add_folder) << c.h;
        EXPECT_NEAR(g.rail_entries[0].rect.height, c.row_h, 0.01) << c.h;
    }
}

TEST_F(Geo, FolderRowsAndTheMoreLine) {
    // Five more roots make six folders with the fixture's own.
    for (int i = 0; i < 5; ++i) lib.roots.push_back({"dir:/f" + std::to_string(i), "/f" + std::to_string(i), true});
    const size_t folders = lib.roots.size();  // 6 with the test's own
    // At 776 only three rows fit, on a 28 pitch from 442; the other three count in hidden_folders.
    LibGeometry g = at(1280, 776);
    ASSERT_EQ(g.folder_rows.size(), 3u);
    EXPECT_EQ(g.hidden_folders, folders - 3);
    expect_rect(g.folder_rows[0].rect, {16, 442, 204, 26});
    expect_rect(g.folder_rows[2].rect, {16, 498, 204, 26});
    // A scan's progress line takes 34 more: one row and the more line fit.
    facts.job_running = true;
    g = at(1280, 776);
    EXPECT_EQ(g.folder_rows.size(), 1u);
    facts.job_running = false;
    // The narrow rail lists none.
    g = at(800, 776);
    EXPECT_TRUE(g.folder_rows.empty());
    EXPECT_EQ(g.hidden_folders, 0u);
    // Tall windows list them all.
    g = at(1280, 1400);
    EXPECT_EQ(g.folder_rows.size(), folders);
    EXPECT_EQ(g.hidden_folders, 0u);
}

TEST_F(Geo, RailIconsKeepClearOfTheirNeighbours) {
    // An icon is centred in its row, so its bottom is y + (row + icon) / 2 and the next icon's top
    // is y + (row - icon) / 2; any overlap beyond 0.01 counts.
    const auto icons_overlap = [](const LibGeometry& g) {
        for (size_t i = 1; i < g.rail_entries.size(); ++i) {
            const Rect& above = g.rail_entries[i - 1].rect;
            const Rect& below = g.rail_entries[i].rect;
            const float above_end = above.y + (above.height + lib_ui::rail_icon_size(g, above)) / 2;
            const float below_top = below.y + (below.height - lib_ui::rail_icon_size(g, below)) / 2;
            if (above_end > below_top + 0.01f) return true;
        }
        return false;
    };
    // 800 x 500: the narrow rail's rows are lower than its icons.
    const LibGeometry low = at(800, 500);
    ASSERT_TRUE(low.narrow);
    ASSERT_GT(low.rail_entries.size(), 1u);
    EXPECT_LT(low.rail_entries[1].rect.y - low.rail_entries[0].rect.y, 20);
    EXPECT_FALSE(icons_overlap(low));
    // Sweeps heights 360 to 1000 in steps of 20 at a narrow (700) and a wide (1280) width, at both
    // scales.
    for (const float s : {1.0f, 2.0f})
        for (const uint32_t w : {700u, 1280u})
            for (uint32_t h = 360; h <= 1000; h += 20)
                EXPECT_FALSE(icons_overlap(at(static_cast<uint32_t>(w * s), static_cast<uint32_t>(h * s), s)))
                    << w << "x" << h << " at " << s;
}

TEST_F(Geo, TheFoldersHeadingKeepsClearOfAJobsProgress) {
    facts.job_running = true;
    int headings = 0;
    // folders_heading_line may return nothing, and such heights are skipped, but at least one must
    // have a heading; the centre lines must be more than 12 apart, though half of 10.5 plus half
    // of 11 is only 10.75.
    for (uint32_t h = 480; h <= 1000; h += 4) {
        const LibGeometry g = at(1280, h);
        const std::optional<float> heading = lib_ui::folders_heading_line(g, true);
        if (!heading) continue;
        ++headings;
        // 10.5 and 11 high texts on these centre lines.
        EXPECT_GT(lib_ui::job_text_line(g) - *heading, 12) << h;
    }
    EXPECT_GT(headings, 0);
}

TEST_F(Geo, VisualizerTakesTheWholeWindow) {
    // The controls sit 70 above the bar's top, 624 - 70 = 554, starting at (1280 - 414) / 2 = 433.
    const LibGeometry g = at(1280, 720, 1, LibSection::Visualizer);
    expect_rect(g.rail, {0, 0, 0, 0});
    expect_rect(g.header, {0, 0, 1280, 0});
    expect_rect(g.content, {0, 0, 1280, 720});
    EXPECT_TRUE(g.rail_entries.empty());
    ASSERT_EQ(g.viz_controls.size(), 6u);
    const float xs[] = {433, 595, 647, 699, 751, 803};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.viz_controls[i].code, i);
        expect_rect(g.viz_controls[i].rect, {xs[i], 554, 44, 40});
    }
}

TEST_F(Geo, SortButtonNeedsRoomAfterTheTitle) {
    LibGeometry g = at(1280, 720, 1, LibSection::Tracks);
    ASSERT_TRUE(g.sort_button);
    EXPECT_LT(g.sort_button->x + g.sort_button->width, g.header_buttons[0].rect.x);
    EXPECT_TRUE(g.list_header_shown);
    // The content starts below the 34 list header at 126 and is 624 - 126 = 498 tall.
    expect_rect(g.content, {236, 126, 1044, 498});
    // A 400 window is compact, and no sort button is placed.
    g = at(400, 720, 1, LibSection::Tracks);
    EXPECT_FALSE(g.sort_button);
}

TEST_F(Geo, ListHeaderColumnsByWidth) {
    struct Case {
        uint32_t w;
        std::vector<uint8_t> codes;
    };
    // inner = header width - 40 with the wide rail.
    const Case cases[] = {
        {236 + 1021, {0, 1, 2, 3}},
        {236 + 1020, {0, 1, 3}},
        {236 + 681, {0, 1, 3}},
        {236 + 680, {0, 3}},
    };
    for (const Case& c : cases) {
        const LibGeometry g = at(c.w, 800, 1, LibSection::Tracks);
        std::vector<uint8_t> codes;
        for (const CodeRect& col : g.columns) codes.push_back(col.code);
        EXPECT_EQ(codes, c.codes) << c.w;
    }
    const LibGeometry g = at(1280, 720, 1, LibSection::Tracks);
    // inner 1004, P 798: the title column 359.04 wide at 256 + 96.
    expect_rect(g.columns[0].rect, {352, 92, 359.04f, 34});
    // The inner area starts at 256 (236 + 20); the length column is 80 wide and ends 8 short of
    // the inner right edge at 1260.
    expect_rect(g.columns[3].rect, {256 + 1004 - 88, 92, 80, 34});
}

TEST_F(Geo, BottomBarThresholds) {
    struct Case {
        uint32_t w;
        bool loaded;
        bool volume, mute, favourite;
        size_t controls;
    };
    // Volume needs a width above 1000; the heart needs an item loaded and either a width of 860 or
    // more or a compact window; mute stays down to 760; at 759 six controls remain; a compact bar
    // has seven without the heart.
    const Case cases[] = {
        {1001, true, true, true, true, 12},  {1000, true, false, true, true, 12}, {1000, false, false, true, false, 11},
        {860, true, false, true, true, 12},  {859, true, false, true, false, 11}, {760, true, false, true, false, 11},
        {759, true, false, false, false, 6}, {599, true, false, false, true, 8},  {599, false, false, false, false, 7},
    };
    for (const Case& c : cases) {
        facts.loaded = c.loaded;
        const LibGeometry g = at(c.w, 720);
        EXPECT_EQ(g.volume_hit.has_value(), c.volume) << c.w;
        EXPECT_EQ(control(g, ControlKind::Mute) != nullptr, c.mute) << c.w;
        EXPECT_EQ(control(g, ControlKind::Favorite) != nullptr, c.favourite) << c.w;
        EXPECT_EQ(g.bar_controls.size(), c.controls) << c.w;
        if (c.favourite) {
            // First in the compact bar, last in the others.
            const size_t at_index = g.compact ? 0 : g.bar_controls.size() - 1;
            EXPECT_EQ(g.bar_controls[at_index].kind, ControlKind::Favorite) << c.w;
        }
    }
    facts.loaded = true;
    // The compact bar at 400 x 720 centres its 56 play button on 200 and insets the seek area 64
    // on each side: 272 + 128 = 400.
    const LibGeometry g = at(400, 720);
    expect_rect(g.bar_controls[0].rect, {340, 610, 44, 44}, "favourite");
    expect_rect(g.bar_controls[1].rect, {28, 668, 44, 44}, "queue");
    expect_rect(g.bar_controls[4].rect, {172, 662, 56, 56}, "play");
    expect_rect(g.seek_hit, {64, 570, 272, 32}, "seek");
}

TEST_F(Geo, EdgesBelongToTheNextRectangle) {
    // contains treats a rectangle as half-open: its left and top edges are inside, while its right
    // and bottom edges belong to whatever lies beyond.
    const LibGeometry g = at(1280, 720);
    const Rect& r = g.search_box;
    EXPECT_TRUE(contains(r, r.x, r.y));
    EXPECT_FALSE(contains(r, r.x + r.width, r.y + 1));
    EXPECT_FALSE(contains(r, r.x + 1, r.y + r.height));
}

// Tiny and huge windows at scales 0.5 and 4, and both extreme aspect ratios, in every section: no
// NaN or infinity, and content and scrollbar never get a negative height.
TEST_F(Geo, ExtremeWindowsGiveFiniteRectangles) {
    for (const auto& [w, h, s] : {std::tuple{1u, 1u, 0.5f},
                                  {1u, 1u, 4.0f},
                                  {16384u, 16384u, 0.5f},
                                  {16384u, 16384u, 4.0f},
                                  {16384u, 1u, 1.0f},
                                  {1u, 16384u, 1.0f}}) {
        for (uint8_t section = 0; section <= 11; ++section) {
            const LibGeometry g = at(w, h, s, LibSection(section));
            for (const Rect& r : {g.rail, g.header, g.content, g.bottom_bar, g.scrollbar, g.search_box})
                EXPECT_TRUE(std::isfinite(r.x + r.y + r.width + r.height));
            EXPECT_GE(g.content.height, 0);
            EXPECT_GE(g.scrollbar.height, 0);
        }
    }
}

}  // namespace
}  // namespace slx
