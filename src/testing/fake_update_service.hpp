/*
 * A scripted UpdateServiceHost in which the status the application sees is the `scripted` field,
 * which check and restore_status overwrite. status reports Managed instead while a managed note is
 * set and show_managed has turned it on. Every action the application takes is appended to
 * `calls`. The menu and default-player calls also keep their arguments and fail with any error
 * text the test sets. request_restart succeeds only while the scripted status is Installed, and
 * relaunch always succeeds.
 */
#pragma once

// An update service without network or files: the test sets the status and
// the answers, and reads back the calls the application made.

#include <string>
#include <vector>

#include "host/update_service.hpp"

namespace slx::test {

class FakeUpdateService final : public UpdateServiceHost {
public:
    enum class Call { Check, RestoreStatus, Download, CancelDownload, RequestRestart, SetMenuEntry, SetDefaultPlayer };

    ServiceStatus status() const override {
        if (managed_shown && managed) return {ServiceStatus::Managed{*managed}};
        return scripted;
    }
    std::string own_version() const override { return version; }
    bool checks_available() const override { return checks; }
    std::optional<std::string> managed_note() const override { return managed; }
    void show_managed(bool shown) override { managed_shown = shown; }

    void check() override {
        calls.push_back(Call::Check);
        // The status stays Checking until the test assigns another one; nothing here moves it on.
        scripted = {ServiceStatus::Checking{}};
    }
    void restore_status() override {
        calls.push_back(Call::RestoreStatus);
        scripted = restored;
    }
    void download() override { calls.push_back(Call::Download); }
    void cancel_download() override { calls.push_back(Call::CancelDownload); }
    std::expected<void, std::string> request_restart() override {
        calls.push_back(Call::RequestRestart);
        // A refused restart is still recorded in calls, and restart stays false.
        if (!std::holds_alternative<ServiceStatus::Installed>(scripted.state)) {
            return std::unexpected("there is no installed update to start");
        }
        restart = true;
        return {};
    }
    bool restart_requested() const override { return restart; }
    std::expected<void, std::string> relaunch() const override { return {}; }

    MenuStatus menu_status() override { return menu; }
    DefaultsNote defaults_status() override { return defaults; }
    std::expected<void, std::string> set_menu_entry(bool add) override {
        calls.push_back(Call::SetMenuEntry);
        menu_requests.push_back(add);
        // A set error fails the request after it is recorded and leaves `menu` unchanged.
        if (menu_error) return std::unexpected(*menu_error);
        menu = add ? MenuStatus::Present : MenuStatus::Absent;
        return {};
    }
    std::expected<size_t, std::string> set_default_player(const std::vector<std::string>& kind_ids) override {
        calls.push_back(Call::SetDefaultPlayer);
        default_requests.push_back(kind_ids);
        if (default_error) return std::unexpected(*default_error);
        // Without a `registered` override, every id counts as registered, e.g. three ids give 3.
        return registered.value_or(kind_ids.size());
    }

    // What the application reads.
    ServiceStatus scripted{ServiceStatus::Idle{}};
    // What `restore_status` shows.
    ServiceStatus restored{ServiceStatus::Idle{}};
    std::string version = "1.0.0-rc9.1";
    bool checks = true;
    std::optional<std::string> managed;
    bool managed_shown = false;
    MenuStatus menu = MenuStatus::NotAvailable;
    DefaultsNote defaults;
    std::optional<std::string> menu_error;
    std::optional<std::string> default_error;
    // The count the registration reports; the number of ids when unset.
    std::optional<size_t> registered;
    // Set only by a successful request_restart, and read back through restart_requested.
    bool restart = false;

    std::vector<Call> calls;
    std::vector<bool> menu_requests;
    std::vector<std::vector<std::string>> default_requests;
};

}  // namespace slx::test
