/*
 * Reads a stored library item and, whenever `store.read` yields nothing, renames it to its key
 * plus "-unreadable". It reports on standard error whether that rename worked.
 */
#include "app/library_items.hpp"

#include <cstdio>
#include <string>

namespace slx::library_items {

std::optional<ItemStore::Bytes> read(ItemStore& store, std::string_view key) {
    auto bytes = store.read(key);
    if (bytes) return std::move(*bytes);
    keep_aside(store, key);
    return std::nullopt;
}

void keep_aside(ItemStore& store, std::string_view key) {
    const std::string name(key);
    const std::string aside = name + "-unreadable";
    // Either way the caller gets no bytes; only the message differs.
    if (store.rename(key, aside)) {
        std::fprintf(stderr, "solvane: %s could not be read; it is kept as %s\n", name.c_str(), aside.c_str());
    } else {
        std::fprintf(stderr, "solvane: %s could not be read, nor kept as %s\n", name.c_str(), aside.c_str());
    }
}

}  // namespace slx::library_items
