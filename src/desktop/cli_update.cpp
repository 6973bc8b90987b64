// --update-now: one update check and, when this copy can install the offered
// file itself, its download and install, without a window.

#include <atomic>
#include <cstdio>
#include <variant>

#include "desktop/cli.hpp"
#include "desktop/cli_print.hpp"
#include "host/build_info.hpp"
#include "host/update_context.hpp"
#include "update/install.hpp"

namespace slx {

using cli::print_line;

namespace update {

// The shared_ptr lets every copy of the callback share one last-printed count. A line is printed
// at the end (done == total) or once done is at least a tenth of total past the last line. With
// total 1000, lines come at 100, 200, and so on, and at 1000. With total under 10 the step is 0,
// so every call prints.
UpdateProgress print_progress() {
    auto last = std::make_shared<uint64_t>(0);
    return [last](uint64_t done, uint64_t total) {
        if (done != total && done < *last + total / 10) return;
        *last = done;
        print_line(stdout, "  " + std::to_string(done) + " / " + std::to_string(total) + " bytes");
    };
}

}  // namespace update

namespace cli {

int update_now(const CommandLine& line, const std::vector<std::string>& relaunch_arguments) {
    // The location comes from --update-manifest or from manifest_url's own default; when neither
    // gives one, the command ends with status 1.
    const auto location = update::manifest_url(line.update_manifest);
    if (!location) {
        print_line(stderr, "solvane: no update manifest is configured");
        return 1;
    }
    auto context = update::context(*location, relaunch_arguments);
    if (!context) {
        print_line(stderr, "solvane: " + context.error());
        return 1;
    }
    // This header line goes to standard output before the check, so a failed check still shows
    // which copy and manifest were used.
    print_line(stdout, "solvane " + std::string(build::version) + " (" + std::string(context->install.name()) +
                           "), manifest " + *location);
    auto outcome = update::check_for_update(*context);
    if (!outcome) {
        print_line(stderr, "solvane: could not check for updates: " + outcome.error().fmt());
        return 1;
    }
    // An up-to-date check answers 10, as the --help text lists.
    if (const auto* latest = std::get_if<UpToDate>(&*outcome)) {
        print_line(stdout, "up to date (latest is " + latest->latest.fmt() + ")");
        return 10;
    }
    const auto& offer = std::get<UpdateOffer>(*outcome);
    // An advice offer means this copy cannot install the update itself. The text, and the link
    // when there is one, are printed and the command answers 11.
    if (const auto* advice = std::get_if<UpdateOffer::Advice>(&offer.kind)) {
        print_line(stdout, advice->version.fmt() + " is available. " + advice->text +
                               (advice->link ? " " + *advice->link : std::string()));
        return 11;
    }
    const auto& downloadable = std::get<UpdateOffer::Downloadable>(offer.kind);
    print_line(stdout, downloadable.version.fmt() + " is available: downloading " + downloadable.entry.name);
    // A headless run has nothing to cancel with, so the flag stays false for the whole download.
    const std::atomic<bool> never_cancelled{false};
    const auto installed =
        update::download_and_install(*context, downloadable.entry, never_cancelled, update::print_progress());
    if (!installed) {
        print_line(stderr, "solvane: the update was not installed: " + installed.error().fmt());
        return 1;
    }
    // The installed file only takes effect at the next start; the running process is not replaced,
    // and the command answers 0.
    print_line(stdout, "installed and verified (" + installed->fmt() + "); it runs from the next start");
    return 0;
}

}  // namespace cli
}  // namespace slx
