#pragma once

// The update manifest: the newest release and, per install kind, the file to
// download with its size, digest and signature.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "update/update_error.hpp"

namespace slx {

struct FileEntry {
    std::string arch;
    std::string name;
    std::string url;
    uint64_t size = 0;
    std::string sha256;
    std::string signature_url;
    std::optional<std::string> zsync_url;

    bool operator==(const FileEntry&) const = default;
};

// The first reading of a manifest: only its format version.
struct Head {
    uint32_t schema = 0;
};

struct Manifest {
    uint32_t schema = 0;
    std::string version;
    std::string released;
    std::string key_fingerprint;
    std::map<std::string, FileEntry> files;

    // Schema 1 only: another schema is NewerFormat before the rest is read;
    // every fault is Invalid with its position.
    static std::expected<Manifest, UpdateError> from_json(std::span<const uint8_t> bytes);
};

}  // namespace slx
