#include <cstdio>
#include <cstdlib>

#include "desktop/desktop_app.hpp"
#include "host/fonts/system_fonts.hpp"
#include "host/storage.hpp"
#include "par/worker_pool.hpp"

namespace slx::desktop {

int run(CommandLine command_line, const std::string& data_dir) {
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
    // The update service is later work; a hardware decoder provider too.
    int status = 0;
    {
        DesktopParts parts;
        parts.reduce_motion = reduce_motion_requested(std::getenv("SLX_REDUCE_MOTION"));
        DesktopApp app(std::move(command_line), data_dir, **shell, std::move(parts));
        // Characters the built-in faces lack come from the system's fonts.
        app.app.set_font_fallback(SystemFonts::from_environment());
        app.app.redraw_all();
        run_loop(app, **shell);
        status = app.run_state().exit_status;
    }
    return status;
}

}  // namespace slx::desktop
