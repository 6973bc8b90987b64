#pragma once

// Reading the manifest location: an https:// URL through the fetcher, or,
// for tests and offline use, a file:// URL or a plain path read from disk.
// Only the manifest and its signature may come from disk; the files a
// manifest names are always fetched over https.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "update/http.hpp"
#include "update/update_error.hpp"

namespace slx::update {

// The whole body, at most `limit` bytes (more is TooLarge). A local file
// must be a regular file; it is opened without waiting on a device or FIFO.
std::expected<std::vector<uint8_t>, UpdateError> read_location(const HttpFetcher& fetcher, std::string_view location,
                                                               uint64_t limit);

}  // namespace slx::update
