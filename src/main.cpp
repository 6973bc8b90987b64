// The solvane program.

#include <csignal>
#include <string>
#include <vector>

#include "core/picture/plane_copy.hpp"
#include "desktop/cli.hpp"
#include "host/alsa_pcm.hpp"

int main(int argc, char** argv) {
    // A closed pipe or socket is an error value for its writer, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Process-wide set-up that must come before any thread starts goes here.
    // ALSA's own messages stay quiet; a machine without sound says so in one line.
    slx::alsa_pcm::silence_errors();
    slx::keep_plane_blocks_in_heap();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return slx::cli::run(args);
}
