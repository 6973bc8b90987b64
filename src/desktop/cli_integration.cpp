// --integration: the app-menu entry of an AppImage copy added, removed or
// reported, without a window.

#include <cstdio>

#include "desktop/cli.hpp"
#include "desktop/cli_print.hpp"
#include "host/update_context.hpp"

namespace slx::cli {

int integration(const CommandLine& line, std::string_view action) {
    // The service is built from the --update-manifest value, or from whatever manifest_url gives
    // without one. If building fails, the command ends with status 1 before anything reaches
    // standard output.
    auto service = update::service(update::manifest_url(line.update_manifest), {});
    if (!service) {
        print_line(stderr, "solvane: " + service.error());
        return 1;
    }
    // The installation's name is printed first for every action, status included.
    print_line(stdout, std::string((*service)->install().name()) + " installation");
    const MenuStatus menu = (*service)->menu_status();
    if (action == "status") {
        switch (menu) {
            case MenuStatus::NotAvailable: print_line(stdout, "not applicable here"); return 11;
            case MenuStatus::Absent: print_line(stdout, "not in the app menu"); return 10;
            case MenuStatus::Present: print_line(stdout, "in the app menu"); return 0;
        }
    }
    // Only add and remove reach this point, and neither can act on an installation without an
    // app-menu entry.
    if (menu == MenuStatus::NotAvailable) {
        print_line(stderr, "solvane: this installation has no app-menu entry to change");
        return 11;
    }
    // Any action other than "add" removes the entry.
    const bool add = action == "add";
    if (auto changed = (*service)->set_menu_entry(add); !changed) {
        print_line(stderr, "solvane: " + changed.error());
        return 1;
    }
    print_line(stdout, add ? "added to the app menu" : "removed from the app menu");
    return 0;
}

}  // namespace slx::cli
