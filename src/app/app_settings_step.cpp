// Reading and writing the App's own settings items: the first-run state in
// "settings/setup" and the preferences in "settings/app".

#include <span>
#include <string>

#include "app/app.hpp"
#include "app/settings_item.hpp"
#include "host/storage.hpp"

namespace slx {

namespace {

bool store_text(const Storage& storage, std::string_view key, const std::string& text) {
    return storage::write_atomic(storage, key,
                                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

void App::setup_step(HostState& host) {
    if (!setup.loaded) {
        if (auto stored = settings_item::read(host.storage, setup::key, setup::parse)) {
            setup = std::move(*stored);
            // Only the player screen exists, so a stored player face waits
            // for the restored queue to decide whether the library follows.
            if (setup.face == Face::Player) setup.library_when_restored = true;
        } else {
            setup = SetupState{};
            setup.first_run = true;
            setup.face = Face::Library;
            setup.dirty = true;
        }
        setup.loaded = true;
    }
    if (setup.library_when_restored && queue_restored) setup.library_when_restored = false;
    if (setup.face == Face::Unset) {
        setup.face = Face::Library;
        setup.dirty = true;
    }
    if (setup.dirty) {
        setup.dirty = false;
        store_text(host.storage, setup::key, setup::to_text(setup));
    }
}

void App::load_app_settings(HostState& host) {
    if (app_settings_loaded) return;
    app_settings_loaded = true;
    if (auto stored = settings_item::read(host.storage, app_settings_key, AppSettings::parse)) {
        app_settings = std::move(*stored);
    }
}

void App::store_app_settings(HostState& host) const {
    // A failed write is not reported: the values stay in memory and the next
    // change writes them again.
    store_text(host.storage, app_settings_key, write_app_settings(app_settings));
}

}  // namespace slx
