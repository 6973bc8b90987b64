// The services dialog's model: what the Settings list and the theme dialog
// show, and the action behind every button and row. Rebuilt from the App
// after every change, so nothing in it is kept between builds.

#include "app/services_dialog.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "core/utf8.hpp"
#include "host/build_info.hpp"

namespace slx::services {

namespace {

constexpr size_t longest_shown_entry = 120;

struct Builder {
    BuiltDialog built;

    void button(std::string label, DialogAction action, bool primary = false, bool enabled = true) {
        built.model.buttons.push_back({std::move(label), primary, enabled});
        built.actions.push_back(action);
    }
    void row(std::string label, std::string note, bool checked, DialogToggle::Kind kind) {
        built.model.rows.push_back({std::move(label), std::move(note), checked});
        built.toggles.push_back({kind});
    }
};

BuiltDialog settings_list(const App& app) {
    const AppSettings& s = app.app_settings;
    Builder b;
    DialogModel& m = b.built.model;
    m.title = "Settings";
    m.paragraphs.push_back("Solvane " + std::string(build::version));
    if (app.dialogs().dialog.message) m.paragraphs.push_back(*app.dialogs().dialog.message);
    b.button("Audio settings\u2026", DialogAction::AudioSettings);
    b.button("Theme\u2026", DialogAction::OpenTheme);
    b.button(s.viz_random ? "Visualizer order: random" : "Visualizer order: in turn", DialogAction::VisualizerOrder);
    b.button("Visualizer cycle time: " + messages::duration_text(s.viz_secs), DialogAction::CycleTime);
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
    m.text_field = DialogTextField{"Link or CSS", entry_field_value(app.dialogs().entry_text),
                                   "https://\u2026 or :root { --background: #\u2026 }"};
    const bool fetching = !t.pending_fetches.empty();
    b.button(fetching ? "Fetching\u2026" : "Preview", DialogAction::PreviewTheme, !t.preview, !fetching);
    b.button("Apply", DialogAction::ApplyTheme, t.preview.has_value(), t.preview.has_value());
    b.button("Reset to Moonflax", DialogAction::ResetTheme);
    b.button("Close", DialogAction::Close);
    m.back_label = "Settings";
    return std::move(b.built);
}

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

std::string entry_field_value(const std::string& text) {
    const size_t characters = utf8::count_code_points(text);
    const size_t line_feeds = static_cast<size_t>(std::ranges::count(text, '\n'));
    if (characters <= longest_shown_entry && line_feeds == 0) return text;
    const size_t lines = line_feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
    return std::to_string(characters) + " characters pasted (" + std::to_string(lines) + " lines)";
}

std::optional<BuiltDialog> build_dialog(App& app) {
    if (!app.dialogs().dialog.open) return std::nullopt;
    switch (*app.dialogs().dialog.open) {
        case ServicesDialog::Settings: return settings_list(app);
        case ServicesDialog::ThemeEntry: return theme_entry(app);
        case ServicesDialog::ClearHistory: return clear_history();
        default:
            // The other dialogs need the update service, which this build lacks.
            app.dialogs().dialog.open.reset();
            return std::nullopt;
    }
}

}  // namespace slx::services
