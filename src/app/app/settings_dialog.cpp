// The services dialog's commands: opening the Settings list, its buttons and
// check rows, closing and going back. Every command ends by rebuilding the
// model, so the action and toggle lists always match what is shown. Actions
// that need the update service do nothing at all in this build, which has none.

#include "app/app.hpp"
#include "host/storage_items.hpp"

namespace slx {

namespace {

// The visualizer's cycle times in seconds, in the order the button steps
// through them; any other stored value steps to two minutes.
uint16_t next_cycle_time(uint16_t seconds) {
    switch (seconds) {
        case 15: return 30;
        case 30: return 60;
        case 60: return 120;
        case 120: return 300;
        case 300: return 600;
        case 600: return 15;
        default: return 120;
    }
}

}  // namespace

std::optional<DialogModel> App::rebuild_dialog() {
    std::optional<BuiltDialog> built = services::build_dialog(*this);
    if (!built) {
        dialogs_.dialog.actions.clear();
        dialogs_.dialog.toggles.clear();
        now_playing.dialog.reset();
        return std::nullopt;
    }
    dialogs_.dialog.actions = std::move(built->actions);
    dialogs_.dialog.toggles = std::move(built->toggles);
    now_playing.dialog = built->model;
    return std::move(built->model);
}

void App::open_settings() {
    dialogs_.dialog.message.reset();
    dialogs_.dialog.return_action.reset();
    dialogs_.dialog.open = ServicesDialog::Settings;
    rebuild_dialog();
}

void App::return_from_audio_panel() {
    dialogs_.dialog.message.reset();
    dialogs_.dialog.return_action = DialogAction::AudioSettings;
    dialogs_.dialog.open = ServicesDialog::Settings;
    rebuild_dialog();
}

void App::apply_setting(HostState& host, uint8_t button, int64_t now_us) {
    if (button >= dialogs_.dialog.actions.size()) return;
    switch (dialogs_.dialog.actions[button]) {
        case DialogAction::Close: dismiss_dialog(); break;
        case DialogAction::AudioSettings:
            dialogs_.dialog.open.reset();
            dialogs_.dialog.return_action = DialogAction::AudioSettings;
            ui.open_audio_panel_from_settings();
            break;
        case DialogAction::OpenTheme:
            dialogs_.dialog.return_action = DialogAction::OpenTheme;
            dialogs_.dialog.message.reset();
            reset_theme_import();
            break;
        case DialogAction::VisualizerOrder:
            app_settings.viz_random = !app_settings.viz_random;
            store_app_settings(host);
            break;
        case DialogAction::CycleTime:
            app_settings.viz_secs = next_cycle_time(app_settings.viz_secs);
            store_app_settings(host);
            break;
        case DialogAction::ApplyTheme:
            if (!apply_theme(host, now_us)) return;
            break;
        case DialogAction::ResetTheme: reset_theme(host); break;
        case DialogAction::PreviewTheme: preview_theme(host); break;
        case DialogAction::ConfirmClearHistory: {
            library.clear_history();
            StorageItemStore store(host.storage);
            library.save_history(store, now_us);
            dismiss_dialog();
            show_message("History cleared", now_us);
            break;
        }
        default:
            // Every other action needs the update service.
            return;
    }
    rebuild_dialog();
}

void App::toggle_dialog_row(HostState& host, uint8_t row) {
    if (row >= dialogs_.dialog.toggles.size()) return;
    const DialogToggle toggle = dialogs_.dialog.toggles[row];
    dialogs_.dialog.message.reset();
    switch (toggle.kind) {
        case DialogToggle::Kind::AutoCheck:
            app_settings.auto_check = !app_settings.auto_check;
            store_app_settings(host);
            break;
        case DialogToggle::Kind::MenuEntry:
            // The app-menu entry needs the update service.
            break;
        case DialogToggle::Kind::Tooltips:
            app_settings.tooltips = !app_settings.tooltips;
            ui.tooltips_enabled = app_settings.tooltips;
            ui.redraw = true;
            store_app_settings(host);
            break;
        case DialogToggle::Kind::VisualizerCycle:
            app_settings.viz_cycle = !app_settings.viz_cycle;
            // The period starts again from the switch.
            visualizer_.viz_last_cycle = host.now_us();
            store_app_settings(host);
            break;
        case DialogToggle::Kind::HistoryPaused:
            app_settings.history_paused = !app_settings.history_paused;
            store_app_settings(host);
            break;
        case DialogToggle::Kind::FileKind:
            if (toggle.file_kind < dialogs_.dialog.file_kinds.size()) {
                dialogs_.dialog.file_kinds[toggle.file_kind] = !dialogs_.dialog.file_kinds[toggle.file_kind];
            }
            break;
    }
    rebuild_dialog();
}

void App::close_dialog(HostState& host) {
    if (!dialogs_.dialog.message) {
        if (dialogs_.dialog.open == ServicesDialog::AppMenuOffer) {
            app_settings.integration = OfferState::Never;
            store_app_settings(host);
        } else if (dialogs_.dialog.open == ServicesDialog::DefaultPlayerOffer) {
            app_settings.default_player = OfferState::Never;
            store_app_settings(host);
        }
    }
    dismiss_dialog();
    rebuild_dialog();
}

void App::dismiss_dialog() {
    if (dialogs_.dialog.open == ServicesDialog::ThemeEntry) revert_theme_preview();
    dialogs_.dialog.open.reset();
    dialogs_.dialog.message.reset();
}

void App::dialog_back() {
    if (!dialogs_.dialog.open || dialogs_.dialog.open == ServicesDialog::AppMenuOffer ||
        dialogs_.dialog.open == ServicesDialog::Settings || dialogs_.dialog.open == ServicesDialog::ClearHistory) {
        return;
    }
    if (dialogs_.dialog.open == ServicesDialog::ThemeEntry) revert_theme_preview();
    dialogs_.dialog.message.reset();
    dialogs_.dialog.updates_from_settings = false;
    dialogs_.dialog.open = ServicesDialog::Settings;
    rebuild_dialog();
}

}  // namespace slx
