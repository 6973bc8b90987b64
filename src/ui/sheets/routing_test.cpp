// The modal layers in front of the player screen: a published dialog, the
// help page and the audio panel each take every event while they show.

#include <gtest/gtest.h>

#include "ui/player/draw_player.hpp"
#include "ui/player/input_test_impl.hpp"
#include "ui/sheets/audio_panel.hpp"
#include "ui/sheets/dialog.hpp"
#include "ui/sheets/help.hpp"
#include "ui/ui_state.hpp"

namespace slx {
namespace {

using Cmds = std::vector<Command>;
using KeyKind = Key::Kind;

// One toggle row and two buttons, the second with its flag set to true.
DialogModel card() {
    DialogModel m;
    m.title = "Update";
    m.rows = {{"Check by itself", "", false}};
    m.buttons = {{"Later"}, {"Update now", true}};
    return m;
}

// With a dialog shown above the open help page, keys, pointer and scroll reach only the dialog, so
// the only Commands are the dialog's ApplySetting and ToggleDialogRow. The help page keeps its
// offset of 48 and stays Idle; h does not close it.
TEST(Routing, ADialogTakesEveryEventAndTheHelpPageKeepsItsState) {
    UiState ui(false);
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    ui.toggle_help();
    ui.help_scroll = 48;
    np.dialog = card();
    test::Script run{ui, np, {}};
    run.at(1'000, test::key_press(Key(KeyKind::Space)));
    run.at(2'000, test::key_press(Key(KeyKind::ArrowRight)));
    run.at(3'000, test::key_press(Key(KeyKind::Enter)));
    run.at(4'000, test::press(5, 5));  // on the picture, outside the card
    run.at(5'000, test::release(5, 5));
    run.at(6'000, test::char_press(U'h'));
    run.at(7'000, test::scroll(-400));
    EXPECT_EQ(run.commands, (Cmds{cmd::ApplySetting{1}, cmd::ToggleDialogRow{0}}));
    EXPECT_TRUE(ui.dialog_input);
    EXPECT_EQ(ui.help_state, help::HelpState::Idle);
    EXPECT_FLOAT_EQ(ui.help_scroll, 48);
}

// The help page takes Space without playing, and a press and release outside the sheet, on the
// picture, closes it without a Command.
TEST(Routing, TheHelpPageTakesClicksOnThePicture) {
    UiState ui(false);
    const NowPlaying np = test::snapshot(PlaybackState::Paused);
    ui.toggle_help();
    test::Script run{ui, np, {}};
    run.at(1'000, test::key_press(Key(KeyKind::Space)));
    EXPECT_EQ(ui.help_state, help::HelpState::Idle);
    run.at(2'000, test::press(2, 2));
    run.at(3'000, test::release(2, 2));
    EXPECT_EQ(ui.help_state, help::HelpState::Closed);
    EXPECT_TRUE(run.commands.empty());
}

// While the audio panel is open, Space acts on the focused crossfade switch instead of playing,
// and k gives nothing.
TEST(Routing, TheOpenPanelKeepsSpaceFromPlaying) {
    UiState ui(false);
    const NowPlaying np = test::snapshot(PlaybackState::Paused);
    ui.open_audio_panel();
    test::Script run{ui, np, {}};
    run.at(1'000, test::key_press(Key(KeyKind::Space)));  // presses the crossfade switch
    run.at(2'000, test::char_press(U'k'));
    EXPECT_EQ(run.commands, Cmds{cmd::SetCrossfade{true}});
    EXPECT_EQ(ui.panel_mode, PanelMode::Open);
}

// Once the dialog model is gone, either the next event or the next draw_player call clears the
// dialog focus and hover; drawing also clears dialog_input.
TEST(Routing, AVanishedModelLeavesNoFocusOrHoverBehind) {
    for (bool by_event : {true, false}) {
        UiState ui(false);
        NowPlaying np = test::snapshot(PlaybackState::Paused);
        np.dialog = card();
        const auto l = dialog::layout(ui, *np.dialog);
        ui.handle_event(test::move(l.buttons[0].x + 1, l.buttons[0].y + 1), 1'000, np);
        EXPECT_TRUE(ui.dialog_focus.valid);
        EXPECT_EQ(ui.dialog_hover.kind, DialogPart::Button);
        np.dialog.reset();
        if (by_event) {
            ui.handle_event(test::move(3, 3), 2'000, np);
        } else {
            Canvas canvas;
            canvas.resize(1280, 720);
            ui::draw_player(ui, canvas, np);
            EXPECT_FALSE(ui.dialog_input);
        }
        EXPECT_FALSE(ui.dialog_focus.valid);
        EXPECT_EQ(ui.dialog_hover.kind, DialogPart::None);
    }
}

// One-pixel and 16384-pixel windows at scales 0.5 and 4, with help and the audio panel open, a
// crossfade of 0 and a target loudness of 127. Every event is followed by a draw on a canvas
// capped at 256. Any Command that is not one of the sheets' own fails, reporting its variant
// index.
TEST(Routing, SheetsAtExtremeWindowSizes) {
    for (const uint32_t side : {1u, 16384u}) {
        for (const float s : {0.5f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << side << " s=" << s);
            UiState ui(false);
            ui.set_viewport(side, side, s);
            NowPlaying np = test::snapshot(PlaybackState::Playing);
            np.crossfade_secs = 0;
            np.target_lufs = 127;
            ui.toggle_help();
            ui.open_audio_panel_from_settings();
            Canvas canvas;
            canvas.resize(std::min(side, 256u), std::min(side, 256u));
            test::Script run{ui, np, {}};
            const float mid = float(side) / 2;
            for (const UiEvent& e : {test::key_press(Key(KeyKind::End)), test::press(mid, mid), test::move(mid, 0),
                                     test::scroll(-40), test::release(mid, 0)}) {
                run.at(1'000, e);
                ui::draw_player(ui, canvas, np);
            }
            np.dialog = card();
            for (const UiEvent& e : {test::named_press("Tab"), test::press(mid, mid), test::move(1, 1)}) {
                run.at(2'000, e);
                ui::draw_player(ui, canvas, np);
            }
            for (const Command& c : run.commands) {
                const bool sheet_command = std::holds_alternative<cmd::ApplySetting>(c) ||
                                           std::holds_alternative<cmd::ToggleDialogRow>(c) ||
                                           std::holds_alternative<cmd::CloseDialog>(c);
                EXPECT_TRUE(sheet_command) << c.index();
            }
        }
    }
}

// A hovered panel item gets identity 1000 plus its index, a dialog's Back part 99, and a button
// 100 plus its index. tick returns true only on the one call that passes the mark, 1,450,000 here,
// and false before and after it. A new hover restarts the start time. While focus_visible is set
// the dialog focus wins over the hover: focus 0 gives 0 and focus 2 gives 101. Turning tooltips
// off hides the tip.
TEST(ItemTracker, RestartsWhenTheEntryChangesAndPaintsOnceAtTheMark) {
    UiState ui(false);
    NowPlaying np = test::snapshot(PlaybackState::Paused);
    ui.open_audio_panel();
    ui.panel_hover = 3;
    ui.tick(1'000'000, np);
    EXPECT_TRUE(ui.item_tip.on);
    EXPECT_EQ(ui.item_tip.identity, 1003);
    EXPECT_FALSE(ui.tick(1'200'000, np));
    EXPECT_TRUE(ui.tick(1'450'000, np));
    EXPECT_FALSE(ui.tick(1'500'000, np));
    ui.panel_hover = 4;
    ui.tick(1'600'000, np);
    EXPECT_EQ(ui.item_tip.identity, 1004);
    EXPECT_EQ(ui.item_tip.start, 1'600'000);
    ui.panel_hover = audio_panel::none;
    ui.tick(1'700'000, np);
    EXPECT_FALSE(ui.item_tip.on);

    np.dialog = card();
    ui.dialog_hover = {DialogPart::Back, 0};
    ui.tick(1'800'000, np);
    EXPECT_EQ(ui.item_tip.identity, 99);
    ui.dialog_hover = {DialogPart::Button, 1};
    ui.tick(1'900'000, np);
    EXPECT_EQ(ui.item_tip.identity, 101);
    ui.focus_visible = true;
    ui.dialog_focus = {true, 0};
    ui.tick(2'000'000, np);
    EXPECT_EQ(ui.item_tip.identity, 0);
    ui.dialog_focus = {true, 2};
    ui.tick(2'100'000, np);
    EXPECT_EQ(ui.item_tip.identity, 101);
    ui.tooltips_enabled = false;
    ui.tick(2'200'000, np);
    EXPECT_FALSE(ui.item_tip.on);
}

}  // namespace
}  // namespace slx
