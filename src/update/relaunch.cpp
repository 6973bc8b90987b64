/*
 * Starts the program an ApplyAction names through spawn::start, with inherited streams and an
 * exact path, and does not wait for it. A restart drops the AppImage runtime variables, and an
 * installer gets fixed flags instead of the caller's arguments. A portable swap renames the
 * current program to ".old", moves the new one into its place and starts it, undoing the renames
 * when a step fails. remove_swap_leftovers deletes those ".old" and ".new" files when a later
 * UpdateCheck is built.
 */
#include "update/relaunch.hpp"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "core/spawn.hpp"
#include "update/update_check.hpp"

namespace slx::update {
namespace {

// What an AppImage's runtime set for the old process; the new one sets its own.
const std::vector<std::string> appimage_variables = {"APPDIR", "ARGV0", "OWD", "APPIMAGE"};
const std::vector<std::string> installer_flags = {"/SP-", "/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"};

std::expected<void, int> start(const std::string& program, const std::vector<std::string>& arguments,
                               std::vector<std::string> unset = {}) {
    // The child handle is dropped; only whether the start succeeded is reported, as an errno.
    auto child = spawn::start(program, arguments, false, {.inherit_streams = true, .exact_path = true, .unset = unset});
    if (!child) return std::unexpected(child.error());
    return {};
}

std::string describe_errno(int error) { return UpdateError::from_errno(error).text; }

std::expected<void, UpdateError> swap_and_start(const ApplyAction::SwapExe& swap,
                                                const std::vector<std::string>& arguments) {
    // An ".old" left from an earlier swap is unlinked first, and a failure to do so is ignored.
    const std::string backup = with_suffix(swap.current, ".old");
    ::unlink(backup.c_str());
    if (::rename(swap.current.c_str(), backup.c_str()) != 0) return std::unexpected(UpdateError::from_errno(errno));
    // When the new program cannot be moved in, the backup is renamed back so the current name
    // again holds the old program; errno is saved before that rename can change it.
    if (::rename(swap.new_exe.c_str(), swap.current.c_str()) != 0) {
        const int error = errno;
        ::rename(backup.c_str(), swap.current.c_str());
        return std::unexpected(UpdateError::from_errno(error));
    }
    // When the swapped program cannot start, it is unlinked and the backup is renamed back, so
    // only the old program remains, with neither ".old" nor ".new" beside it.
    if (auto started = start(swap.current, arguments); !started) {
        ::unlink(swap.current.c_str());
        ::rename(backup.c_str(), swap.current.c_str());
        return std::unexpected(UpdateError::io("cannot start the new version: " + describe_errno(started.error())));
    }
    return {};
}

}  // namespace

std::expected<void, UpdateError> relaunch(const ApplyAction& action, const std::vector<std::string>& arguments) {
    if (const auto* restart = std::get_if<ApplyAction::Restart>(&action.kind)) {
        if (auto started = start(restart->exe, arguments, appimage_variables); !started) {
            return std::unexpected(
                UpdateError::io("cannot start " + restart->exe + ": " + describe_errno(started.error())));
        }
        return {};
    }
    if (const auto* installer = std::get_if<ApplyAction::RunInstaller>(&action.kind)) {
        if (auto started = start(installer->path, installer_flags); !started) {
            return std::unexpected(UpdateError::io("cannot start the installer: " + describe_errno(started.error())));
        }
        return {};
    }
    // Reached only when the action is neither a restart nor an installer.
    return swap_and_start(std::get<ApplyAction::SwapExe>(action.kind), arguments);
}

std::expected<void, UpdateError> start_installed(const UpdateCheck& check) {
    const auto action = installed_action(check);
    if (!action) return std::unexpected(UpdateError::io("there is no installed update to start"));
    return relaunch(*action, check.context().relaunch_arguments);
}

void remove_swap_leftovers(const InstallKind& install) {
    if (install.kind != InstallKind::Kind::Portable) return;
    // Missing files and other unlink failures are ignored.
    for (const std::string_view suffix : {".old", ".new"}) ::unlink(with_suffix(install.path, suffix).c_str());
}

}  // namespace slx::update
