#pragma once

// Installing a verified update as far as a running program can: an
// AppImage is replaced in place; package-managed copies are refused.

#include <atomic>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "update/check.hpp"
#include "update/download.hpp"

namespace slx {

// What is left to do when the program ends.
struct ApplyAction {
    struct RunInstaller {
        std::string path;
    };
    struct Restart {
        std::string exe;
    };
    struct SwapExe {
        std::string new_exe;
        std::string current;
    };
    std::variant<RunInstaller, Restart, SwapExe> kind;

    // `Restart { exe: "/path" }`, paths quoted with escapes.
    std::string fmt() const;
};

namespace update {

// `path` with `suffix` appended.
std::string with_suffix(std::string_view path, std::string_view suffix);

// Downloads, verifies and installs `entry` for this copy's install kind.
std::expected<ApplyAction, UpdateError> download_and_install(const UpdateContext& context, const FileEntry& entry,
                                                             const std::atomic<bool>& cancel,
                                                             const UpdateProgress& progress);

}  // namespace update
}  // namespace slx
