/*
 * Turns a release file for the two Windows install kinds into an ApplyAction. Both paths go
 * through download_private, which uses private_folder to make a new 0700 folder under the
 * context's temporary folder and downloads the entry into it. install_windows_installer leaves the
 * downloaded installer there and returns its path to be run. install_portable extracts the program
 * from the downloaded zip to a ".new" file beside the installed program. It then deletes the zip
 * and its folder and returns a swap of the two files.
 */
#include "update/install_windows.hpp"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "update/zip_extract.hpp"

namespace slx::update {
namespace {

// A folder made fresh under the temporary folder with mode 0700: a shared
// name there could be made first by another user, who could then swap the
// verified file before it runs.
std::expected<std::string, UpdateError> private_folder(const std::string& parent) {
    // mkdtemp fills in the six trailing X characters in place, so after the call the pattern
    // string itself is the new folder's path.
    std::string pattern = parent + "/solvane-update-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(UpdateError::from_errno(errno));
    return pattern;
}

// The entry downloaded and verified into a fresh private folder; on failure
// the folder is gone again.
std::expected<OwnedFile, UpdateError> download_private(const UpdateContext& context, const FileEntry& entry,
                                                       const std::atomic<bool>& cancel,
                                                       const UpdateProgress& progress) {
    auto folder = private_folder(context.temporary_folder);
    if (!folder) return std::unexpected(std::move(folder.error()));
    auto created = OwnedFile::create_at(*folder + "/" + entry.name);
    // rmdir removes only an empty folder, so it runs only where the folder holds nothing that must
    // stay.
    if (!created) {
        ::rmdir(folder->c_str());
        return std::unexpected(UpdateError::from_errno(created.error()));
    }
    if (auto downloaded = download_entry(*context.fetcher, *context.release_key, entry, *created, cancel, progress);
        !downloaded) {
        ::rmdir(folder->c_str());
        return std::unexpected(std::move(downloaded.error()));
    }
    // Ownership of the downloaded file passes to the caller, who decides whether it stays or goes.
    return std::move(*created);
}

// For "/a/b" this gives "/a", for "/b" it gives "/", and for a bare "b" it gives ".".
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::expected<ApplyAction, UpdateError> install_windows_installer(const UpdateContext& context, const FileEntry& entry,
                                                                  const std::atomic<bool>& cancel,
                                                                  const UpdateProgress& progress) {
    auto installer = download_private(context, entry, cancel, progress);
    if (!installer) return std::unexpected(std::move(installer.error()));
    // Only the path is returned. The test still finds the file and its 0700 folder afterwards,
    // waiting to be run.
    return ApplyAction{ApplyAction::RunInstaller{installer->path()}};
}

std::expected<ApplyAction, UpdateError> install_portable(const UpdateContext& context, const FileEntry& entry,
                                                         const std::atomic<bool>& cancel,
                                                         const UpdateProgress& progress) {
    const std::string& program = context.install.path;
    auto zip = download_private(context, entry, cancel, progress);
    if (!zip) return std::unexpected(std::move(zip.error()));
    const std::string new_program = with_suffix(program, ".new");
    auto extracted = extract_zip_exe(zip->descriptor(), new_program);
    // The zip and its folder are removed before the extraction result is looked at, so success and
    // failure both leave the temporary folder empty.
    zip->remove();
    ::rmdir(folder_of(zip->path()).c_str());
    // The test expects an unwritable program folder to come back as no_permission naming that
    // folder.
    if (!extracted) return std::unexpected(permission_error(program, std::move(extracted.error())));
    return ApplyAction{ApplyAction::SwapExe{new_program, program}};
}

}  // namespace slx::update
