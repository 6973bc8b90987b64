#pragma once

// What the App keeps of storage between frames: whether the start step has
// read the stored items, and the queue and positions as last stored.

#include <cstdint>
#include <optional>
#include <string>

namespace slx {

// The queue state last written to storage.
struct StoredQueueMark {
    std::optional<uint32_t> current;
    uint32_t changes = 0;
    bool shuffle = false;
    uint8_t repeat = 0;
    bool operator==(const StoredQueueMark&) const = default;
};

// A restored current entry that still has to be opened, and where.
struct PendingStart {
    uint32_t entry_id = 0;
    int64_t position = 0;  // µs
};

struct Persistence {
    // The start step has read the stored settings, theme and library.
    bool started = false;
    bool queue_restored = false;
    std::optional<StoredQueueMark> stored_queue;  // none: never stored
    int64_t last_position_store = 0;
    std::optional<PendingStart> pending_start;
    bool restoring = false;
    std::optional<int64_t> start_position;
    std::optional<std::string> resume_key;
    int64_t last_resume_store = 0;
    bool resume_checked = true;  // no item yet
};

}  // namespace slx
