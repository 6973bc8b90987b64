#pragma once

// The host's update service: what the application reads of the updater
// (its status, the app-menu entry, the default player) and the requests it
// makes of it. The application sees only `UpdateServiceHost`, so tests can
// script it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/clock.hpp"
#include "update/menu_entry.hpp"
#include "update/update_check.hpp"

namespace slx {

// The updater's status as the application shows it.
struct ServiceStatus {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct UpToDate {
        bool operator==(const UpToDate&) const = default;
    };
    // The user asked for an update on a copy that something else updates.
    struct Managed {
        std::string note;
        bool operator==(const Managed&) const = default;
    };
    struct Offer {
        std::string version;
        // Set when this copy cannot install the update itself.
        std::optional<std::string> advice;
        std::optional<std::string> further;
        bool operator==(const Offer&) const = default;
    };
    struct Downloading {
        uint64_t done = 0;
        uint64_t total = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Installing {
        bool operator==(const Installing&) const = default;
    };
    struct Installed {
        std::string version;
        bool operator==(const Installed&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Idle, Checking, UpToDate, Managed, Offer, Downloading, Installing, Installed, Failed> state;

    bool operator==(const ServiceStatus&) const = default;
};

// Whether the app menu lists this copy.
enum class MenuStatus : uint8_t {
    // No AppImage, or another program's entry stands in the way.
    NotAvailable = 0,
    Absent = 1,
    // Ours, whether it names this AppImage or another path.
    Present = 2,
};

// What the settings say beside the default-player choice.
struct DefaultsNote {
    std::optional<std::string> note;
    // False where the program can only open the system's own settings.
    bool can_set = true;

    bool operator==(const DefaultsNote&) const = default;
};

// The service as the application uses it, on the main thread only.
class UpdateServiceHost {
public:
    virtual ~UpdateServiceHost() = default;

    virtual ServiceStatus status() const = 0;
    virtual std::string own_version() const = 0;
    // Whether a manifest location is configured: without one there is
    // nothing to check, and no check or update offer is made.
    virtual bool checks_available() const = 0;
    // The note of a copy that something else updates, if it is one.
    virtual std::optional<std::string> managed_note() const = 0;
    // While set, the status is `Managed`.
    virtual void show_managed(bool shown) = 0;

    // Starts a check unless a check or a download runs.
    virtual void check() = 0;
    // Shows the last offer again (or idle) after a finished check.
    virtual void restore_status() = 0;
    // Downloads and installs the offered version.
    virtual void download() = 0;
    virtual void cancel_download() = 0;
    // Asks for the installed version to start once the window has closed;
    // the error is the reason it cannot.
    virtual std::expected<void, std::string> request_restart() = 0;
    virtual bool restart_requested() const = 0;
    // Starts the installed version, once the window is gone.
    virtual std::expected<void, std::string> relaunch() const = 0;

    virtual MenuStatus menu_status() = 0;
    virtual DefaultsNote defaults_status() = 0;
    virtual std::expected<void, std::string> set_menu_entry(bool add) = 0;
    // The number of kinds of files registered.
    virtual std::expected<size_t, std::string> set_default_player(const std::vector<std::string>& kind_ids) = 0;
};

// Where this copy's app-menu entry can live.
struct MenuPlace {
    struct None {};
    struct WindowsPortable {
        std::string program;
    };
    struct AppImage {
        std::string appimage;
        std::string data_home;
    };
    std::variant<None, WindowsPortable, AppImage> place;
};

class UpdateService final : public UpdateServiceHost {
public:
    struct Options {
        std::shared_ptr<const MonotonicClock> clock = system_clock();
        std::shared_ptr<CommandRunner> runner = std::make_shared<SpawnRunner>();
    };

    // Starts no check; rewrites our menu entry when it names another path
    // (the AppImage was moved).
    explicit UpdateService(UpdateContext context, Options options);
    explicit UpdateService(UpdateContext context) : UpdateService(std::move(context), Options{}) {}

    ServiceStatus status() const override;
    std::string own_version() const override;
    bool checks_available() const override { return !check_.context().manifest_url.empty(); }
    std::optional<std::string> managed_note() const override { return managed_note_; }
    void show_managed(bool shown) override { managed_shown_ = shown; }
    void check() override;
    void restore_status() override;
    void download() override;
    void cancel_download() override;
    std::expected<void, std::string> request_restart() override;
    bool restart_requested() const override { return restart_requested_; }
    MenuStatus menu_status() override;
    DefaultsNote defaults_status() override;
    std::expected<void, std::string> set_menu_entry(bool add) override;
    std::expected<size_t, std::string> set_default_player(const std::vector<std::string>& kind_ids) override;

    std::expected<void, std::string> relaunch() const override;

    const InstallKind& install() const { return check_.context().install; }
    const MenuPlace& menu_place() const { return menu_place_; }

private:
    struct CachedMenuStatus {
        MenuStatus status;
        MonotonicClock::Instant read_at;
    };

    UpdateCheck check_;
    MenuPlace menu_place_;
    std::optional<std::string> managed_note_;
    bool managed_shown_ = false;
    bool restart_requested_ = false;
    std::optional<CachedMenuStatus> menu_cache_;
    Options options_;
};

}  // namespace slx
