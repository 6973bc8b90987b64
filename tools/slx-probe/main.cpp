// slx-probe: a command-line window into the demuxers and decoders. Its output
// formats are relied on by tests and benchmarks; keep them stable.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.hpp"
#include "core/picture/plane_copy.hpp"

// Dispatches on the first argument to one command handler, passing it the remaining arguments as a
// span over the local vector, and returns that handler's status as the exit code. The call to
// keep_plane_blocks_in_heap runs before any command. With no arguments, or a command name that
// matches none of the listed ones exactly, it prints the usage text through fail_usage and exits
// with the usage status. A name differing only in case, or a prefix such as "track", counts as
// unknown.
int main(int argc, char** argv) {
    slx::keep_plane_blocks_in_heap();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return slx::probe::fail_usage("missing command");
    const std::string& command = args[0];
    const auto rest = std::span<const std::string>(args).subspan(1);
    if (command == "tracks") return slx::probe::run_tracks(rest);
    if (command == "packets") return slx::probe::run_packets(rest);
    if (command == "loudness") return slx::probe::run_loudness(rest);
    if (command == "decode-audio") return slx::probe::run_decode_audio(rest);
    if (command == "analyze") return slx::probe::run_analyze(rest);
    if (command == "decode-video") return slx::probe::run_decode_video(rest);
    if (command == "cues") return slx::probe::run_cues(rest);
    if (command == "play") return slx::probe::run_play(rest);
    if (command == "library-check") return slx::probe::run_library_check(rest);
    if (command == "library-churn") return slx::probe::run_library_churn(rest);
    if (command == "library-scan") return slx::probe::run_library_scan(rest);
    if (command == "library-albums") return slx::probe::run_library_albums(rest);
    if (command == "write-tags") return slx::probe::run_write_tags(rest);
    return slx::probe::fail_usage("unknown command " + command);
}
