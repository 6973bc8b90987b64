#pragma once

// The program's command line: parsing, the data-directory rule, file:// URIs
// and the dispatch to help, version, the headless commands or the window.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace slx {

// One scripted key press.
struct Press {
    double at_secs = 0;  // as typed; not checked for sign or range
    std::string key;     // the text after the first ":", possibly empty

    bool operator==(const Press&) const = default;
};

// Arguments are byte strings: a value or path that is not UTF-8 keeps its bytes.
struct CommandLine {
    std::vector<std::string> paths;
    std::vector<Press> presses;
    std::optional<double> exit_after;
    std::optional<double> screenshot_after;
    std::optional<std::string> screenshot;
    std::optional<std::string> report;
    std::optional<std::string> data_dir;
    std::optional<std::string> update_manifest;
    std::optional<std::string> integration;  // "add", "remove" or "status"
    std::optional<std::pair<uint32_t, uint32_t>> window;
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool no_audio = false;
    bool no_media_keys = false;
    bool paused = false;
    bool update_now = false;
    bool app_services = false;
};

// What the data-directory rule reads of the process's environment.
struct DirEnvironment {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;  // the home directory, when there is one
    std::optional<std::string> tmpdir;

    // From XDG_DATA_HOME, HOME (else the password database) and TMPDIR.
    static DirEnvironment from_process();
};

struct DataDir {
    std::string path;
    // The temporary directory's "solvane", shared by every user: it must be
    // checked before use.
    bool shared_fallback = false;
    std::string temp_dir;  // where a private replacement would go
};

namespace cli {

// The arguments after the program name, in one pass; the error is the
// failure text without the "solvane: " prefix.
std::expected<CommandLine, std::string> parse(const std::vector<std::string>& args);

// --update-now; answers the exit status: 0 installed, 10 up to date, 11 an
// update this copy cannot install itself, 1 failed.
int update_now(const CommandLine& line, const std::vector<std::string>& relaunch_arguments);

// --integration with "add", "remove" or "status"; answers the exit status:
// 0 done or present, 10 absent, 11 not applicable here, 1 failed.
int integration(const CommandLine& line, std::string_view action);

// Parses and dispatches; answers the exit status.
int run(const std::vector<std::string>& args);

// `--data-dir` as it stands, else the XDG data home (an empty or relative
// XDG_DATA_HOME is ignored) or ~/.local/share, plus "solvane", else the
// temporary directory plus "solvane".
DataDir data_dir(const CommandLine& command_line, const DirEnvironment& env);

// A file:// URI becomes the local path it names, as bytes; other text is
// returned unchanged.
std::string file_uri_to_path(std::string_view argument);

// The --help text, ending in a line feed.
std::string_view help_text();

}  // namespace cli
}  // namespace slx
