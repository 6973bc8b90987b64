#pragma once

// Reading a settings item without losing a damaged one: an item that exists
// but is not UTF-8 or is refused by its reader (a newer build's header, for
// one) is copied aside under the key plus "-unreadable" before the defaults
// take over and the next write replaces it.

#include <optional>
#include <span>
#include <string_view>

#include "core/utf8.hpp"
#include "host/storage.hpp"

namespace slx::settings_item {

// Stores `bytes` under `key` + "-unreadable" and says so on standard error.
void keep_aside(const Storage& storage, std::string_view key, std::span<const uint8_t> bytes);

// Stores a settings text whole; a failed write is not reported, as the
// values stay in memory and the next change writes them again.
void write(const Storage& storage, std::string_view key, std::string_view text);

// The item read by `parse` (text to optional record); none when it is
// missing or was kept aside.
template <class Parse>
auto read(const Storage& storage, std::string_view key, Parse parse) -> decltype(parse(std::string_view{})) {
    const auto bytes = storage::read(storage, key);
    if (!bytes) return std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (utf8::is_valid(text)) {
        if (auto parsed = parse(text)) return parsed;
    }
    keep_aside(storage, key, *bytes);
    return std::nullopt;
}

}  // namespace slx::settings_item
