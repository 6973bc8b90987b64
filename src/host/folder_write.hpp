#pragma once

// Writing inside the library folders: the one place the player changes the
// user's own files (a track's edited tags). A folder is named by its key
// among the host's roots and must be one of them; a file is replaced whole
// by a checked copy or left exactly as it was. Refusals are sentences the
// application shows unchanged.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

class HostState;

// What a file was when it was read for an edit: a write refuses a file that
// was replaced, grew or was touched since.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// Success, or the sentence that says why nothing was written.
using FolderWriteOutcome = std::expected<void, std::string>;

// A finished write inside a library folder, sent by the worker thread that
// wrote the file under the ticket the write was given.
struct FiledWrite {
    uint32_t ticket = 0;
    FolderWriteOutcome outcome;
};

// What the host shares with the threads that write inside library folders.
// They hold it, never the host, so the program may end while one still writes.
struct FolderWriteControl {
    // Set when the program ends before its writes are done: a write that
    // gets this far then leaves its file as it was and removes its copy.
    std::atomic<bool> abandoned = false;
    // Runs on the writing thread once the new bytes are in the temporary
    // copy, right before it replaces the file; tests hold a write there.
    std::function<void()> before_replace;
};

namespace storage {

// The stamp of the file a path names, links followed; none when it cannot be examined.
std::optional<FileStamp> stamp_of(const std::string& path);

// Whether the library folder with the key may be written: none, or the reason.
std::optional<std::string> check_folder_key(const HostState& host, std::string_view key);
// The write probe of one folder: none, or the reason.
std::optional<std::string> check_folder(const std::string& folder);

// Replaces `file_path` with `bytes` when the key names one of the host's
// roots and the path lies inside that folder by plain names, on a worker
// thread, since a large file takes seconds to write and sync; files the
// outcome under a new ticket and answers the ticket. `expected` is the
// file's stamp when it was read.
uint32_t write_by_key(HostState& host, std::string_view key, const std::string& file_path, std::vector<uint8_t> bytes,
                      std::optional<FileStamp> expected);
// The writes still going leave their files as they were: the program ends
// without waiting for them.
void abandon_writes(HostState& host);
// The outcome filed under the ticket, removed; none for an unknown or taken
// ticket, or one whose write is still going on.
std::optional<FolderWriteOutcome> take_write_result(HostState& host, uint32_t ticket);

// Removes the file at `path` when it is a regular file and `owner`, the
// process whose replacement left it there, runs no more; a write of this
// run or of another instance keeps its file.
void remove_abandoned_temporary(const std::string& path, pid_t owner);

// The in-place replacement behind write_by_key: the file at its link's
// target, its permission bits kept, the stamp compared right before the rename.
FolderWriteOutcome replace_file(const std::string& path, std::span<const uint8_t> bytes,
                                std::optional<FileStamp> expected);

}  // namespace storage
}  // namespace slx
