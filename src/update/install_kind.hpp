#pragma once

// How this copy of the program was installed: it decides which file of a
// release applies and whether the program may replace itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/update_error.hpp"

namespace slx {

enum class Platform { Linux, Windows, MacOs, Other };

// What the detection reads, gathered once from the process.
struct InstallProbe {
    // The running program's file, links resolved, when the system tells it.
    std::optional<std::string> program_path;
    // APPIMAGE when set, valid UTF-8 and not empty.
    std::optional<std::string> appimage_path;
    // APPDIR, links resolved, when set. An APPIMAGE counts only for a program
    // inside it: a program started from another AppImage inherits that one's
    // variables and must not take its file for its own.
    std::optional<std::string> appdir;
    bool in_flatpak = false;
    Platform platform = Platform::Linux;

    static InstallProbe from_env();
};

struct InstallKind {
    enum class Kind { AppImage, Flatpak, SystemPackage, WindowsInstaller, Portable, MacApp, Other };

    Kind kind = Kind::Other;
    // The file an update replaces: the AppImage's, or the portable program's.
    std::string path;

    static InstallKind detect(const InstallProbe& probe, const std::function<bool(const std::string&)>& exists);
    // The name the host prints ("AppImage", "system package", ...).
    std::string_view name() const;

    bool operator==(const InstallKind&) const = default;
};

// True when `path` is `folder` or lies beneath it, by whole components.
bool path_is_under(std::string_view path, std::string_view folder);

namespace update {

// An Io error whose text says "denied" becomes NoPermission naming the
// program's folder; every other error is answered unchanged.
UpdateError permission_error(std::string_view program_path, UpdateError error);

}  // namespace update
}  // namespace slx
