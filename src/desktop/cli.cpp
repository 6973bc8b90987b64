#include "desktop/cli.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/hex.hpp"
#include "desktop/desktop_app.hpp"
#include "host/build_info.hpp"
#include "host/data_folder.hpp"
#include "host/paths.hpp"

namespace slx {
namespace {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void print_error(std::string_view message) {
    std::string line = "solvane: ";
    line += message;
    line += '\n';
    print(stderr, line);
}

}  // namespace

DirEnvironment DirEnvironment::from_process() {
    DirEnvironment env;
    env.xdg_data_home = env_text("XDG_DATA_HOME");
    env.tmpdir = env_text("TMPDIR");
    env.home = env_text("HOME");
    if (!env.home || env.home->empty()) {
        env.home.reset();
        // Without HOME the password database names the home directory.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
        struct passwd entry {};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] != '\0')
            env.home = std::string(found->pw_dir);
    }
    return env;
}

namespace cli {

DataDir data_dir(const CommandLine& command_line, const DirEnvironment& env) {
    const std::string temp_dir = env.tmpdir && !env.tmpdir->empty() ? *env.tmpdir : "/tmp";
    if (command_line.data_dir) return {*command_line.data_dir, false, temp_dir};
    // An empty or relative XDG_DATA_HOME is ignored, as the XDG rule says.
    if (env.xdg_data_home && env.xdg_data_home->starts_with('/'))
        return {paths::join(*env.xdg_data_home, "solvane"), false, temp_dir};
    if (env.home && !env.home->empty())
        return {paths::join(paths::join(*env.home, ".local/share"), "solvane"), false, temp_dir};
    return {paths::join(temp_dir, "solvane"), true, temp_dir};
}

std::string file_uri_to_path(std::string_view argument) {
    if (!argument.starts_with("file://")) return std::string(argument);
    std::string_view rest = argument.substr(7);
    if (!rest.starts_with('/')) {
        // Drop the authority ("localhost"); without any "/" keep it all.
        if (const size_t slash = rest.find('/'); slash != std::string_view::npos) rest.remove_prefix(slash);
    }
    // The decoded bytes are the path itself, whether or not they are UTF-8.
    return percent_decode(rest);
}

int run(const std::vector<std::string>& args) {
    auto parsed = parse(args);
    if (!parsed) {
        print_error(parsed.error());
        return 2;
    }
    const CommandLine& line = *parsed;
    if (line.help) {
        print(stdout, help_text());
        return 0;
    }
    if (line.version) {
        print(stdout, "solvane " + std::string(build::version) + "\n");
        return 0;
    }
    if (line.update_now) return update_now(line, args);
    if (line.integration) return integration(line, *line.integration);
    DataDir dir = data_dir(line, DirEnvironment::from_process());
    // Absolute once, here: paths handed out later (cover links on the bus)
    // must name the same files wherever they are read from.
    dir.path = paths::absolute_folder(dir.path);
    if (dir.shared_fallback) {
        auto claim = data_folder::claim_shared(dir.path, dir.temp_dir);
        if (!claim) {
            print_error(dir.path + " belongs to another user, and no private folder could be made in " + dir.temp_dir);
            return 1;
        }
        if (claim->notice) print_error(*claim->notice);
        dir.path = claim->folder;
    }
    return desktop::run(line, dir.path, args);
}

}  // namespace cli
}  // namespace slx
