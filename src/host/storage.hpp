#pragma once

// Stored items: byte strings filed under text keys ("settings/app",
// "library/index", "resume:…") as one file each in the data directory, read
// whole and replaced atomically.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/jobs.hpp"

namespace slx {

// The data directory that holds the items.
struct Storage {
    std::string dir;
};

namespace storage {

using Bytes = std::vector<uint8_t>;

// A larger item reads as absent: one read never takes more than this.
inline constexpr size_t max_item_bytes = size_t{256} << 20;

// The item's file name: letters, digits, "-" and "_" kept, every other byte
// as "%" and two lower-case hex digits; a name over 120 bytes is cut to 100
// and tagged with the key's FNV-1a hash; then ".bin".
std::string file_name(std::string_view key);

// The whole item, or nothing when it is missing, not a regular file, larger
// than max_item_bytes or unreadable for any reason.
std::optional<Bytes> read(const Storage& storage, std::string_view key);

// As read, but telling a missing item (none) from one that exists and
// cannot be read (the system's reason).
std::expected<std::optional<Bytes>, std::string> read_present(const Storage& storage, std::string_view key);

// Replaces the item through a private temporary file beside it that is
// renamed over it, without waiting for the disk (the rename may reach it
// before the bytes until sync_folder runs); empty bytes delete the item. Missing folders are made
// private to the user. Answers whether the item now holds the bytes; on
// failure the old content stays and no temporary file is left.
bool write_atomic(const Storage& storage, std::string_view key, std::span<const uint8_t> bytes);
// Renames the item's file to the other key's, replacing it.
bool rename_item(const Storage& storage, std::string_view from, std::string_view to);
// Makes every write to the data folder's file system so far durable.
bool sync_folder(const Storage& storage);

// Removes the temporary files of item writes that never finished: those of
// a process that has ended, or of an earlier run under this process's id.
// Called at start, before anything is written.
void sweep_stale_temporaries(const Storage& storage);

// Creates the folder and its missing parents with mode 0700; an existing
// folder is fine. Answers whether the folder exists afterwards.
bool make_private_folders(const std::string& path);

// Where storage::read_item puts its answer.
struct ItemRead {
    bool done = false;
    std::optional<Bytes> bytes;
};

// storage::read as a job step: its first poll reads the item into `into`
// and answers Ready.
std::unique_ptr<Job> read_item(const Storage& storage, std::string key, std::shared_ptr<ItemRead> into);

}  // namespace storage
}  // namespace slx
