// The theme dialog's actions that need no import: keeping the previewed
// theme, going back to the built-in one, and leaving or reopening the dialog.

#include <algorithm>

#include "app/app.hpp"
#include "app/app_settings.hpp"
#include "app/settings_item.hpp"
#include "ui/theming/palette.hpp"

namespace slx {

void App::install_theme(const Theme& theme) {
    theme::install(theme);
    theme::set_radius_scale(std::clamp(theme.radius, 0.0f, 2.0f));
    composer_.redraw_all();
    ui.redraw = true;
}

void App::reset_theme_import() {
    ThemeImport& t = dialogs_.theme_import;
    t.messages.clear();
    t.preview.reset();
    t.pending_fetches.clear();
    t.fetched_sheets.clear();
    t.too_many_sheets = false;
    t.pending_imports.reset();
    dialogs_.dialog.open = ServicesDialog::ThemeEntry;
}

void App::revert_theme_preview() {
    ThemeImport& t = dialogs_.theme_import;
    t.preview.reset();
    install_theme(dialogs_.saved_theme ? *dialogs_.saved_theme : Theme::builtin());
    t.pending_fetches.clear();
    t.fetched_sheets.clear();
}

bool App::apply_theme(HostState& host, int64_t now_us) {
    ThemeImport& t = dialogs_.theme_import;
    if (!t.preview) return false;
    Theme kept = std::move(*t.preview);
    t.preview.reset();
    settings_item::write(host.storage, theme_key, kept.to_text());
    t.messages = {kept.name + " is now your theme."};
    show_message("Theme: " + kept.name, now_us);
    dialogs_.saved_theme = std::move(kept);
    return true;
}

void App::reset_theme(HostState& host) {
    ThemeImport& t = dialogs_.theme_import;
    install_theme(Theme::builtin());
    dialogs_.saved_theme.reset();
    t.preview.reset();
    t.pending_fetches.clear();
    t.messages = {"Back to Moonflax."};
    // An empty item is a removed one.
    settings_item::write(host.storage, theme_key, "");
}

}  // namespace slx
