// The services dialog's model: what the Settings list and the theme dialog
// show, and the action behind every button and row. Rebuilt from the App
// after every change, so nothing in it is kept between builds.

#include "app/services_dialog.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "core/utf8.hpp"
#include "host/build_info.hpp"
#include "host/integration.hpp"

namespace slx::services {

namespace {

// Entry text longer than this many code points, or holding any line feed, is shown as a summary
// instead.
constexpr size_t longest_shown_entry = 120;

// Keeps buttons and actions in step, and rows and toggles likewise. model.buttons[i] runs
// actions[i], and model.rows[i] flips toggles[i], so both pairs are matched by position.
struct Builder {
    BuiltDialog built;

    void button(std::string label, DialogAction action, bool primary = false, bool enabled = true) {
        built.model.buttons.push_back({std::move(label), primary, enabled});
        built.actions.push_back(action);
    }
    // file_kind is the row's index into integration::file_kinds(). Other row kinds leave it at 0.
    void row(std::string label, std::string note, bool checked, DialogToggle::Kind kind, uint8_t file_kind = 0) {
        built.model.rows.push_back({std::move(label), std::move(note), checked});
        built.toggles.push_back({kind, file_kind});
    }
};

template <typename State>
bool status_is(const ServiceStatus& status) {
    return std::holds_alternative<State>(status.state);
}

// Returns the dialog's message as a copy, or none.
std::optional<std::string> message_of(const App& app) { return app.dialogs().dialog.message; }

// Each row appears only when the update snapshot offers that feature. The menu row is ticked when
// the entry is Present.
void service_rows(Builder& b, const App& app) {
    const UpdateSnapshot& u = app.dialogs().updates;
    if (u.checks_available) {
        b.row("Check for updates automatically", "At most once a day. It only asks for the version file.",
              app.app_settings.auto_check, DialogToggle::Kind::AutoCheck);
    }
    if (u.menu != MenuStatus::NotAvailable) {
        b.row("Show in the app menu", "A launcher entry and icons for this AppImage.", u.menu == MenuStatus::Present,
              DialogToggle::Kind::MenuEntry);
    }
}

BuiltDialog updates(const App& app) {
    const UpdateSnapshot& u = app.dialogs().updates;
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Updates";
    const std::string& own = u.own_version;
    const std::string& offered = u.offered_version;
    // Holds references so that every status handler adds to the same builder and model that
    // updates returns.
    struct Content {
        Builder& b;
        DialogModel& m;
        const std::string& own;
        const std::string& offered;

        void operator()(const ServiceStatus::Idle&) const {
            m.paragraphs.push_back("You are running Solvane " + own + ".");
            check_and_close();
        }
        void operator()(const ServiceStatus::Checking&) const {
            m.paragraphs.push_back("Checking for a newer version\u2026");
            b.button("Close", DialogAction::Close);
        }
        void operator()(const ServiceStatus::UpToDate&) const {
            m.paragraphs.push_back("Solvane " + own + " is the newest version.");
            check_and_close();
        }
        void operator()(const ServiceStatus::Managed& managed) const {
            m.paragraphs.push_back("You are running Solvane " + own + ".");
            m.paragraphs.push_back(managed.note);
            b.button("Close", DialogAction::Close, true);
        }
        void operator()(const ServiceStatus::Offer& offer) const {
            m.title = "Solvane " + offered + " is available";
            // With advice, the dialog shows it and offers Close. Without advice, it offers Update
            // now and Later.
            if (offer.advice) {
                m.paragraphs.push_back("You have " + own + ".");
                m.paragraphs.push_back(*offer.advice);
                b.button("Close", DialogAction::Close, true);
            } else {
                m.paragraphs.push_back("You have " + own +
                                       ". The update is downloaded, checked against the release signature and "
                                       "installed in place.");
                b.button("Update now", DialogAction::UpdateNow, true);
                b.button("Later", DialogAction::Close);
            }
            // Offered in both offer forms.
            b.button("Skip this version", DialogAction::SkipVersion);
        }
        void operator()(const ServiceStatus::Downloading& downloading) const {
            m.title = "Downloading Solvane " + offered;
            // Wide enough for any size a manifest can declare.
            const auto done = static_cast<unsigned __int128>(std::min(downloading.done, downloading.total));
            // The min keeps done at most total, so the value stays at or below 1000, and a total
            // of 0 gives 0. Example: done 512, total 2048 gives 250, shown as "25%" and stored as
            // progress 250.
            const uint64_t per_mille =
                downloading.total == 0 ? 0 : static_cast<uint64_t>(done * 1000 / downloading.total);
            m.progress = static_cast<uint16_t>(per_mille);
            m.paragraphs.push_back(std::to_string(per_mille / 10) + "%");
            b.button("Cancel", DialogAction::CancelDownload);
        }
        // No buttons are offered while installing.
        void operator()(const ServiceStatus::Installing&) const {
            m.title = "Installing Solvane " + offered;
            m.paragraphs.push_back("Checking the signature and putting the update in place\u2026");
        }
        void operator()(const ServiceStatus::Installed& installed) const {
            m.title = "Restart to finish updating";
            m.paragraphs.push_back("Solvane " + installed.version + " is installed. Restart to start using it.");
            b.button("Restart now", DialogAction::RestartNow, true);
            b.button("Later", DialogAction::Close);
        }
        void operator()(const ServiceStatus::Failed& failed) const {
            m.title = "Update problem";
            m.paragraphs.push_back(failed.message);
            check_and_close();
        }
        void check_and_close() const {
            b.button("Check for updates", DialogAction::CheckNow, true);
            b.button("Close", DialogAction::Close);
        }
    };
    std::visit(Content{b, m, own, offered}, u.status.state);
    // The message comes after the status paragraphs.
    if (auto message = message_of(app)) m.paragraphs.push_back(*message);
    // The service rows are left out during a download or an install.
    if (!status_is<ServiceStatus::Downloading>(u.status) && !status_is<ServiceStatus::Installing>(u.status)) {
        service_rows(b, app);
    }
    // Only when the dialog was opened from Settings does it get a way back.
    if (app.dialogs().dialog.updates_from_settings) m.back_label = "Settings";
    return std::move(b.built);
}

BuiltDialog app_menu_offer(const App& app) {
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Add Solvane to the app menu?";
    // While a message is set, only the message and Close are shown.
    if (auto message = message_of(app)) {
        m.paragraphs.push_back(*message);
        b.button("Close", DialogAction::Close, true);
        return std::move(b.built);
    }
    m.paragraphs.push_back(
        "Solvane is running from an AppImage file. Add it to your applications menu to start it like any other app "
        "and to pick it for opening media files.");
    m.paragraphs.push_back("You can add or remove it later in Settings.");
    b.button("Add to the app menu", DialogAction::AddToMenu, true);
    b.button("No thanks", DialogAction::NoThanks);
    return std::move(b.built);
}

// With offer, this is the "make default" offer with a No thanks button. Without it, this is the
// Settings page with a way back to Settings.
BuiltDialog default_player(const App& app, bool offer) {
    const DialogState& dialog = app.dialogs().dialog;
    Builder b;
    DialogModel& m = b.built.model;
    m.title = offer ? "Make Solvane your default media player?" : "Set as default media player";
    m.compact = true;
    if (!offer) m.back_label = "Settings";
    if (dialog.message) {
        m.paragraphs.push_back(*dialog.message);
        b.button("Close", DialogAction::Close, true);
        return std::move(b.built);
    }
    m.paragraphs.push_back("Choose the kinds of files Solvane should open. Everything is ticked to start with.");
    const std::optional<DefaultsNote>& defaults = app.dialogs().updates.defaults;
    if (defaults && defaults->note && !defaults->note->empty()) m.paragraphs.push_back(*defaults->note);
    const auto kinds = integration::file_kinds();
    // Row i shows dialog.file_kinds[i], so file_kinds must have at least as many values as
    // integration::file_kinds() returns.
    for (size_t i = 0; i < kinds.size(); ++i) {
        b.row(std::string(kinds[i].label), {}, dialog.file_kinds[i], DialogToggle::Kind::FileKind,
              static_cast<uint8_t>(i));
    }
    // Set stays disabled until one kind is ticked. The bulk button reads "Uncheck all" only when
    // every kind is ticked.
    const bool any = std::ranges::any_of(dialog.file_kinds, [](bool ticked) { return ticked; });
    const bool all = std::ranges::all_of(dialog.file_kinds, [](bool ticked) { return ticked; });
    // With no defaults information, or when it says can_set, the button sets directly. Otherwise
    // it reads "Continue".
    const bool sets_directly = !defaults || defaults->can_set;
    b.button(sets_directly ? "Set as default" : "Continue", DialogAction::SetDefault, true, any);
    b.button(all ? "Uncheck all" : "Check all", DialogAction::CheckAll);
    if (offer) b.button("No thanks", DialogAction::NoThanks);
    return std::move(b.built);
}

BuiltDialog settings_list(const App& app) {
    const AppSettings& s = app.app_settings;
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Settings";
    const UpdateSnapshot& u = app.dialogs().updates;
    // Shows the service's version when the service is present and reports one, and the build's
    // version otherwise.
    m.paragraphs.push_back("Solvane " +
                           (u.service_present && !u.own_version.empty() ? u.own_version : std::string(build::version)));
    if (app.dialogs().dialog.message) m.paragraphs.push_back(*app.dialogs().dialog.message);
    b.button("Audio settings\u2026", DialogAction::AudioSettings);
    b.button("Theme\u2026", DialogAction::OpenTheme);
    b.button(s.viz_random ? "Visualizer order: random" : "Visualizer order: in turn", DialogAction::VisualizerOrder);
    b.button("Visualizer cycle time: " + messages::duration_text(s.viz_secs), DialogAction::CycleTime);
    // These buttons need the update service, and each one also needs its own feature reported.
    if (u.service_present) {
        if (u.defaults) b.button("Set as default media player\u2026", DialogAction::OpenDefaultPlayer);
        if (u.menu == MenuStatus::Absent) b.button("Add to app menu", DialogAction::ToggleMenuEntry);
        if (u.menu == MenuStatus::Present) b.button("Remove from app menu", DialogAction::ToggleMenuEntry);
        if (u.checks_available) b.button("Check for updates\u2026", DialogAction::OpenUpdates);
    }
    b.button("Close", DialogAction::Close, true);
    b.row("Show tooltips",
          "A note on what a control does, with its key, when the pointer rests on it or the keyboard reaches it.",
          s.tooltips, DialogToggle::Kind::Tooltips);
    b.row("Change the visualizer's effect by itself",
          "Shift+V on the visualizer does the same. Reduced motion keeps it still.", s.viz_cycle,
          DialogToggle::Kind::VisualizerCycle);
    b.row("Pause history",
          "Plays are not recorded while this is on. What is already in History stays until you clear it.",
          s.history_paused, DialogToggle::Kind::HistoryPaused);
    m.compact = true;
    // Focus goes to the first button whose action equals return_action. If there is no such
    // button, focus is left unset.
    if (app.dialogs().dialog.return_action) {
        const auto& actions = b.built.actions;
        const auto found = std::ranges::find(actions, *app.dialogs().dialog.return_action);
        if (found != actions.end()) m.focus = static_cast<size_t>(found - actions.begin());
    }
    return std::move(b.built);
}

BuiltDialog theme_entry(const App& app) {
    const ThemeImport& t = app.dialogs().theme_import;
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Theme";
    m.paragraphs.push_back(
        "Now: " + (app.dialogs().saved_theme ? app.dialogs().saved_theme->name : std::string("Moonflax")) + ".");
    m.paragraphs.push_back(
        "Paste the link to a Prismtile Design system, or its CSS. Solvane reads its colors and corner radius, checks "
        "that everything stays readable, and shows you the result before you keep it.");
    m.paragraphs.insert(m.paragraphs.end(), t.messages.begin(), t.messages.end());
    // The field shows entry_field_value of the typed text, so a long paste appears as a summary.
    m.text_field = DialogTextField{"Link or CSS", entry_field_value(app.dialogs().entry_text),
                                   "https://\u2026 or :root { --background: #\u2026 }"};
    // While any fetch is pending, Preview is disabled and relabelled. Preview is primary until a
    // preview exists, and then Apply becomes primary and enabled.
    const bool fetching = !t.pending_fetches.empty();
    b.button(fetching ? "Fetching\u2026" : "Preview", DialogAction::PreviewTheme, !t.preview, !fetching);
    b.button("Apply", DialogAction::ApplyTheme, t.preview.has_value(), t.preview.has_value());
    b.button("Reset to Moonflax", DialogAction::ResetTheme);
    b.button("Close", DialogAction::Close);
    m.back_label = "Settings";
    return std::move(b.built);
}

// Reads nothing from the App and always shows the same confirmation.
BuiltDialog clear_history() {
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Clear history?";
    m.paragraphs.push_back(
        "This forgets every song and video you played, with the play counts and last-played dates. Your library, "
        "favorites and playlists stay as they are. It cannot be undone.");
    b.button("Clear history", DialogAction::ConfirmClearHistory, true);
    b.button("Cancel", DialogAction::Close);
    return std::move(b.built);
}

}  // namespace

// Short single-line text is returned as is, including empty text. "a\nb\n" has 4 code points and 2
// line feeds, and its last byte is a newline, so it is counted as 2 lines: "4 characters pasted (2
// lines)". A 300-code-point text with 2 line feeds that does not end in a newline shows as 3
// lines.
std::string entry_field_value(const std::string& text) {
    const size_t characters = utf8::count_code_points(text);
    const size_t line_feeds = static_cast<size_t>(std::ranges::count(text, '\n'));
    if (characters <= longest_shown_entry && line_feeds == 0) return text;
    // A final line without a trailing newline counts as one more line.
    const size_t lines = line_feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
    return std::to_string(characters) + " characters pasted (" + std::to_string(lines) + " lines)";
}

// Returns none when no dialog is open. App is taken non-const because this can close the open
// dialog.
std::optional<BuiltDialog> build_dialog(App& app) {
    if (!app.dialogs().dialog.open) return std::nullopt;
    switch (*app.dialogs().dialog.open) {
        case ServicesDialog::Settings: return settings_list(app);
        case ServicesDialog::ThemeEntry: return theme_entry(app);
        case ServicesDialog::ClearHistory: return clear_history();
        default: break;
    }
    // The other dialogs need the update service.
    if (!app.dialogs().updates.service_present) {
        // Closes the dialog so later builds find nothing open.
        app.dialogs().dialog.open.reset();
        return std::nullopt;
    }
    switch (*app.dialogs().dialog.open) {
        case ServicesDialog::Updates: return updates(app);
        case ServicesDialog::AppMenuOffer: return app_menu_offer(app);
        case ServicesDialog::DefaultPlayer: return default_player(app, false);
        // Every remaining value builds the default-player dialog in its offer form.
        default: return default_player(app, true);
    }
}

}  // namespace slx::services
