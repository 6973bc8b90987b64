#include <cstdio>
#include <cstdlib>

#include "desktop/desktop_app.hpp"
#include "desktop/script.hpp"
#include "host/fonts/system_fonts.hpp"
#include "host/storage.hpp"
#include "host/update_context.hpp"
#include "par/worker_pool.hpp"

namespace slx::desktop {

int run(CommandLine command_line, const std::string& data_dir, std::vector<std::string> relaunch_arguments) {
    auto shell = open_sdl_shell();
    if (!shell) {
        const std::string line = "solvane: cannot open a window: " + shell.error() + "\n";
        std::fputs(line.c_str(), stderr);
        return 1;
    }
    // Installed once per process and never released: its threads may outlive the window.
    par::install_pool(*new par::WorkerPool(par::WorkerPool::default_workers()));
    // Writes cut short by a crash leave their temporary files behind.
    storage::sweep_stale_temporaries(Storage{data_dir});
    // Scripted runs check for nothing unless asked to.
    std::unique_ptr<UpdateServiceHost> update_service;
    if (!script::setup(command_line, {}) || command_line.app_services) {
        auto service = update::service(update::manifest_url(command_line.update_manifest), relaunch_arguments);
        if (!service) {
            std::fputs(("solvane: " + service.error() + "\n").c_str(), stderr);
            return 1;
        }
        update_service = std::move(*service);
    }
    int status = 0;
    {
        DesktopParts parts;
        parts.update_service = std::move(update_service);
        parts.reduce_motion = reduce_motion_requested(std::getenv("SLX_REDUCE_MOTION"));
        DesktopApp app(std::move(command_line), data_dir, **shell, std::move(parts));
        // Characters the built-in faces lack come from the system's fonts.
        app.app.set_font_fallback(SystemFonts::from_environment());
        app.app.redraw_all();
        run_loop(app, **shell);
        status = app.run_state().exit_status;
        update_service = std::move(app.host.update_service);
    }
    // Only now is the instance lock free for the new version to take.
    if (update_service && update_service->restart_requested()) {
        if (auto started = update_service->relaunch(); !started) {
            std::fputs(("solvane: could not start the new version: " + started.error() + "\n").c_str(), stderr);
        }
    }
    return status;
}

}  // namespace slx::desktop
