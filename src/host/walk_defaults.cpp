// The default library folders of a first run: the user's music and videos
// folders as the desktop's user-directory settings name them, unless they
// are the home folder, lie above it or are a system folder.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "core/utf8.hpp"
#include "host/paths.hpp"
#include "host/walk.hpp"

namespace slx::walk {
namespace {

// Refused only on an exact match of resolved components: "/usr/" matches "/usr", but
// "/usr/share/music" is not refused by this list.
constexpr std::array<std::string_view, 13> system_folders = {"/usr",  "/etc", "/var",  "/opt", "/bin", "/lib", "/sbin",
                                                             "/boot", "/sys", "/proc", "/dev", "/run", "/tmp"};

// names are folders in the home folder tried in order when the set folder is refused, an empty
// name being skipped; label goes into the note.
struct Group {
    std::string_view setting;  // the key in user-dirs.dirs
    std::array<std::string_view, 2> names;
    std::string_view label;
};

// The groups' order gives the order of the roots: music first, then videos, which tries "Videos"
// before "Movies".
constexpr std::array<Group, 2> groups = {{
    {"XDG_MUSIC_DIR", {"Music", ""}, "Music"},
    {"XDG_VIDEOS_DIR", {"Videos", "Movies"}, "Videos"},
}};

// When realpath fails the path is compared as given.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;
    return buffer;
}

// The path's components, so that "/usr/" equals "/usr".
std::vector<std::string_view> components(std::string_view path) {
    // Empty components are dropped: "/usr/" gives ["usr"] and "/" gives none, which makes "/" a
    // prefix of every home folder.
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> home_folder() {
    // HOME wins when set and not empty; otherwise the password entry, and a buffer too small for
    // that entry makes getpwuid_r fail, which gives no home.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

// The value of a user-dirs.dirs line: "$HOME/…" or an absolute path, quoted,
// with backslash escapes; none for anything else.
std::optional<std::string> setting_value(std::string_view quoted, const std::string& home) {
    // Text after the closing quote is ignored, and with no closing quote the rest of the line is
    // taken. "\"$HOME/My Music\"" gives the home folder joined with "My Music"; a relative value
    // or "$HOMEX" gives none.
    if (quoted.size() < 2 || quoted.front() != '"') return std::nullopt;
    std::string value;
    bool escaped = false;
    for (size_t i = 1; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (escaped) {
            value += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            break;
        } else {
            value += c;
        }
    }
    if (value == "$HOME") return home;
    if (value.starts_with("$HOME/")) return paths::join(home, value.substr(6));
    if (value.starts_with('/')) return value;
    return std::nullopt;
}

// The music and videos folders the user's settings name.
std::array<std::optional<std::string>, 2> standard_folders(const std::string& home) {
    std::array<std::optional<std::string>, 2> found;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path; an unreadable user-dirs.dirs
    // leaves both folders unset.
    const std::string folder = config != nullptr && *config == '/' ? std::string(config) : paths::join(home, ".config");
    std::ifstream in(paths::join(folder, "user-dirs.dirs"));
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = line;
        const size_t eq = text.find('=');
        // Keys are compared exactly, so a line with spaces before its key matches no group; a
        // later line for the same key replaces an earlier one.
        if (text.starts_with('#') || eq == std::string_view::npos) continue;
        const std::string_view key = text.substr(0, eq);
        for (size_t g = 0; g < groups.size(); ++g) {
            if (key == groups[g].setting) {
                if (auto value = setting_value(text.substr(eq + 1), home)) found[g] = std::move(value);
            }
        }
    }
    return found;
}

}  // namespace

// With home "/home/a", "/home/a" and "/home" are refused, while "/home/a/Music" is not.
bool refuse_system(const std::string& folder, const std::string& home) {
    const std::string path = resolved(folder);
    const std::string home_path = resolved(home);
    const auto parts = components(path);
    const auto home_parts = components(home_path);
    // The home folder itself, or any folder above it ("/" included).
    if (parts.size() <= home_parts.size() && std::equal(parts.begin(), parts.end(), home_parts.begin())) return true;
    return std::ranges::any_of(system_folders, [&](std::string_view system) { return components(system) == parts; });
}

DefaultRoots roots_from_dirs(const std::string& home, const std::optional<std::string>& music,
                             const std::optional<std::string>& videos) {
    DefaultRoots out;
    const std::array<const std::optional<std::string>*, 2> standard = {&music, &videos};
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!*standard[g]) continue;
        const std::string& folder = **standard[g];
        std::optional<std::string> candidate = folder;
        // A refused folder is replaced by the first named folder inside home that exists and is
        // not refused itself.
        if (refuse_system(folder, home)) {
            candidate.reset();
            for (const std::string_view name : groups[g].names) {
                if (name.empty()) continue;
                const std::string inside = paths::join(home, name);
                if (is_folder(inside) && !refuse_system(inside, home)) {
                    candidate = inside;
                    break;
                }
            }
            if (!candidate) {
                // With no replacement, a note is given only when the refused folder exists; a
                // later group's note replaces an earlier one.
                if (is_folder(folder)) {
                    out.note = "Your " + std::string(groups[g].label) +
                               " folder is set to your home folder \u2014 add a folder instead.";
                }
                continue;
            }
        }
        // A candidate that is not an existing folder is left out, and kept paths are converted to
        // UTF-8.
        if (is_folder(*candidate)) out.paths.push_back(utf8::decode_lossy(*candidate));
    }
    return out;
}

DefaultRoots default_roots() {
    const auto home = home_folder();
    // Without a home folder there are no roots and no note.
    if (!home) return {};
    const auto [music, videos] = standard_folders(*home);
    return roots_from_dirs(*home, music, videos);
}

}  // namespace slx::walk
