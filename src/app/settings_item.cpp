/*
 * Writes settings items whole through storage::write_atomic, and copies a damaged item aside with
 * a one-line notice on standard error.
 */
#include "app/settings_item.hpp"

#include <cstdio>
#include <string>

namespace slx::settings_item {

void keep_aside(const Storage& storage, std::string_view key, std::span<const uint8_t> bytes) {
    // For the key settings/app the copy goes to settings/app-unreadable.
    const std::string aside = std::string(key) + "-unreadable";
    storage::write_atomic(storage, aside, bytes);
    std::fprintf(stderr, "solvane: %s could not be read; a copy is kept as %s\n", std::string(key).c_str(),
                 aside.c_str());
}

void write(const Storage& storage, std::string_view key, std::string_view text) {
    storage::write_atomic(storage, key,
                          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace slx::settings_item
