// "library/favorites": the favourite keys in ascending byte order.

#include "library/persist/keep_files.hpp"

namespace slx::persist {
namespace {

constexpr std::string_view favorites_magic = "SLXF";
constexpr uint8_t favorites_version = 1;
// Floor for read_count: an empty key still costs its 2-byte length.
constexpr uint64_t min_favorites_key_bytes = 2;

}  // namespace

Result<void> read_favorites(Library& library, std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    uint32_t count = 0;
    // Only version 1 is accepted, and the returned version is dropped.
    SLX_READ(std::ignore, read_header(in, favorites_magic, not_a_favorites_file, favorites_version, favorites_version));
    SLX_READ(count, read_count(in, min_favorites_key_bytes));
    // A set drops duplicate keys in the file and orders the rest.
    std::set<std::string> keys;
    for (uint32_t i = 0; i < count; ++i) {
        std::string key;
        SLX_READ(key, read_str(in));
        keys.insert(std::move(key));
    }
    // The library is touched only after every key was read, so a failed read leaves its favorites
    // as they were.
    library.set_favorites_loaded(std::move(keys));
    return {};
}

std::vector<uint8_t> write_favorites(Library& library) {
    // The dirty flag is cleared here, as the bytes are built, not when they are stored.
    library.favorites_dirty = false;
    std::vector<uint8_t> out;
    write_header(out, favorites_magic, favorites_version);
    write_u32(out, static_cast<uint32_t>(library.favorites.size()));
    for (const std::string& key : library.favorites) write_str(out, key);
    return out;
}

}  // namespace slx::persist
