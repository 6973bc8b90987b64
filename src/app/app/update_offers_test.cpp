// The update service as the App uses it, through a scripted service: the
// automatic check, the offers of a run, the dialogs' content for each status,
// and the actions behind their buttons.

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "host/clock.hpp"
#include "testing/command_harness.hpp"
#include "testing/fake_update_service.hpp"
#include "testing/scoped_env.hpp"

namespace slx {
namespace {

using Call = test::FakeUpdateService::Call;

// Labels in dialog order. A label's index is the ApplySetting index that press_button sends.
std::vector<std::string> labels(const DialogModel& model) {
    std::vector<std::string> out;
    for (const DialogButton& b : model.buttons) out.push_back(b.label);
    return out;
}

// Row labels in dialog order.
std::vector<std::string> row_labels(const DialogModel& model) {
    std::vector<std::string> out;
    for (const DialogRow& r : model.rows) out.push_back(r.label);
    return out;
}

// An Offer naming only a version, with the other two fields left empty, so no advice text is
// shown.
ServiceStatus offer(std::string version) { return {ServiceStatus::Offer{std::move(version), {}, {}}}; }

// SLX_NO_OFFERS as the App reads it when made: set before the harness's App.
struct NoOffersVariable {
    // As the first base this is built before CommandHarness, so the variable is in place before
    // the App is made.
    explicit NoOffersVariable(const char* value) : variable("SLX_NO_OFFERS", value) {}
    const test::ScopedEnv variable;
};

// An App with a scripted service, made with SLX_NO_OFFERS at `no_offers`
// (nullptr unsets it); no offer is pending unless a test sets one.
struct ServiceHarness : NoOffersVariable, test::CommandHarness {
    // The default "1" holds back the default-player question, so the other tests see only the
    // dialogs they set up.
    explicit ServiceHarness(const char* no_offers = "1") : NoOffersVariable(no_offers) {
        auto owned = std::make_unique<test::FakeUpdateService>();
        // The host owns the fake. The raw pointer lets tests script it and read its calls.
        service = owned.get();
        host.update_service = std::move(owned);
    }
    // One frame of the App.
    void tick() { frame(); }
    // Dereferences the dialog, so callers must already know that one is shown.
    const DialogModel& dialog() const { return *app.now_playing.dialog; }
    std::optional<ServicesDialog> open() const { return app.dialogs().dialog.open; }
    // Presses the button with `label`.
    std::optional<std::string> press_button(const std::string& label) {
        const auto names = labels(dialog());
        const auto found = std::ranges::find(names, label);
        EXPECT_NE(found, names.end()) << label;
        // Returns the result of press, which tests compare with the toast text or with nullopt.
        return press(cmd::ApplySetting{static_cast<uint8_t>(found - names.begin())});
    }
    // Whether the fake has recorded this call since its calls were last cleared.
    bool called(Call call) const { return std::ranges::find(service->calls, call) != service->calls.end(); }

