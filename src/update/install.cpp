/*
 * Installs a downloaded update according to the copy's install kind, and formats the action left
 * for program exit. download_and_install checks the entry's file name, then picks the installer
 * for the kind. For an AppImage, the new file is downloaded and verified into a temporary file in
 * the target's own folder. It is then given its mode, checked to still be the same file, renamed
 * over the target, and the folder is synced; the result is a Restart of the target path. Any kind
 * without its own installer is refused as package-managed.
 */
#include "update/install.hpp"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/utf8.hpp"
#include "update/install_windows.hpp"

namespace slx {
namespace {

std::string quoted_path(std::string_view path) {
    std::string out = "\"";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::expected<ApplyAction, UpdateError> replace_appimage(const UpdateContext& context, const FileEntry& entry,
                                                         const std::atomic<bool>& cancel,
                                                         const update::UpdateProgress& progress) {
    const std::string& target = context.install.path;
    // "app" gives folder ".", "/app" gives "/", and "/opt/x/app" gives "/opt/x".
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const std::string base_name = utf8::decode_lossy(slash == std::string::npos ? target : target.substr(slash + 1));

    // The temporary file is the folder's write probe and the download's target.
    auto created = update::OwnedFile::create(folder, "." + (base_name.empty() ? "solvane" : base_name) + ".update-");
    if (!created) {
        const int error = created.error();
        // These three errors become NoPermission naming the folder; any other errno is reported as
        // it is.
        if (error == EACCES || error == EPERM || error == EROFS)
            return std::unexpected(UpdateError::no_permission(folder));
        return std::unexpected(UpdateError::from_errno(error));
    }
    update::OwnedFile temporary = std::move(*created);
    // No remove is needed here, because a failed download_entry has already removed the file.
    if (auto downloaded =
            update::download_entry(*context.fetcher, *context.release_key, entry, temporary, cancel, progress);
        !downloaded) {
        return std::unexpected(std::move(downloaded.error()));
    }
    const auto fail = [&](UpdateError error) {
        temporary.remove();
        return std::unexpected(std::move(error));
    };
    // Everyone may run the new file; set-id and sticky bits are not carried over.
    struct stat old {};
    // Read and write bits are kept and execute is added for everyone: 0644 gives 0755, 0600 gives
    // 0711, and a missing target gives 0755.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? ((old.st_mode & 0666) | 0111) : 0755;
    // Changed through the descriptor, so the mode lands on the file held open, whatever its name
    // points to now.
    if (::fchmod(temporary.descriptor(), mode) != 0) return fail(UpdateError::from_errno(errno));
    // If the name no longer leads to the downloaded file, the rename below would install something
    // else.
    if (!temporary.still_ours()) return fail(UpdateError::io(temporary.path() + " was replaced during the update"));
    // rename replaces the target in one step, so the old file stays complete until the new one
    // takes its name.
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) return fail(UpdateError::from_errno(errno));
    // Syncing the folder makes the rename durable. EINTR is retried, and a folder that cannot be
    // opened skips the sync.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        while (::fsync(directory) != 0 && errno == EINTR) {
        }
        ::close(directory);
    }
    return ApplyAction{ApplyAction::Restart{target}};
}

}  // namespace

std::string ApplyAction::fmt() const {
    if (const auto* run = std::get_if<RunInstaller>(&kind))
        return "RunInstaller { path: " + quoted_path(run->path) + " }";
    if (const auto* restart = std::get_if<Restart>(&kind)) return "Restart { exe: " + quoted_path(restart->exe) + " }";
    // Reached only when kind holds neither RunInstaller nor Restart.
    const auto& swap = std::get<SwapExe>(kind);
    return "SwapExe { new: " + quoted_path(swap.new_exe) + ", current: " + quoted_path(swap.current) + " }";
}

namespace update {

std::string with_suffix(std::string_view path, std::string_view suffix) {
    return std::string(path) + std::string(suffix);
}

std::expected<ApplyAction, UpdateError> download_and_install(const UpdateContext& context, const FileEntry& entry,
                                                             const std::atomic<bool>& cancel,
                                                             const UpdateProgress& progress) {
    // The name is checked before any kind, so even a refused kind first reports a bad name.
    if (auto named = check_file_name(entry.name); !named) return std::unexpected(std::move(named.error()));
    switch (context.install.kind) {
        case InstallKind::Kind::AppImage: return replace_appimage(context, entry, cancel, progress);
        case InstallKind::Kind::WindowsInstaller: return install_windows_installer(context, entry, cancel, progress);
        case InstallKind::Kind::Portable: return install_portable(context, entry, cancel, progress);
        // Flatpak, SystemPackage, MacApp and Other all end here.
        default: return std::unexpected(UpdateError::package_managed());
    }
}

}  // namespace update
}  // namespace slx
