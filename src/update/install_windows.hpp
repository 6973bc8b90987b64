#pragma once

// The Windows kinds' installs: the installer is downloaded to run at exit,
// the portable program is taken out of its zip beside the running one. Both
// downloads land in a fresh folder only this user can enter.

#include <atomic>
#include <expected>

#include "update/install.hpp"

namespace slx::update {

std::expected<ApplyAction, UpdateError> install_windows_installer(const UpdateContext& context, const FileEntry& entry,
                                                                  const std::atomic<bool>& cancel,
                                                                  const UpdateProgress& progress);

std::expected<ApplyAction, UpdateError> install_portable(const UpdateContext& context, const FileEntry& entry,
                                                         const std::atomic<bool>& cancel,
                                                         const UpdateProgress& progress);

}  // namespace slx::update