    test::FakeUpdateService* service = nullptr;
};

// Checks the daily rule: an hour ago is not due, a day ago is due, a future time is due, and
// auto_check off never checks. After that, no second automatic check happens in the same run.
TEST(UpdateOffers, AutomaticCheckAtMostOnceADay) {
    const int64_t now = clock::unix_seconds();
    const struct {
        const char* name;
        bool auto_check;
        int64_t last_check;
        bool starts;
    } cases[] = {
        {"never checked", true, 0, true},       {"an hour ago", true, now - 3600, false},
        {"a day ago", true, now - 86400, true}, {"in the future", true, now + 3600, true},
        {"turned off", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h;
        // The settings are set after the load so the load does not replace them.
        h.tick();  // loads "settings/app"
        h.app.app_settings.auto_check = c.auto_check;
        h.app.app_settings.last_check = c.last_check;
        h.tick();
        EXPECT_EQ(h.called(Call::Check), c.starts);
        if (c.starts) {
            // A started check stamps a time at or after the test's start and stores the settings.
            EXPECT_GE(h.app.app_settings.last_check, now);
            EXPECT_EQ(h.stored("settings/app"), write_app_settings(h.app.app_settings));
        } else {
            EXPECT_EQ(h.app.app_settings.last_check, c.last_check);
        }
        // One automatic check per run.
        h.service->scripted = {ServiceStatus::Idle{}};
        h.service->calls.clear();
        h.tick();
        EXPECT_FALSE(h.called(Call::Check));
    }
}

// Each automatic result is checked: up to date and failed stay quiet and are restored, the skipped
// version is not shown, a newer one opens its dialog, and an offer arriving over Settings leaves
// Settings showing.
TEST(UpdateOffers, WhatAnAutomaticCheckShows) {
    const struct {
        const char* name;
        ServiceStatus result;
        std::string skipped;
        bool settings_open;
        std::optional<std::string> title;
    } cases[] = {
        {"up to date", {ServiceStatus::UpToDate{}}, "", false, std::nullopt},
        {"failed", {ServiceStatus::Failed{"Couldn't check for updates: x."}}, "", false, std::nullopt},
        {"the skipped version", offer("1.0.1"), "1.0.1", false, std::nullopt},
        {"a newer version", offer("1.0.1"), "1.0.0", false, "Solvane 1.0.1 is available"},
        {"while Settings is open", offer("1.0.1"), "", true, "Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h;
        h.tick();
        h.app.app_settings.auto_check = true;
        h.app.app_settings.skipped = c.skipped;
        if (c.settings_open) h.press(cmd::OpenSettings{});
        h.tick();
        ASSERT_TRUE(h.called(Call::Check));
        // This is the status the fake reports from the next frame on.
        h.service->scripted = c.result;
        h.tick();
        const bool quiet = std::holds_alternative<ServiceStatus::UpToDate>(c.result.state) ||
                           std::holds_alternative<ServiceStatus::Failed>(c.result.state);
        // Only the quiet results are restored.
        EXPECT_EQ(h.called(Call::RestoreStatus), quiet);
        if (c.title) {
            ASSERT_TRUE(h.app.now_playing.dialog);
            EXPECT_EQ(h.dialog().title, *c.title);
        } else {
            EXPECT_EQ(h.app.now_playing.dialog, std::nullopt);
        }
        if (c.settings_open) {
            // Not offered again later in this run.
            h.press(cmd::CloseDialog{});
            h.tick();
            EXPECT_EQ(h.open(), std::nullopt);
        }
    }
}

// A check by hand clears silent_check, so even the skipped version is offered.
TEST(UpdateOffers, ACheckByHandShowsTheSkippedVersion) {
    ServiceHarness h;
    h.tick();
    h.app.app_settings.skipped = "1.0.1";
    h.press(cmd::CheckForUpdates{});
    EXPECT_TRUE(h.called(Call::Check));
    // The Checking text appears at once because the status is copied when the check starts.
    EXPECT_EQ(h.dialog().paragraphs, (std::vector<std::string>{"Checking for a newer version\u2026"}));
    h.service->scripted = offer("1.0.1");
    h.tick();
    EXPECT_EQ(h.dialog().title, "Solvane 1.0.1 is available");
}

// An update already installed on the first frame opens the restart dialog once. Closing it does
// not bring it back.
TEST(UpdateOffers, AnInstalledUpdateOpensTheDialogOnce) {
    ServiceHarness h;
    h.service->scripted = {ServiceStatus::Installed{"1.0.1"}};
    h.tick();
    EXPECT_EQ(h.dialog().title, "Restart to finish updating");
    h.press(cmd::CloseDialog{});
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt);
}

// Covers the app-menu question: an entry already present is settled without asking, an absent
// entry is asked about, an add that fails is shown in the dialog, and "No thanks" records Never.
TEST(UpdateOffers, MenuQuestion) {
    {
        SCOPED_TRACE("entry present");
        ServiceHarness h;
        h.service->menu = MenuStatus::Present;
        h.tick();
        EXPECT_EQ(h.open(), std::nullopt);
        EXPECT_EQ(h.app.app_settings.integration, OfferState::Done);
        EXPECT_EQ(h.stored("settings/app"), write_app_settings(h.app.app_settings));
    }
    {
        SCOPED_TRACE("entry absent");
        ServiceHarness h;
        h.service->menu = MenuStatus::Absent;
        h.tick();
        EXPECT_EQ(h.dialog().title, "Add Solvane to the app menu?");
        EXPECT_EQ(labels(h.dialog()), (std::vector<std::string>{"Add to the app menu", "No thanks"}));
        EXPECT_EQ(h.press_button("Add to the app menu"), "Added to the app menu");
        EXPECT_EQ(h.service->menu_requests, std::vector<bool>{true});
        EXPECT_EQ(h.app.app_settings.integration, OfferState::Done);
        EXPECT_EQ(h.open(), std::nullopt);
    }
    {
        SCOPED_TRACE("add fails, then closed");
        ServiceHarness h;
        h.service->menu = MenuStatus::Absent;
        h.service->menu_error = "disk full";
        h.tick();
        // A failed add gives no toast. The error stays in the dialog, which offers only Close, and
        // the answer remains Ask.
        EXPECT_EQ(h.press_button("Add to the app menu"), std::nullopt);
        EXPECT_EQ(h.dialog().paragraphs,
                  std::vector<std::string>{"Couldn't add it: disk full. You can try again from Settings."});
        EXPECT_EQ(labels(h.dialog()), std::vector<std::string>{"Close"});
        h.press(cmd::CloseDialog{});
        EXPECT_EQ(h.app.app_settings.integration, OfferState::Ask);
    }
    {
        SCOPED_TRACE("no thanks");
        ServiceHarness h;
        h.service->menu = MenuStatus::Absent;
        h.tick();
        EXPECT_EQ(h.press_button("No thanks"), "You can add it later in Settings.");
        EXPECT_EQ(h.app.app_settings.integration, OfferState::Never);
    }
}

// Only an unset, empty or "0" value lets the default-player question be asked.
TEST(UpdateOffers, DefaultPlayerQuestionHeldBackByTheVariable) {
    const struct {
        const char* value;
        bool asked;
    } cases[] = {{"1", false}, {"yes", false}, {"0", true}, {"", true}, {nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ServiceHarness h(c.value);
        h.tick();
        EXPECT_EQ(h.open() == ServicesDialog::DefaultPlayerOffer, c.asked);
    }
}

// Clearing the variable after the App is made changes nothing, since the value was read at
// construction.
TEST(UpdateOffers, VariableReadWhenTheAppIsMade) {
    ServiceHarness h("1");
    const test::ScopedEnv cleared("SLX_NO_OFFERS", nullptr);
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt);
}

// Each of these keeps the question back for a frame: a press in the frame, a held button, a
// release in the frame, and a message on screen. Once the message goes, the question opens within
// the frame limit.
TEST(UpdateOffers, DefaultPlayerQuestionWaitsForThePointerAndForMessages) {
    ServiceHarness h(nullptr);
    h.host.events.push_back(input::PointerPressed{0, 10, 10});
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt) << "a press in the frame";
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt) << "the button still held";
    h.host.events.push_back(input::PointerReleased{0, 10, 10});
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt) << "a release in the frame";
    h.app.show_message("Couldn't open that. It is damaged.", h.now());
    h.tick();
    EXPECT_EQ(h.open(), std::nullopt) << "a message on screen";
    ASSERT_TRUE(h.frame_until([&] { return h.open().has_value(); }, 400));
    EXPECT_EQ(h.open(), ServicesDialog::DefaultPlayerOffer);
}

