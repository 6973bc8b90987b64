// The update service as the App uses it: the per-frame offers (a newer
// version, the app-menu entry, the default player), the checks started by
// hand, and the dialog actions that need the service. Without a service
// none of this does anything.

#include <algorithm>

#include <algorithm>

#include "app/app.hpp"
#include "core/utf8.hpp"
#include "host/clock.hpp"
#include "host/integration.hpp"

namespace slx {

namespace offers {

// Returns true, meaning offers may be shown, when the value is null, not valid UTF-8, empty or
// exactly "0". Any other text, such as "1" or "yes", returns false.
bool allowed(const char* value) {
    if (value == nullptr || !utf8::is_valid(value)) return true;
    const std::string_view text = value;
    return text.empty() || text == "0";
}

}  // namespace offers

namespace {

template <typename State>
bool status_is(const ServiceStatus& status) {
    return std::holds_alternative<State>(status.state);
}

// The version an offer or an installed update names, if any.
std::optional<std::string> named_version(const ServiceStatus& status) {
    // Only the Offer and Installed states carry a version. Every other state gives nullopt.
    if (const auto* offer = std::get_if<ServiceStatus::Offer>(&status.state)) return offer->version;
    if (const auto* installed = std::get_if<ServiceStatus::Installed>(&status.state)) return installed->version;
    return std::nullopt;
}

// Both default-player dialogs count here: the offer asked on its own and the one opened as
// DefaultPlayer. This lets "No thanks" in either record the default-player answer rather than the
// app-menu one.
bool is_default_player_dialog(std::optional<ServicesDialog> open) {
    return open == ServicesDialog::DefaultPlayer || open == ServicesDialog::DefaultPlayerOffer;
}

}  // namespace

void App::refresh_update_snapshot(UpdateServiceHost& service) {
    UpdateSnapshot& snapshot = dialogs_.updates;
    snapshot.service_present = true;
    snapshot.own_version = service.own_version();
    snapshot.checks_available = service.checks_available();
    snapshot.menu = service.menu_status();
    snapshot.defaults = service.defaults_status();
    snapshot.status = service.status();
    // offered_version is only replaced by a named version. It therefore keeps the last offered or
    // installed version while the status moves on to Downloading or Installing, and SkipVersion
    // later reads it.
    if (auto version = named_version(snapshot.status)) snapshot.offered_version = std::move(*version);
}

void App::start_update_check(HostState& host, UpdateServiceHost& service) {
    // last_check is stamped and stored even when only the managed note is shown, so a check by
    // hand also restarts the wait before the next automatic check.
    app_settings.last_check = clock::unix_seconds();
    // A copy that something else updates shows its note instead.
    if (service.managed_note()) {
        service.show_managed(true);
    } else {
        service.check();
    }
    // The status is copied at once, so the dialog shows the check or the note in the same frame
    // rather than on the next one.
    dialogs_.updates.status = service.status();
    store_app_settings(host);
}

void App::offer_step(HostState& host) {
    UpdateServiceHost* service = host.update_service.get();
    if (service == nullptr) {
        // Without a service only this flag is cleared; no offer, check or question runs.
        dialogs_.updates.service_present = false;
        return;
    }
    refresh_update_snapshot(*service);
    UpdateSnapshot& snapshot = dialogs_.updates;
    OfferRun& run = dialogs_.offer_run;
    DialogState& dialog = dialogs_.dialog;
    bool store = false;

    const int64_t now = clock::unix_seconds();
    const int64_t last = app_settings.last_check;
    // The automatic check starts at most once per run, and only from Idle. A last_check of 0
    // (never checked) or one later than now (the clock moved back) both count as due.
    if (snapshot.checks_available && app_settings.auto_check && !run.auto_check_started &&
        status_is<ServiceStatus::Idle>(snapshot.status) &&
        (last == 0 || last > now || now - last >= offers::check_interval_secs)) {
        // silent_check marks the result as the App's own, so the block below decides whether the
        // user sees it.
        run.silent_check = true;
        run.auto_check_started = true;
        app_settings.last_check = now;
        service->check();
        snapshot.status = service->status();
        store = true;
    }

    bool updates_wanted = false;
    if (run.silent_check) {
        // An up-to-date or failed result from an automatic check is quiet: restore_status undoes
        // it, so the Updates dialog later shows its idle text instead.
        if (status_is<ServiceStatus::UpToDate>(snapshot.status) || status_is<ServiceStatus::Failed>(snapshot.status)) {
            run.silent_check = false;
            service->restore_status();
            snapshot.status = service->status();
        } else if (const auto* offer = std::get_if<ServiceStatus::Offer>(&snapshot.status.state)) {
            run.silent_check = false;
            // An offer opens the dialog only when it is neither the skipped version nor one
            // already offered in this run.
            if (offer->version != app_settings.skipped && offer->version != run.last_offered_seen) {
                run.last_offered_seen = offer->version;
                updates_wanted = true;
            }
        }
    }
    // The marker in last_offered_seen makes the installed-update dialog open once per run, and
    // never again after it is closed.
    if (status_is<ServiceStatus::Installed>(snapshot.status) && run.last_offered_seen != offers::installed_marker) {
        run.last_offered_seen = offers::installed_marker;
        updates_wanted = true;
    }

    // A question waits while the user points or clicks, and while a failure
    // is on screen, which it would hide.
    const bool pointer_waiting = std::ranges::any_of(host.events, [](const UiEvent& e) {
        return std::holds_alternative<input::PointerPressed>(e) || std::holds_alternative<input::PointerReleased>(e) ||
               std::holds_alternative<input::PointerMoved>(e);
    });
    // Questions also wait on the run's pointer flags, on a toast and on a failed playback state.
    // The update dialog below does not depend on may_ask.
    const bool may_ask = !pointer_waiting && !run.pointer_this_frame && !run.pointer_held && !ui.toast &&
                         now_playing.state != PlaybackState::Failed;
    // The app-menu question is handled once per run, even when nothing ends up being asked. An
    // entry already present records Done and stores it. An absent entry is asked about only when
    // no update dialog is wanted and no dialog is open, and it is not asked again in this run.
    if (may_ask && !run.menu_question_handled && snapshot.menu != MenuStatus::NotAvailable) {
        run.menu_question_handled = true;
        if (app_settings.integration == OfferState::Ask) {
            if (snapshot.menu == MenuStatus::Present) {
                app_settings.integration = OfferState::Done;
                store = true;
            } else if (!updates_wanted && !dialog.open) {
                dialog.message.reset();
                dialog.open = ServicesDialog::AppMenuOffer;
            }
        }
    }

    // An open dialog means the offer is not shown. Because last_offered_seen is already set, the
    // offer is also not shown later in this run.
    if (updates_wanted && !dialog.open) {
        dialog.message.reset();
        dialog.updates_from_settings = false;
        dialog.open = ServicesDialog::Updates;
    }

    // This question is checked after the others in the same frame, so it never opens over a dialog
    // they opened.
    if (may_ask && !run.default_question_handled && !dialog.open && snapshot.offers_allowed && snapshot.defaults) {
        run.default_question_handled = true;
        if (app_settings.default_player == OfferState::Ask) {
            // Every file kind starts ticked.
            dialog.file_kinds.fill(true);
            dialog.message.reset();
            dialog.open = ServicesDialog::DefaultPlayerOffer;
        }
    }

    // The settings are written once, covering any of the changes made above.
    if (store) store_app_settings(host);
}

void App::check_for_updates_now(HostState& host) {
    UpdateServiceHost* service = host.update_service.get();
    if (service == nullptr || !service->checks_available()) return;
    DialogState& dialog = dialogs_.dialog;
    dialog.message.reset();
    dialog.updates_from_settings = false;
    dialog.open = ServicesDialog::Updates;
    // The Updates dialog opens even while the service is busy or has installed an update. In those
    // states it only shows the status and starts no check, so last_check is not stamped.
    const ServiceStatus status = service->status();
    dialogs_.updates.status = status;
    if (status_is<ServiceStatus::Checking>(status) || status_is<ServiceStatus::Downloading>(status) ||
        status_is<ServiceStatus::Installing>(status) || status_is<ServiceStatus::Installed>(status)) {
        return;
    }
    // Clearing silent_check keeps the outcome of this check on screen instead of letting it be
    // restored away as a quiet automatic result.
    dialogs_.offer_run.silent_check = false;
    start_update_check(host, *service);
}

void App::set_app_menu_entry(HostState& host, int64_t now_us) {
    UpdateServiceHost* service = host.update_service.get();
    if (service == nullptr || dialogs_.updates.menu == MenuStatus::NotAvailable) return;
    // Adds the entry when it is absent and removes it when it is present. A failure records
    // nothing. A success stores Done or Never, so the question is not asked again.
    const bool add = dialogs_.updates.menu == MenuStatus::Absent;
    if (auto changed = service->set_menu_entry(add); !changed) {
        show_message("Couldn't change the app menu (" + changed.error() +
                         "). Try again from Settings; if it keeps failing, your desktop may not allow apps to add "
                         "menu entries.",
                     now_us);
        return;
    }
    dialogs_.updates.menu = service->menu_status();
    app_settings.integration = add ? OfferState::Done : OfferState::Never;
    store_app_settings(host);
    show_message(add ? "Added to the app menu" : "Removed from the app menu", now_us);
}

bool App::apply_service_action(HostState& host, DialogAction action, int64_t now_us) {
    UpdateServiceHost* service = host.update_service.get();
    // Returns false when there is no service, or when the action is not one handled here. This
    // leaves the action to the caller.
    if (service == nullptr) return false;
    DialogState& dialog = dialogs_.dialog;
    // Any earlier error text is cleared before the action runs, so only this action's failure is
    // shown.
    dialog.message.reset();
    switch (action) {
        case DialogAction::CheckNow:
            dialogs_.offer_run.silent_check = false;
            start_update_check(host, *service);
            break;
        case DialogAction::UpdateNow: service->download(); break;
        case DialogAction::CancelDownload: service->cancel_download(); break;
        case DialogAction::RestartNow:
            // A refused restart is reported inside the dialog, which stays open.
            if (auto requested = service->request_restart(); !requested) {
                dialog.message = "Couldn't restart: " + requested.error() +
                                 ". Close Solvane and open it again to start the new version.";
            }
            break;
        case DialogAction::SkipVersion:
            // Records the version last named by an offer or install, which is not necessarily the
            // current status.
            app_settings.skipped = dialogs_.updates.offered_version;
            store_app_settings(host);
            dismiss_dialog(host);
            show_message("Skipped. You can still update from the right-click menu.", now_us);
            break;
        case DialogAction::AddToMenu:
            // On failure the integration answer stays Ask, and the dialog stays open showing the
            // error.
            if (auto added = service->set_menu_entry(true); !added) {
                dialog.message = "Couldn't add it: " + added.error() + ". You can try again from Settings.";
                break;
            }
            dialogs_.updates.menu = service->menu_status();
            app_settings.integration = OfferState::Done;
            store_app_settings(host);
            dismiss_dialog(host);
            show_message("Added to the app menu", now_us);
            break;
        case DialogAction::NoThanks: {
            const bool default_player = is_default_player_dialog(dialog.open);
            (default_player ? app_settings.default_player : app_settings.integration) = OfferState::Never;
            store_app_settings(host);
            dismiss_dialog(host);
            show_message(default_player ? "You can set it later in Settings." : "You can add it later in Settings.",
                         now_us);
            break;
        }
        case DialogAction::OpenDefaultPlayer:
            // return_action records which action opened the dialog.
            dialog.return_action = DialogAction::OpenDefaultPlayer;
            dialog.file_kinds.fill(true);
            dialog.open = ServicesDialog::DefaultPlayer;
            break;
        case DialogAction::ToggleMenuEntry: set_app_menu_entry(host, now_us); break;
        case DialogAction::OpenUpdates:
            dialog.return_action = DialogAction::OpenUpdates;
            check_for_updates_now(host);
            // Set after the call because check_for_updates_now clears this flag.
            dialog.updates_from_settings = true;
            break;
        case DialogAction::SetDefault: set_default_player(host, *service, now_us); break;
        case DialogAction::CheckAll: {
            // Toggles all the boxes together: all ticked unticks every box, otherwise every box is
            // ticked. For example, one unticked box leads to all being ticked.
            const bool all = std::ranges::all_of(dialog.file_kinds, [](bool ticked) { return ticked; });
            dialog.file_kinds.fill(!all);
            break;
        }
        default: return false;
    }
    return true;
}

void App::set_default_player(HostState& host, UpdateServiceHost& service, int64_t now_us) {
    DialogState& dialog = dialogs_.dialog;
    std::array<uint8_t, file_kind_count> ticked{};
    // The bools become 0 or 1 bytes in the form checked_kind_ids takes.
    std::ranges::transform(dialog.file_kinds, ticked.begin(), [](bool on) { return uint8_t{on}; });
    const auto ids = integration::checked_kind_ids(ticked);
    auto registered = service.set_default_player(ids);
    if (!registered) {
        dialog.message = "Couldn't set it: " + registered.error() +
                         ". You can set Solvane as the default yourself in your system's default-apps settings.";
        return;
    }
    // Done is stored before the note check, so the question is settled even when the platform
    // shows a note.
    app_settings.default_player = OfferState::Done;
    store_app_settings(host);
    const DefaultsNote note = service.defaults_status();
    // When the service cannot set defaults itself and gives a note, the note replaces the dialog's
    // text and the dialog stays open.
    if (!note.can_set && note.note) {
        dialog.message = *note.note;
        return;
    }
    dismiss_dialog(host);
    // The count is the larger of the kinds asked for and the number the service reports. For
    // example, one kind ticked with 3 registered reads "3 kinds of files".
    const size_t count = std::max(ids.size(), *registered);
    show_message("Solvane now opens " + std::to_string(count) + (count == 1 ? " kind of file" : " kinds of files"),
                 now_us);
}

}  // namespace slx
