/*
 * Decides how this copy was installed from a probe of environment variables and resolved paths.
 * Gathering is kept apart from deciding, so tests can pass hand-made probes and their own
 * existence check. from_env reads the process once, and detect decides by platform in a fixed
 * order of checks. path_is_under compares paths by whole components. permission_error rewrites a
 * "denied" Io error into NoPermission naming the program's folder.
 */
#include "update/install_kind.hpp"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/utf8.hpp"

namespace slx {
namespace {

std::optional<std::string> env_text(const char* name) {
    const char* value = ::getenv(name);
    // An empty value or one that is not valid UTF-8 counts as unset.
    if (value == nullptr || *value == '\0' || !utf8::is_valid(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::string> resolved(const char* path) {
    char buffer[PATH_MAX];
    // realpath resolves links and relative parts, so the result can be compared with other
    // resolved paths.
    if (::realpath(path, buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

// The parent of `path`, or nothing for a path without one.
std::optional<std::string> parent_of(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // "/usr" gives "/", and "a" has no parent.
    return std::string(slash == 0 ? std::string_view("/") : path.substr(0, slash));
}

}  // namespace

bool path_is_under(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.ends_with('/')) folder.remove_suffix(1);
    if (!path.starts_with(folder)) return false;
    // "/usr/binx/a" starts with "/usr/bin" but the next character is 'x', so it is not under it;
    // "/usr/bin/a" is. Any path counts as under "/".
    return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

InstallProbe InstallProbe::from_env() {
    InstallProbe probe;
    probe.appimage_path = env_text("APPIMAGE");
    // Resolved the same way as program_path, so the two can be compared.
    if (const auto appdir = env_text("APPDIR")) probe.appdir = resolved(appdir->c_str());
    probe.in_flatpak = env_text("FLATPAK_ID").has_value() || ::access("/.flatpak-info", F_OK) == 0;
    probe.program_path = resolved("/proc/self/exe");
    probe.platform = Platform::Linux;
    return probe;
}

// On Linux, Flatpak wins first. An AppImage needs APPIMAGE set, the program inside APPDIR and the
// AppImage file existing. After that comes /usr/bin, and anything else is Other. On Windows, an
// unins000.exe beside the program means the installer was used; otherwise the copy is portable and
// its own file is the one to replace.
InstallKind InstallKind::detect(const InstallProbe& probe, const std::function<bool(const std::string&)>& exists) {
    switch (probe.platform) {
        case Platform::Linux: {
            if (probe.in_flatpak) return {Kind::Flatpak, {}};
            const bool inside_appdir =
                probe.appdir && probe.program_path && path_is_under(*probe.program_path, *probe.appdir);
            if (probe.appimage_path && inside_appdir && exists(*probe.appimage_path)) {
                return {Kind::AppImage, *probe.appimage_path};
            }
            if (probe.program_path && path_is_under(*probe.program_path, "/usr/bin")) return {Kind::SystemPackage, {}};
            return {Kind::Other, {}};
        }
        case Platform::Windows: {
            if (!probe.program_path) return {Kind::Other, {}};
            const auto folder = parent_of(*probe.program_path);
            if (folder && exists(*folder + "/unins000.exe")) return {Kind::WindowsInstaller, {}};
            return {Kind::Portable, *probe.program_path};
        }
        case Platform::MacOs: return {Kind::MacApp, {}};
        case Platform::Other: return {Kind::Other, {}};
    }
    // Reached only by a value outside the enumerators.
    return {Kind::Other, {}};
}

std::string_view InstallKind::name() const {
    switch (kind) {
        case Kind::AppImage: return "AppImage";
        case Kind::Flatpak: return "Flatpak";
        case Kind::SystemPackage: return "system package";
        case Kind::WindowsInstaller: return "Windows installer";
        case Kind::Portable: return "portable";
        case Kind::MacApp: return "macOS app";
        case Kind::Other: return "other";
    }
    return "other";
}

namespace update {

UpdateError permission_error(std::string_view program_path, UpdateError error) {
    // The search is case-sensitive, so "Denied" is returned unchanged.
    if (error.kind != UpdateError::Kind::Io || error.text.find("denied") == std::string::npos) return error;
    // A program path without a slash names itself as the folder.
    return UpdateError::no_permission(parent_of(program_path).value_or(std::string(program_path)));
}

}  // namespace update
}  // namespace slx
