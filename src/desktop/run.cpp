#include <cstdio>

#include "desktop/desktop_app.hpp"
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
    // Scripted runs, the update service, the decoder factory, the App (with
    // SLX_REDUCE_MOTION), its system fonts and the dialog record are made here.
    int status = 0;
    {
        DesktopApp app(std::move(command_line), data_dir, **shell);
        run_loop(app, **shell);
        status = app.exit_status;
    }
    return status;
}

}  // namespace slx::desktop
