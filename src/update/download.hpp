#pragma once

// Bringing one file of an update onto the disk, streamed in pieces with its
// SHA-256 computed on the way, and proving it is the file the signed
// manifest announced: its size, its digest and its own signature.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "update/http.hpp"
#include "update/manifest.hpp"
#include "update/owned_file.hpp"
#include "update/update_error.hpp"
#include "update/verify.hpp"

namespace slx::update {

// Bytes done and bytes expected, from the downloading thread.
using UpdateProgress = std::function<void(uint64_t done, uint64_t total)>;

struct DownloadResult {
    // Lower-case hexadecimal.
    std::string sha256;
    uint64_t bytes = 0;
};

// Streams `url` into `file` (fresh and empty), at most `cap` bytes (more,
// announced or received, is TooLarge). A raised `cancel` stops it at the
// next piece. Any failure removes the file.
std::expected<DownloadResult, UpdateError> download_to_file(const HttpFetcher& fetcher, std::string_view url,
                                                            OwnedFile& file, uint64_t cap,
                                                            const std::atomic<bool>& cancel,
                                                            const UpdateProgress& progress);

// Downloads `entry` into `file` and verifies it; on success the verified
// bytes are in the file, still open, on failure the file is removed.
std::expected<void, UpdateError> download_entry(const HttpFetcher& fetcher, const ReleaseKey& key,
                                                const FileEntry& entry, OwnedFile& file,
                                                const std::atomic<bool>& cancel, const UpdateProgress& progress);

}  // namespace slx::update
