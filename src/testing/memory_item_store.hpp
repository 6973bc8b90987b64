#pragma once

// The library's stored items in memory, failing on command, with a log of
// every operation in order ("write KEY", "write KEY deferred", "delete KEY",
// "rename FROM TO", "sync") for tests of what reaches storage and when.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "library/item_store.hpp"

namespace slx::test {

class MemoryItemStore final : public ItemStore {
public:
    std::expected<std::optional<Bytes>, std::string> read(std::string_view key) override {
        if (unreadable.contains(std::string(key))) return std::unexpected(std::string("Input/output error"));
        const auto it = items.find(std::string(key));
        if (it == items.end()) return std::optional<Bytes>{};
        return std::optional<Bytes>{it->second};
    }

    bool write(std::string_view key, std::span<const uint8_t> bytes, Durability durability) override {
        const std::string k(key);
        if (bytes.empty()) {
            log.push_back("delete " + k);
            if (fail_writes || failing_keys.contains(k)) return false;
            items.erase(k);
            return true;
        }
        log.push_back("write " + k + (durability == Durability::Deferred ? " deferred" : ""));
        if (fail_writes || failing_keys.contains(k)) return false;
        items[k] = Bytes(bytes.begin(), bytes.end());
        return true;
    }

    bool rename(std::string_view from, std::string_view to) override {
        log.push_back("rename " + std::string(from) + " " + std::string(to));
        const auto it = items.find(std::string(from));
        if (fail_writes || it == items.end()) return false;
        items[std::string(to)] = std::move(it->second);
        items.erase(it);
        unreadable.erase(std::string(from));
        return true;
    }

    bool sync() override {
        log.push_back("sync");
        return !fail_sync;
    }

    std::map<std::string, Bytes> items;
    std::set<std::string> unreadable;    // keys that exist and fail to read
    std::set<std::string> failing_keys;  // keys whose writes fail
    bool fail_writes = false;
    bool fail_sync = false;
    std::vector<std::string> log;
};

}  // namespace slx::test
