// Reading and writing the App's own settings items: the first-run state in
// "settings/setup" and the preferences in "settings/app".

#include <string>

#include "app/app.hpp"
#include "app/settings_item.hpp"
#include "host/walk.hpp"

namespace slx {

void App::load_setup(HostState& host) {
    if (auto stored = settings_item::read(host.storage, setup::key, setup::parse)) {
        setup = std::move(*stored);
        // A stored player face waits for the restored queue to decide
        // whether the library follows.
        if (setup.face == Face::Player) setup.library_when_restored = true;
    } else {
        setup = SetupState{};
        setup.first_run = true;
        setup.face = Face::Library;
        setup.dirty = true;
    }
    ui.lib.set_mode(ui, setup.face == Face::Player ? LibFace::Player : LibFace::Library);
}

void App::setup_step(HostState& host) {
    if (setup.library_when_restored && persistence_.queue_restored) {
        setup.library_when_restored = false;
        if (!playback_.session && playback_.queue.entries().empty() && ui.lib.face == LibFace::Player)
            ui.lib.set_mode(ui, LibFace::Library);
    }
    // Once, when the library's stores are read: a library without folders
    // starts with the user's music and videos folders. Folders named on the
    // command line count, though their walks have not reached the library.
    if (setup.folders == FolderStep::Todo && persistence_.started) {
        setup.folders = FolderStep::Done;
        setup.dirty = true;
        if (library.roots.empty() && host.roots.empty()) {
            const walk::DefaultRoots defaults = walk::default_roots();
            for (const std::string& path : defaults.paths) walk::scan_if_dir(host, path);
            if (defaults.note) {
                setup.note = *defaults.note;
                show_message(*defaults.note, host.now_us());
            } else {
                setup.note.clear();
            }
        }
    }
    // The face follows the screen shown, so the next run opens on it.
    const Face shown = ui.lib.face == LibFace::Library ? Face::Library : Face::Player;
    if (setup.face != shown) {
        setup.face = shown;
        setup.dirty = true;
    }
    if (setup.dirty) {
        setup.dirty = false;
        settings_item::write(host.storage, setup::key, setup::to_text(setup));
    }
}

void App::load_app_settings(HostState& host) {
    if (auto stored = settings_item::read(host.storage, app_settings_key, AppSettings::parse)) {
        app_settings = std::move(*stored);
    }
}

void App::store_app_settings(HostState& host) const {
    settings_item::write(host.storage, app_settings_key, write_app_settings(app_settings));
}

}  // namespace slx
