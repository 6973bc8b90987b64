/*
 * Implements the library's ItemStore over one data folder by handing each call to the storage
 * functions with the held Storage.
 */
#pragma once

// The library's stored items in the data folder.

#include "host/storage.hpp"
#include "library/item_store.hpp"

namespace slx {

class StorageItemStore final : public ItemStore {
public:
    explicit StorageItemStore(Storage storage) : storage_(std::move(storage)) {}

    std::expected<std::optional<Bytes>, std::string> read(std::string_view key) override {
        return storage::read_present(storage_, key);
    }
    bool write(std::string_view key, std::span<const uint8_t> bytes, Durability durability) override {
        if (!storage::write_atomic(storage_, key, bytes)) return false;
        // Deferred answers true once the rename succeeds; Durable also needs the folder sync, so a
        // failed sync reports false though the new bytes are already in place.
        return durability == Durability::Deferred || storage::sync_folder(storage_);
    }
    bool rename(std::string_view from, std::string_view to) override {
        return storage::rename_item(storage_, from, to);
    }
    bool sync() override { return storage::sync_folder(storage_); }

private:
    Storage storage_;
};

}  // namespace slx
