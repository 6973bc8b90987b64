/*
 * Stores the library's videos as the "SLXV" version 1 item, reads them back, and derives poster
 * keys. write_index writes the header, the roots' keys, then each video's fields in one fixed
 * order, with the two flags packed into one byte; read_video reads that same order. read_index
 * maps the file's root positions to the library's current root indices by key and drops videos of
 * unknown roots. It refuses duplicate ids among the videos it keeps and raises next_id. It
 * replaces library.videos only after every entry has been read, so any failure leaves them as they
 * were.
 */
#include <algorithm>
#include <set>

#include "core/fnv1a.hpp"
#include "library/persist/encoding.hpp"
#include "library/videos/videos.hpp"

namespace slx::videos {
namespace {

using namespace persist;

constexpr std::string_view magic = "SLXV";
constexpr uint8_t version = 1;
// read_count refuses a count whose entries could not fit in the bytes left at this many bytes
// each; three videos, for example, need at least 90 bytes.
constexpr uint64_t min_video_bytes = 30;

Result<VideoEntry> read_video(ByteCursor& c) {
    VideoEntry v;
    SLX_READ(v.id, read_u32(c));
    SLX_READ(v.root, read_u16(c));
    SLX_READ(v.path, read_str(c));
    SLX_READ(v.size, read_u64(c));
    SLX_READ(v.mtime, read_u64(c));
    SLX_READ(v.title, read_str(c));
    uint64_t duration = 0;
    SLX_READ(duration, read_u64(c));
    // The duration is stored as its unsigned bit pattern, so casting back restores negative values
    // such as -1.
    v.duration = static_cast<int64_t>(duration);
    SLX_READ(v.width, read_u32(c));
    SLX_READ(v.height, read_u32(c));
    SLX_READ(v.video_codec, read_str(c));
    SLX_READ(v.audio_codec, read_str(c));
    SLX_READ(v.poster, read_u64(c));
    uint8_t flags = 0;
    SLX_READ(flags, read_u8(c));
    // Bit 0 is unreadable and bit 1 is poster_failed; the other bits are ignored.
    v.unreadable = flags & 1;
    v.poster_failed = flags & 2;
    return v;
}

}  // namespace

uint64_t poster_key(uint16_t root, std::string_view path, uint64_t mtime, uint64_t size) {
    std::vector<uint8_t> bytes;
    append_le(bytes, root, 2);
    bytes.insert(bytes.end(), path.begin(), path.end());
    append_le(bytes, mtime, 8);
    append_le(bytes, size, 8);
    constexpr std::string_view tail = "poster";
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const uint64_t h = fnv1a::hash(bytes);
    // Hashes 0, 1 and 2 all become 2, so a key is never 0 or 1 and is always at least 2.
    return h < 3 ? 2 : h;
}

std::vector<uint8_t> write_index(Library& library) {
    // The flag is cleared before the bytes exist, so the caller must store what is returned or the
    // videos count as saved.
    library.videos_dirty = false;
    std::vector<uint8_t> out;
    write_header(out, magic, version);
    write_u16(out, static_cast<uint16_t>(library.roots.size()));
    // Roots are written by key, so a reader whose folders sit at other indices can still map each
    // video to its folder.
    for (const LibraryRoot& root : library.roots) write_str(out, root.key);
    write_u32(out, static_cast<uint32_t>(library.videos.size()));
    for (const VideoEntry& v : library.videos) {
        write_u32(out, v.id);
        write_u16(out, v.root);
        write_str(out, v.path);
        write_u64(out, v.size);
        write_u64(out, v.mtime);
        write_str(out, v.title);
        write_u64(out, static_cast<uint64_t>(v.duration));
        write_u32(out, v.width);
        write_u32(out, v.height);
        write_str(out, v.video_codec);
        write_str(out, v.audio_codec);
        write_u64(out, v.poster);
        // Packs the flags the same way read_video unpacks them.
        write_u8(out, static_cast<uint8_t>(v.poster_failed << 1 | v.unreadable));
    }
    return out;
}

Result<void> read_index(Library& library, std::span<const uint8_t> bytes) {
    ByteCursor c(bytes);
    // The lowest and highest accepted versions are both 1, so every other version is refused as
    // not a video index.
    if (const auto v = read_header(c, magic, not_a_video_index, version, version); !v) {
        return std::unexpected(v.error());
    }
    const auto root_count = read_u16(c);
    if (!root_count) return std::unexpected(root_count.error());
    // The file's root positions as the library's root indices.
    std::vector<std::optional<uint16_t>> roots;
    for (uint16_t i = 0; i < *root_count; ++i) {
        const auto key = read_str(c);
        if (!key) return std::unexpected(key.error());
        const auto it = std::ranges::find(library.roots, *key, &LibraryRoot::key);
        // A key the library no longer has maps to none, which makes its videos dropped below.
        roots.push_back(it == library.roots.end() ? std::nullopt
                                                  : std::optional(static_cast<uint16_t>(it - library.roots.begin())));
    }
    const auto count = read_count(c, min_video_bytes);
    if (!count) return std::unexpected(count.error());
    std::vector<VideoEntry> read;
    std::set<uint32_t> ids;
    for (uint32_t i = 0; i < *count; ++i) {
        auto v = read_video(c);
        if (!v) return std::unexpected(v.error());
        // Videos of unknown or out-of-range positions are skipped before the duplicate check, so
        // repeated ids inside dropped folders are not refused.
        if (v->root >= roots.size() || !roots[v->root]) continue;
        if (!ids.insert(v->id).second) return std::unexpected(duplicate_video_id);
        // Only kept videos raise next_id; for example, a stored id of 900 makes it 901 unless it
        // is already higher.
        if (v->id + 1 > library.next_id) library.next_id = v->id + 1;
        // Turns the file's root position into the library's index for that key.
        v->root = *roots[v->root];
        read.push_back(std::move(*v));
    }
    // Sorting by id restores the order that find_video's binary search needs, whatever order the
    // file holds.
    std::ranges::sort(read, {}, &VideoEntry::id);
    library.videos = std::move(read);
    // The videos now match the stored item, so they are not dirty; change_counter still rises
    // because the contents were replaced.
    library.videos_dirty = false;
    ++library.change_counter;
    return {};
}

}  // namespace slx::videos
