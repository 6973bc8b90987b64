// The Settings list without an update service: its model, its buttons and
// rows, what they store, and the commands that need the service doing nothing.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/command_harness.hpp"

namespace slx {
namespace {

using test::CommandHarness;

// Collects the button labels in order, so one expectation can compare the whole button list.
std::vector<std::string> labels(const DialogModel& model) {
    std::vector<std::string> out;
    for (const DialogButton& b : model.buttons) out.push_back(b.label);
    return out;
}

// Checks the whole model that OpenSettings builds when there is no update service.
TEST(SettingsDialog, OpensWithTheListOfThisBuild) {
    CommandHarness h;
    EXPECT_EQ(h.press(cmd::OpenSettings{}), std::nullopt);
    ASSERT_TRUE(h.app.now_playing.dialog);
    const DialogModel& m = *h.app.now_playing.dialog;
    EXPECT_EQ(m.title, "Settings");
    EXPECT_EQ(m.paragraphs, (std::vector<std::string>{"Solvane 1.0.0-rc9.1"}));
    EXPECT_EQ(labels(m), (std::vector<std::string>{"Audio settings\u2026", "Theme\u2026", "Visualizer order: in turn",
                                                   "Visualizer cycle time: 1 min", "Close"}));
    // Close must be the last button, with both of its flags set, while the first button must not
    // be primary.
    EXPECT_EQ(m.buttons.back(), (DialogButton{"Close", true, true}));
    EXPECT_FALSE(m.buttons.front().primary);
    // There are exactly three rows. Tooltips starts checked and the other two start clear,
    // matching the defaults AppSettings stores.
    ASSERT_EQ(m.rows.size(), 3u);
    EXPECT_EQ(m.rows[0], (DialogRow{"Show tooltips",
                                    "A note on what a control does, with its key, when the pointer rests on it or "
                                    "the keyboard reaches it.",
                                    true}));
    EXPECT_EQ(m.rows[1], (DialogRow{"Change the visualizer's effect by itself",
                                    "Shift+V on the visualizer does the same. Reduced motion keeps it still.", false}));
    EXPECT_EQ(m.rows[2], (DialogRow{"Pause history",
                                    "Plays are not recorded while this is on. What is already in History stays until "
                                    "you clear it.",
                                    false}));
    // A fresh open has no focus. Focus is set only when coming back to the list from a dialog it
    // opened.
    EXPECT_TRUE(m.compact);
    EXPECT_EQ(m.focus, std::nullopt);
    EXPECT_EQ(m.back_label, std::nullopt);
    EXPECT_EQ(m.text_field, std::nullopt);
}

TEST(SettingsDialog, CycleTimeStepsThroughItsTimes) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // Starting from the 1 min default, each press steps to the next time: 2, 5 and 10 min, then
    // round to 15 s and 30 s. The sixth press lands back on 1 min.
    for (const char* expected : {"2 min", "5 min", "10 min", "15 s", "30 s", "1 min"}) {
        SCOPED_TRACE(expected);
        // Button 3 is the cycle-time button. Each press relabels it and rewrites the whole item,
        // so the stored text must equal a fresh serialization.
        h.press(cmd::ApplySetting{3});
        EXPECT_EQ(h.app.now_playing.dialog->buttons[3].label, std::string("Visualizer cycle time: ") + expected);
        EXPECT_EQ(h.stored("settings/app"), write_app_settings(h.app.app_settings));
    }
    // After the full lap, the value is back at the 60-second default.
    EXPECT_EQ(h.app.app_settings.viz_secs, 60);
    // A time that is not on the list, 45 s, steps to 120 rather than to the 60 that follows 30 on
    // the list.
    h.app.app_settings.viz_secs = 45;
    h.press(cmd::ApplySetting{3});
    EXPECT_EQ(h.app.app_settings.viz_secs, 120);
}

// Button 2 flips the order between in turn and random, and the new value is stored at once.
TEST(SettingsDialog, VisualizerOrderFlipsAndIsStored) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    h.press(cmd::ApplySetting{2});
    EXPECT_TRUE(h.app.app_settings.viz_random);
    EXPECT_EQ(h.app.now_playing.dialog->buttons[2].label, "Visualizer order: random");
    EXPECT_NE(h.stored("settings/app")->find("viz_random=1"), std::string::npos);
}

// Indexes 5 and 255 lie past the five buttons, and 3 and 255 past the three rows. CheckForUpdates
// and ToggleAppMenuEntry need the update service, which is absent here.
TEST(SettingsDialog, IndexesPastTheEndAndCommandsForAbsentServicesChangeNothing) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // A copy of the dialog as first opened, so the model after each command can be compared with
    // it.
    const DialogModel before = *h.app.now_playing.dialog;
    for (const Command& c :
         {Command{cmd::ApplySetting{5}}, Command{cmd::ApplySetting{255}}, Command{cmd::ToggleDialogRow{3}},
          Command{cmd::ToggleDialogRow{255}}, Command{cmd::CheckForUpdates{}}, Command{cmd::ToggleAppMenuEntry{}}}) {
        EXPECT_EQ(h.press(c), std::nullopt);
        EXPECT_EQ(*h.app.now_playing.dialog, before);
    }
    // Nothing was written at all: the item stays absent instead of being rewritten unchanged.
    EXPECT_EQ(h.stored("settings/app"), std::nullopt);
    EXPECT_EQ(h.app.app_settings, AppSettings{});
}

