#pragma once

// Where the library keeps its stored items. The library sits below the
// desktop host, so it names storage through this face; the host answers it
// with its data folder, and the tests with memory that fails on command.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

class ItemStore {
public:
    using Bytes = std::vector<uint8_t>;

    // Durable writes reach the disk before they answer; deferred ones wait
    // for the next sync.
    enum class Durability { Durable, Deferred };

    virtual ~ItemStore() = default;

    // The item's bytes, none when it does not exist, or the system's reason
    // when it exists and cannot be read.
    virtual std::expected<std::optional<Bytes>, std::string> read(std::string_view key) = 0;
    // Replaces the item whole; empty bytes delete it. Answers success.
    virtual bool write(std::string_view key, std::span<const uint8_t> bytes, Durability durability) = 0;
    // Moves the item to another key, replacing what was there.
    virtual bool rename(std::string_view from, std::string_view to) = 0;
    // Makes every deferred write so far durable.
    virtual bool sync() = 0;
};

}  // namespace slx
