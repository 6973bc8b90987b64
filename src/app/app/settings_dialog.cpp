// The services dialog's commands: opening the Settings list, its buttons and
// check rows, closing and going back. Every command ends by rebuilding the
// model, so the action and toggle lists always match what is shown. Actions
// that need the update service do nothing at all while the host has none.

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

// Rebuilds the dialog from services::build_dialog. Buttons and rows later index the actions and
// toggles kept here. When there is nothing to show, both lists are cleared and the model is
// dropped, so old indexes cannot act.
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
    // The model is copied into now_playing, then moved out as the result.
    now_playing.dialog = built->model;
    return std::move(built->model);
}

// Opens the Settings list fresh, with no message and no return action.
void App::open_settings() {
    dialogs_.dialog.message.reset();
    dialogs_.dialog.return_action.reset();
    dialogs_.dialog.open = ServicesDialog::Settings;
    rebuild_dialog();
}

void App::return_from_audio_panel() {
    dialogs_.dialog.message.reset();
    // AudioSettings stays the return action after coming back from the audio panel.
    dialogs_.dialog.return_action = DialogAction::AudioSettings;
    dialogs_.dialog.open = ServicesDialog::Settings;
    rebuild_dialog();
}

void App::apply_setting(HostState& host, uint8_t button, int64_t now_us) {
    // An index past the action list is ignored, and nothing is rebuilt.
    if (button >= dialogs_.dialog.actions.size()) return;
    switch (dialogs_.dialog.actions[button]) {
        case DialogAction::Close: dismiss_dialog(host); break;
        case DialogAction::AudioSettings:
            // The dialog closes while the audio panel is open; the return action records where to
            // come back to.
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
            // A theme that fails to apply returns before the rebuild.
            if (!apply_theme(host, now_us)) return;
            break;
        case DialogAction::ResetTheme: reset_theme(host); break;
        case DialogAction::PreviewTheme: preview_theme(host); break;
        case DialogAction::ConfirmClearHistory: {
            library.clear_history();
            StorageItemStore store(host.storage);
            // The history is saved at once, stamped with the current time, before the dialog
            // closes.
            library.save_history(store, now_us);
            dismiss_dialog(host);
            show_message("History cleared", now_us);
            break;
        }
        default:
            // Every other action needs the update service: without one nothing changes.
            if (!apply_service_action(host, dialogs_.dialog.actions[button], now_us)) return;
            break;
    }
    rebuild_dialog();
}

void App::toggle_dialog_row(HostState& host, uint8_t row, int64_t now_us) {
    // A row past the toggle list is ignored.
    if (row >= dialogs_.dialog.toggles.size()) return;
    // Copied, because the rebuild replaces the toggle list.
    const DialogToggle toggle = dialogs_.dialog.toggles[row];
    dialogs_.dialog.message.reset();
    switch (toggle.kind) {
        case DialogToggle::Kind::AutoCheck:
            app_settings.auto_check = !app_settings.auto_check;
            store_app_settings(host);
            break;
        case DialogToggle::Kind::MenuEntry: set_app_menu_entry(host, now_us); break;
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
            // File-kind toggles change only the dialog's own list and are not stored as settings.
            if (toggle.file_kind < dialogs_.dialog.file_kinds.size()) {
                dialogs_.dialog.file_kinds[toggle.file_kind] = !dialogs_.dialog.file_kinds[toggle.file_kind];
            }
            break;
    }
    rebuild_dialog();
}

void App::close_dialog(HostState& host) {
    // Closing an offer with no message showing records Never, so that offer is not made again.
    // With a message showing, closing only dismisses it.
    if (!dialogs_.dialog.message) {
        if (dialogs_.dialog.open == ServicesDialog::AppMenuOffer) {
            app_settings.integration = OfferState::Never;
            store_app_settings(host);
        } else if (dialogs_.dialog.open == ServicesDialog::DefaultPlayerOffer) {
            app_settings.default_player = OfferState::Never;
            store_app_settings(host);
        }
    }
    dismiss_dialog(host);
    rebuild_dialog();
}

void App::dismiss_dialog(HostState& host) {
    // Leaving the theme entry dialog undoes its preview.
    if (dialogs_.dialog.open == ServicesDialog::ThemeEntry) revert_theme_preview();
    dialogs_.dialog.open.reset();
    dialogs_.dialog.message.reset();
    UpdateSnapshot& updates = dialogs_.updates;
    // A seen installed update does not reopen the dialog.
    if (std::holds_alternative<ServiceStatus::Installed>(updates.status.state)) {
        dialogs_.offer_run.last_offered_seen = offers::installed_marker;
    }
    UpdateServiceHost* service = host.update_service.get();
    // Without an update service, dismissing ends after the local state is cleared.
    if (service == nullptr) return;
    service->show_managed(false);
    // After an up-to-date or failed check, the service is asked to restore its status. In every
    // case the cached status is then refreshed from the service.
    if (std::holds_alternative<ServiceStatus::UpToDate>(updates.status.state) ||
        std::holds_alternative<ServiceStatus::Failed>(updates.status.state)) {
        service->restore_status();
    }
    updates.status = service->status();
}

void App::dialog_back() {
    // Back does nothing when no dialog is open, or on the app menu offer, Settings or clear
    // history. Every other dialog returns to Settings.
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
