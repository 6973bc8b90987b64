#pragma once

// The kinds of files the player offers to open by default, and the file
// work behind the app-menu entry and the default player, by install kind.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/update_service.hpp"

namespace slx::integration {

struct FileKind {
    std::string_view id;
    std::string_view label;
    std::span<const std::string_view> extensions;
    std::span<const std::string_view> mime_types;
    bool video = false;
};

// The one table, in the order the settings show it.
std::span<const FileKind> file_kinds();

// The rows named in `ids`, in table order; unknown ids are ignored.
std::vector<FileKind> chosen_kinds(const std::vector<std::string>& ids);
// The ids of the rows whose selection byte is 1, in table order.
std::vector<std::string> checked_kind_ids(std::span<const uint8_t> selection);

// Reads the desktop entry.
MenuStatus read_menu_status(const MenuPlace& place);
DefaultsNote defaults_note(const InstallKind& install, MenuStatus menu);
std::expected<void, std::string> change_menu_entry(const MenuPlace& place, bool add, CommandRunner& runner);
// Registers the chosen kinds under our desktop id; answers their number.
std::expected<size_t, std::string> register_default_player(const InstallKind& install, const MenuPlace& place,
                                                           const std::vector<std::string>& kind_ids,
                                                           CommandRunner& runner);

}  // namespace slx::integration