// The offer lists ten kinds. "Uncheck all" becomes "Check all", and "Set as default" is disabled
// while no box is ticked. Rows 0, 4 and 9 send the ids "mp4", "mp3" and "playlist".
TEST(UpdateOffers, DefaultPlayerDialog) {
    ServiceHarness h(nullptr);
    h.tick();
    ASSERT_EQ(h.open(), ServicesDialog::DefaultPlayerOffer);
    EXPECT_EQ(h.dialog().title, "Make Solvane your default media player?");
    EXPECT_TRUE(h.dialog().compact);
    EXPECT_EQ(h.dialog().rows.size(), 10u);
    EXPECT_EQ(h.dialog().rows[9].label, "Playlists (M3U, M3U8, PLS)");
    EXPECT_EQ(labels(h.dialog()), (std::vector<std::string>{"Set as default", "Uncheck all", "No thanks"}));

    h.press_button("Uncheck all");
    EXPECT_EQ(labels(h.dialog()), (std::vector<std::string>{"Set as default", "Check all", "No thanks"}));
    EXPECT_FALSE(h.dialog().buttons[0].enabled);
    const auto settings_before = h.stored("settings/app");
    for (const uint8_t row : {0, 4, 9}) h.press(cmd::ToggleDialogRow{row});
    // Ticking rows only changes the dialog; the stored settings stay as they were.
    EXPECT_EQ(h.stored("settings/app"), settings_before);
    EXPECT_TRUE(h.dialog().buttons[0].enabled);
    EXPECT_EQ(h.press_button("Set as default"), "Solvane now opens 3 kinds of files");
    EXPECT_EQ(h.service->default_requests, (std::vector<std::vector<std::string>>{{"mp4", "mp3", "playlist"}}));
    EXPECT_EQ(h.app.app_settings.default_player, OfferState::Done);
    EXPECT_EQ(h.open(), std::nullopt);
}