TEST(SettingsDialog, TheRowsFlipTheirSettings) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    h.press(cmd::ToggleDialogRow{0});
    EXPECT_FALSE(h.app.ui.tooltips_enabled);
    // Row 0 is backed by ui.tooltips_enabled and is stored as tooltips=0. The newline on each side
    // makes the match a whole line.
    EXPECT_NE(h.stored("settings/app")->find("\ntooltips=0\n"), std::string::npos);
    // The model is rebuilt after the toggle, so the row's checkbox follows the setting.
    EXPECT_FALSE(h.app.now_playing.dialog->rows[0].checked);
    h.press(cmd::ToggleDialogRow{1});
    EXPECT_TRUE(h.app.app_settings.viz_cycle);
    h.press(cmd::ToggleDialogRow{2});
    EXPECT_TRUE(h.app.app_settings.history_paused);
    // After three toggles, the item holds the whole current AppSettings rather than only the
    // changed field.
    EXPECT_EQ(h.stored("settings/app"), write_app_settings(h.app.app_settings));
}

TEST(SettingsDialog, AudioSettingsAndBack) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // Button 0 leaves the services dialog altogether and opens the panel in a mode that offers a
    // way back.
    h.press(cmd::ApplySetting{0});
    EXPECT_EQ(h.app.dialogs().dialog.open, std::nullopt);
    EXPECT_EQ(h.app.now_playing.dialog, std::nullopt);
    EXPECT_EQ(h.app.ui.panel_mode, PanelMode::OpenWithBack);
    // BackToSettings reopens the list with focus on button 0, the Audio settings button that was
    // used.
    h.press(cmd::BackToSettings{});
    ASSERT_TRUE(h.app.now_playing.dialog);
    EXPECT_EQ(h.app.now_playing.dialog->title, "Settings");
    EXPECT_EQ(h.app.now_playing.dialog->focus, 0u);
    // Opening it afresh forgets where the user came from.
    h.press(cmd::OpenSettings{});
    EXPECT_EQ(h.app.now_playing.dialog->focus, std::nullopt);
}

TEST(SettingsDialog, ThemeOpensTheThemeDialogAfresh) {
    CommandHarness h;
    // State left over from an earlier theme import is planted first. entry_text must survive,
    // while the import's messages and its too_many_sheets flag are cleared.
    h.app.dialogs().entry_text = "kept";
    h.app.dialogs().theme_import.messages = {"Back to Moonflax."};
    h.app.dialogs().theme_import.too_many_sheets = true;
    h.press(cmd::OpenSettings{});
    h.press(cmd::ApplySetting{1});
    ASSERT_TRUE(h.app.now_playing.dialog);
    EXPECT_EQ(h.app.now_playing.dialog->title, "Theme");
    EXPECT_EQ(h.app.dialogs().entry_text, "kept");
    EXPECT_TRUE(h.app.dialogs().theme_import.messages.empty());
    EXPECT_FALSE(h.app.dialogs().theme_import.too_many_sheets);
    // Back to the list, with the focus on the button that opened it.
    h.press(cmd::DialogBack{});
    EXPECT_EQ(h.app.now_playing.dialog->title, "Settings");
    // Index 1 is the Theme button.
    EXPECT_EQ(h.app.now_playing.dialog->focus, 1u);
}

TEST(SettingsDialog, CloseAndBack) {
    CommandHarness h;
    h.press(cmd::OpenSettings{});
    // DialogBack on the top-level list does nothing, and the dialog stays open.
    h.press(cmd::DialogBack{});
    EXPECT_EQ(h.app.dialogs().dialog.open, ServicesDialog::Settings) << "the Settings list has no way back";
    // Button 4, Close, closes the dialog just as CloseDialog does below.
    h.press(cmd::ApplySetting{4});
    EXPECT_EQ(h.app.now_playing.dialog, std::nullopt);
    h.press(cmd::OpenSettings{});
    h.press(cmd::CloseDialog{});
    EXPECT_EQ(h.app.dialogs().dialog.open, std::nullopt);
    EXPECT_EQ(h.app.now_playing.dialog, std::nullopt);
}

// Each dialog kind that needs the update service, once set directly, is dropped by the next
// refresh, which clears both the open kind and the shown model.
TEST(SettingsDialog, DialogsThatNeedTheUpdateServiceCloseThemselves) {
    for (const ServicesDialog d : {ServicesDialog::Updates, ServicesDialog::AppMenuOffer, ServicesDialog::DefaultPlayer,
                                   ServicesDialog::DefaultPlayerOffer}) {
        CommandHarness h;
        h.app.dialogs().dialog.open = d;
        h.refresh();
        EXPECT_EQ(h.app.dialogs().dialog.open, std::nullopt);
        EXPECT_EQ(h.app.now_playing.dialog, std::nullopt);
    }
}

}  // namespace
}  // namespace slx
