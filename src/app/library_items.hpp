#pragma once

// Reading the library's stored items without losing a damaged one: an item
// that exists but cannot be read, or that its reader refuses (a newer
// build's, for one), is moved aside to its key + "-unreadable" before the
// library starts as if it were missing, so the next save cannot overwrite it.

#include <optional>
#include <string_view>

#include "library/item_store.hpp"

namespace slx::library_items {

// The item's bytes; none when it is missing, or when it could not be read
// and was moved aside.
std::optional<ItemStore::Bytes> read(ItemStore& store, std::string_view key);

// Moves the item to key + "-unreadable" and says so on standard error.
void keep_aside(ItemStore& store, std::string_view key);

}  // namespace slx::library_items
