#pragma once

// The play queue as stored in "library/queue" (format "SLQ1"): its entries in
// entry order, the current entry, shuffle and repeat.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slx {

struct SnapshotEntry {
    std::string title;
    std::string path;  // the path's bytes, as stored
    std::optional<uint32_t> library_id;

    bool operator==(const SnapshotEntry&) const = default;
};

struct QueueSnapshot {
    std::optional<uint32_t> current;
    std::vector<SnapshotEntry> entries;
    bool shuffle = false;
    uint8_t repeat = 0;  // 0 off, 1 all, 2 one

    bool operator==(const QueueSnapshot&) const = default;
};

namespace queue_snapshot {

inline constexpr uint32_t max_entries = 200'000;
inline constexpr size_t max_text_bytes = 8192;

// Titles and paths longer than 8192 bytes are cut there, even inside a
// character.
std::vector<uint8_t> encode(const QueueSnapshot& snapshot);

// None for anything but a whole snapshot. Titles come back as UTF-8 with
// broken sequences replaced; paths come back byte for byte, since a file
// name need not be UTF-8.
std::optional<QueueSnapshot> decode(std::span<const uint8_t> bytes);

}  // namespace queue_snapshot
}  // namespace slx
