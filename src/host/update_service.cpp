/*
 * Implements UpdateServiceHost over an UpdateCheck. status converts the check's state into what
 * the application shows, unless the managed note is shown. The check, download and cancel requests
 * go to the check. The menu and default-player calls go to the integration functions with a menu
 * place chosen once from the install kind. The menu status is cached for a second and dropped
 * whenever a change is made.
 */
#include "host/update_service.hpp"

#include "host/build_info.hpp"
#include "host/integration.hpp"
#include "update/relaunch.hpp"
#include "update/update_download.hpp"

namespace slx {
namespace {

constexpr std::string_view flatpak_note = "Solvane from Flatpak is updated through Flatpak or your software store.";

// Only portable and AppImage copies have a menu place; an AppImage also needs a data home, and
// without one it gets None like every other kind.
MenuPlace place_for(const InstallKind& install) {
    switch (install.kind) {
        case InstallKind::Kind::Portable: return {MenuPlace::WindowsPortable{install.path}};
        case InstallKind::Kind::AppImage:
            if (auto home = menu_entry::data_home()) return {MenuPlace::AppImage{install.path, std::move(*home)}};
            return {};
        default: return {};
    }
}

ServiceStatus converted(const UpdateStatus& status) {
    struct Convert {
        ServiceStatus operator()(const UpdateStatus::Idle&) const { return {ServiceStatus::Idle{}}; }
        ServiceStatus operator()(const UpdateStatus::Checking&) const { return {ServiceStatus::Checking{}}; }
        ServiceStatus operator()(const UpdateStatus::UpToDate&) const { return {ServiceStatus::UpToDate{}}; }
        ServiceStatus operator()(const UpdateStatus::Available& available) const {
            // An Advice offer keeps its text and link; otherwise the offer is read as Downloadable
            // and carries only the version.
            if (const auto* advice = std::get_if<UpdateOffer::Advice>(&available.offer.kind)) {
                return {ServiceStatus::Offer{advice->version.fmt(), advice->text, advice->link}};
            }
            return {
                ServiceStatus::Offer{std::get<UpdateOffer::Downloadable>(available.offer.kind).version.fmt(), {}, {}}};
        }
        ServiceStatus operator()(const UpdateStatus::Downloading& downloading) const {
            return {ServiceStatus::Downloading{downloading.done, downloading.total}};
        }
        ServiceStatus operator()(const UpdateStatus::Installing&) const { return {ServiceStatus::Installing{}}; }
        ServiceStatus operator()(const UpdateStatus::Installed& installed) const {
            return {ServiceStatus::Installed{installed.version.fmt()}};
        }
        ServiceStatus operator()(const UpdateStatus::Failed& failed) const {
            return {ServiceStatus::Failed{failed.message}};
        }
    };
    return std::visit(Convert{}, status.state);
}

}  // namespace

// Members initialise in declaration order, so check_ exists before menu_place_ reads its install
// kind; options_ is used only in the body, after it is set.
UpdateService::UpdateService(UpdateContext context, Options options)
    : check_(std::make_shared<const UpdateContext>(std::move(context))),
      menu_place_(place_for(check_.context().install)),
      options_(std::move(options)) {
    if (install().kind == InstallKind::Kind::Flatpak) managed_note_ = std::string(flatpak_note);
    if (const auto* appimage = std::get_if<MenuPlace::AppImage>(&menu_place_.place)) {
        // The AppImage was moved: its entry follows it; a failure leaves the old one.
        const auto entry = menu_entry::status(appimage->data_home, appimage->appimage);
        // Only a Stale entry, ours under another path, is rewritten; add's result is dropped.
        if (std::holds_alternative<MenuEntryStatus::Stale>(entry.state)) {
            (void)menu_entry::add(appimage->data_home, appimage->appimage, *options_.runner);
        }
    }
}

ServiceStatus UpdateService::status() const {
    // While show_managed is set the note replaces the check's status, empty if the copy has no
    // note.
    if (managed_shown_) return {ServiceStatus::Managed{managed_note_.value_or(std::string())}};
    return converted(check_.status());
}

std::string UpdateService::own_version() const { return std::string(build::version); }

void UpdateService::check() { check_.spawn(); }

void UpdateService::restore_status() { check_.restore_status(); }

void UpdateService::download() { UpdateDownload::spawn(check_); }

void UpdateService::cancel_download() { check_.cancel(); }

std::expected<void, std::string> UpdateService::request_restart() {
    // A restart is recorded only once an update is installed; the start itself happens later in
    // relaunch.
    if (!std::holds_alternative<UpdateStatus::Installed>(check_.status().state)) {
        return std::unexpected("there is no installed update to start");
    }
    restart_requested_ = true;
    return {};
}

MenuStatus UpdateService::menu_status() {
    const auto now = options_.clock->now();
    // A reading less than a second old is reused; a clock reading earlier than the cache's also
    // keeps it rather than rereading.
    if (menu_cache_ && (now < menu_cache_->read_at || now - menu_cache_->read_at < std::chrono::seconds(1))) {
        return menu_cache_->status;
    }
    const MenuStatus status = integration::read_menu_status(menu_place_);
    menu_cache_ = CachedMenuStatus{status, now};
    return status;
}

DefaultsNote UpdateService::defaults_status() { return integration::defaults_note(install(), menu_status()); }

std::expected<void, std::string> UpdateService::set_menu_entry(bool add) {
    // The cache is dropped first so the next menu_status rereads after the change, whether it
    // succeeded or not.
    menu_cache_.reset();
    return integration::change_menu_entry(menu_place_, add, *options_.runner);
}

std::expected<size_t, std::string> UpdateService::set_default_player(const std::vector<std::string>& kind_ids) {
    menu_cache_.reset();
    return integration::register_default_player(install(), menu_place_, kind_ids, *options_.runner);
}

std::expected<void, std::string> UpdateService::relaunch() const {
    if (auto started = update::start_installed(check_); !started) return std::unexpected(started.error().fmt());
    return {};
}

}  // namespace slx