// Outcomes of setting the default player: one kind, a larger count from the registration, a
// platform note that keeps the dialog open, and a failure that leaves the answer at Ask.
TEST(UpdateOffers, SetDefaultOutcomes) {
    const std::string windows = "Choose Solvane in Default apps.";
    const struct {
        const char* name;
        std::optional<std::string> error;
        DefaultsNote defaults;
        std::optional<size_t> registered;
        std::optional<std::string> toast;
        std::optional<std::string> paragraph;
        OfferState stored;
    } cases[] = {
        {"one kind", {}, {}, {}, "Solvane now opens 1 kind of file", {}, OfferState::Done},
        {"the registration's count is larger", {}, {}, 3, "Solvane now opens 3 kinds of files", {}, OfferState::Done},
        {"a platform that opens its settings", {}, {windows, false}, {}, {}, windows, OfferState::Done},
        {"failure",
         "this is not Windows",
         {},
         {},
         {},
         "Couldn't set it: this is not Windows. You can set Solvane as the default yourself in your system's "
         "default-apps settings.",
         OfferState::Ask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h;
        h.service->default_error = c.error;
        h.service->defaults = c.defaults;
        h.service->registered = c.registered;
        h.tick();
        h.press(cmd::OpenSettings{});
        // Opening the dialog from Settings gives the DefaultPlayer dialog, whose back label leads
        // to Settings.
        h.press_button("Set as default media player\u2026");
        ASSERT_EQ(h.open(), ServicesDialog::DefaultPlayer);
        EXPECT_EQ(h.dialog().back_label, "Settings");
        h.press_button("Uncheck all");
        // Only row 2 stays ticked, so one kind is asked for.
        h.press(cmd::ToggleDialogRow{2});
        // When the service cannot set defaults itself, the button reads "Continue".
        EXPECT_EQ(h.press_button(c.defaults.can_set ? "Set as default" : "Continue"), c.toast);
        if (c.paragraph) {
            EXPECT_EQ(h.dialog().paragraphs, std::vector<std::string>{*c.paragraph});
            EXPECT_EQ(labels(h.dialog()), std::vector<std::string>{"Close"});
        } else {
            EXPECT_EQ(h.open(), std::nullopt);
        }
        EXPECT_EQ(h.app.app_settings.default_player, c.stored);
    }
}

// The Updates dialog for each status. An offer on the first frame sets the version that the
// download and install titles use. Progress is reported in thousandths: 250 of 1000 is 25%, 0 of 0
// is 0, and a count past the total is capped at 100% and 1000.
TEST(UpdateOffers, UpdatesDialogByStatus) {
    const std::vector<std::string> check_close = {"Check for updates", "Close"};
    const std::vector<std::string> rows = {"Check for updates automatically", "Show in the app menu"};
    const struct {
        const char* name;
        ServiceStatus status;
        std::string title;
        std::vector<std::string> paragraphs;
        std::vector<std::string> buttons;
        std::vector<std::string> rows;
        std::optional<uint16_t> progress;
    } cases[] = {
        {"idle", {ServiceStatus::Idle{}}, "Updates", {"You are running Solvane 1.0.0-rc9.1."}, check_close, rows, {}},
        {"checking",
         {ServiceStatus::Checking{}},
         "Updates",
         {"Checking for a newer version\u2026"},
         {"Close"},
         rows,
         {}},
        {"up to date",
         {ServiceStatus::UpToDate{}},
         "Updates",
         {"Solvane 1.0.0-rc9.1 is the newest version."},
         check_close,
         rows,
         {}},
        {"managed",
         {ServiceStatus::Managed{"Updated by Flatpak."}},
         "Updates",
         {"You are running Solvane 1.0.0-rc9.1.", "Updated by Flatpak."},
         {"Close"},
         rows,
         {}},
        {"offer",
         offer("1.0.1"),
         "Solvane 1.0.1 is available",
         {"You have 1.0.0-rc9.1. The update is downloaded, checked against the release signature and installed in "
          "place."},
         {"Update now", "Later", "Skip this version"},
         rows,
         {}},
        {"offer with advice",
         {ServiceStatus::Offer{"1.0.1", "Use your package manager.", {}}},
         "Solvane 1.0.1 is available",
         {"You have 1.0.0-rc9.1.", "Use your package manager."},
         {"Close", "Skip this version"},
         rows,
         {}},
        {"downloading",
         {ServiceStatus::Downloading{250, 1000}},
         "Downloading Solvane 1.0.1",
         {"25%"},
         {"Cancel"},
         {},
         250},
        {"downloading nothing",
         {ServiceStatus::Downloading{0, 0}},
         "Downloading Solvane 1.0.1",
         {"0%"},
         {"Cancel"},
         {},
         0},
        {"downloading past the end",
         {ServiceStatus::Downloading{UINT64_MAX, UINT64_MAX - 1}},
         "Downloading Solvane 1.0.1",
         {"100%"},
         {"Cancel"},
         {},
         1000},
        {"installing",
         {ServiceStatus::Installing{}},
         "Installing Solvane 1.0.1",
         {"Checking the signature and putting the update in place\u2026"},
         {},
         {},
         {}},
        {"installed",
         {ServiceStatus::Installed{"1.0.1"}},
         "Restart to finish updating",
         {"Solvane 1.0.1 is installed. Restart to start using it."},
         {"Restart now", "Later"},
         rows,
         {}},
        {"failed", {ServiceStatus::Failed{"It broke."}}, "Update problem", {"It broke."}, check_close, rows, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHarness h;
        h.service->menu = MenuStatus::Present;
        h.service->scripted = offer("1.0.1");
        h.tick();
        h.service->scripted = c.status;
        // The dialog is opened directly, with no action involved.
        h.app.dialogs().dialog.open = ServicesDialog::Updates;
        h.tick();
        EXPECT_EQ(h.dialog().title, c.title);
        EXPECT_EQ(h.dialog().paragraphs, c.paragraphs);
        EXPECT_EQ(labels(h.dialog()), c.buttons);
        EXPECT_EQ(row_labels(h.dialog()), c.rows);
        EXPECT_EQ(h.dialog().progress, c.progress);
        // Only the first button can be primary; while busy there is none.
        const bool busy = std::holds_alternative<ServiceStatus::Checking>(c.status.state) ||
                          std::holds_alternative<ServiceStatus::Downloading>(c.status.state);
        // Only the first button may be primary, and none is while the service is checking or
        // downloading.
        for (size_t i = 0; i < h.dialog().buttons.size(); ++i) {
            EXPECT_EQ(h.dialog().buttons[i].primary, i == 0 && !busy) << i;
        }
    }
}

// Walks the buttons of an update through in order: download, cancel, a refused restart, an
// accepted restart, and skipping a newer offer.
TEST(UpdateOffers, UpdatesActions) {
    ServiceHarness h;
    h.service->scripted = offer("1.0.1");
    h.tick();
    h.press(cmd::CheckForUpdates{});
    h.service->scripted = offer("1.0.1");
    h.tick();
    h.press_button("Update now");
    EXPECT_TRUE(h.called(Call::Download));
    h.service->scripted = {ServiceStatus::Downloading{1, 2}};
    h.tick();
    h.press_button("Cancel");
    EXPECT_TRUE(h.called(Call::CancelDownload));

    // A restart refused by the service is told in the dialog.
    h.service->scripted = {ServiceStatus::Installed{"1.0.1"}};
    h.tick();
    h.service->scripted = {ServiceStatus::Failed{"x"}};
    // The snapshot is forced to Installed while the service reports Failed, so the restart button
    // is shown but the service refuses it.
    h.app.dialogs().updates.status = {ServiceStatus::Installed{"1.0.1"}};
    h.refresh();
    h.press_button("Restart now");
    EXPECT_EQ(h.dialog().paragraphs.back(),
              "Couldn't restart: there is no installed update to start. Close Solvane and open it again to start the "
              "new version.");
    h.service->scripted = {ServiceStatus::Installed{"1.0.1"}};
    h.tick();
    h.press_button("Restart now");
    EXPECT_TRUE(h.service->restart_requested());

    h.service->scripted = offer("1.0.2");
    h.tick();
    EXPECT_EQ(h.press_button("Skip this version"), "Skipped. You can still update from the right-click menu.");
    // Skipping records the version offered last and stores the settings.
    EXPECT_EQ(h.app.app_settings.skipped, "1.0.2");
    EXPECT_EQ(h.stored("settings/app"), write_app_settings(h.app.app_settings));
    EXPECT_EQ(h.open(), std::nullopt);
}

// Opening Updates from Settings during a download starts no check and leaves last_check at 0.
TEST(UpdateOffers, OpenUpdatesWhileDownloadingStartsNoCheck) {
    ServiceHarness h;
    h.service->scripted = {ServiceStatus::Downloading{5, 10}};
    h.tick();
    h.press(cmd::OpenSettings{});
    h.press_button("Check for updates\u2026");
    EXPECT_EQ(h.open(), ServicesDialog::Updates);
    EXPECT_FALSE(h.called(Call::Check));
    EXPECT_EQ(h.app.app_settings.last_check, 0);
    EXPECT_EQ(h.dialog().back_label, "Settings");
}

TEST(UpdateOffers, ClosingAfterUpToDateShowsIdleNextTime) {
    ServiceHarness h;
    h.tick();
    h.press(cmd::CheckForUpdates{});
    h.service->scripted = {ServiceStatus::UpToDate{}};
    h.tick();
    EXPECT_EQ(h.dialog().paragraphs, std::vector<std::string>{"Solvane 1.0.0-rc9.1 is the newest version."});
    h.press(cmd::CloseDialog{});
    // Closing after an up-to-date result restores the service status, so the dialog shows the idle
    // text next time.
    EXPECT_TRUE(h.called(Call::RestoreStatus));
    h.app.dialogs().dialog.open = ServicesDialog::Updates;
    h.tick();
    EXPECT_EQ(h.dialog().paragraphs, std::vector<std::string>{"You are running Solvane 1.0.0-rc9.1."});
}

// A managed copy shows its note instead of checking, and closing the dialog hides the note again.
TEST(UpdateOffers, ManagedCopyShowsItsNoteUntilClosed) {
    ServiceHarness h;
    h.service->managed = "Updated by Flatpak.";
    h.tick();
    h.press(cmd::CheckForUpdates{});
    EXPECT_FALSE(h.called(Call::Check));
    EXPECT_EQ(h.dialog().paragraphs.back(), "Updated by Flatpak.");
    h.press(cmd::CloseDialog{});
    EXPECT_FALSE(h.service->managed_shown);
}

TEST(UpdateOffers, SettingsListAndMenusWithTheService) {
    ServiceHarness h;
    h.service->menu = MenuStatus::Absent;
    h.tick();
    h.press(cmd::CloseDialog{});  // the app-menu question
    // After the app-menu question is closed, the update check is offered but the menu entry is not
    // yet in place.
    EXPECT_EQ(h.app.now_playing.offer_state.update_check_offered, 1);
    EXPECT_EQ(h.app.now_playing.offer_state.app_menu_entry, 0);
    h.press(cmd::OpenSettings{});
    EXPECT_EQ(labels(h.dialog()),
              (std::vector<std::string>{"Audio settings\u2026", "Theme\u2026", "Visualizer order: in turn",
                                        "Visualizer cycle time: 1 min", "Set as default media player\u2026",
                                        "Add to app menu", "Check for updates\u2026", "Close"}));
    EXPECT_EQ(h.press_button("Add to app menu"), "Added to the app menu");
    EXPECT_EQ(h.app.app_settings.integration, OfferState::Done);
    EXPECT_EQ(h.app.now_playing.offer_state.app_menu_entry, 1);
    h.service->menu_error = "read-only";
    // A failed toggle is reported in a toast and leaves the stored answer at Done.
    EXPECT_EQ(h.press(cmd::ToggleAppMenuEntry{}),
              "Couldn't change the app menu (read-only). Try again from Settings; if it keeps failing, your desktop "
              "may not allow apps to add menu entries.");
    EXPECT_EQ(h.app.app_settings.integration, OfferState::Done);
}

// Without checks there is no automatic check, no Updates dialog by hand and no "Check for
// updates…" entry. The app-menu question is still asked.
TEST(UpdateOffers, WithoutAManifestLocationNoUpdateIsCheckedOrOffered) {
    ServiceHarness h;
    h.service->checks = false;
    h.service->menu = MenuStatus::Absent;
    h.tick();
    h.app.app_settings.auto_check = true;
    h.app.app_settings.last_check = 0;
    h.tick();
    h.press(cmd::CloseDialog{});  // the app-menu question stays
    h.press(cmd::CheckForUpdates{});
    EXPECT_EQ(h.open(), std::nullopt);
    EXPECT_EQ(h.app.now_playing.offer_state.update_check_offered, 0);
    EXPECT_EQ(h.app.now_playing.offer_state.app_menu_entry, 0);
    h.press(cmd::OpenSettings{});
    EXPECT_EQ(labels(h.dialog()),
              (std::vector<std::string>{"Audio settings\u2026", "Theme\u2026", "Visualizer order: in turn",
                                        "Visualizer cycle time: 1 min", "Set as default media player\u2026",
                                        "Add to app menu", "Close"}));
    EXPECT_FALSE(h.called(Call::Check));
}

// Without a service, checking by hand opens nothing and toggling the menu entry shows no toast.
TEST(UpdateOffers, WithoutAServiceNothingHappens) {
    test::CommandHarness h;
    h.frame();
    h.press(cmd::CheckForUpdates{});
    EXPECT_EQ(h.app.dialogs().dialog.open, std::nullopt);
    EXPECT_EQ(h.press(cmd::ToggleAppMenuEntry{}), std::nullopt);
    EXPECT_EQ(h.app.now_playing.offer_state.update_check_offered, 0);
    EXPECT_EQ(h.app.now_playing.update_check, 2);
}

}  // namespace
}  // namespace slx
