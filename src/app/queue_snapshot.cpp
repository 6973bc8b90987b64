/*
 * Writes and reads the SLQ1 queue layout. It starts with the 4 magic bytes, a shuffle byte, a
 * repeat byte, then the current index and the entry count as little-endian 32-bit values. Each
 * entry follows as a title and a path, each behind a 16-bit length, then a 32-bit library id.
 * decode reads through a ByteCursor. A short header, wrong magic, impossible count or cut-off
 * entry makes it return none. Bytes after the last entry are never read.
 */
#include "app/queue_snapshot.hpp"

#include <algorithm>

#include "core/byte_append.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"

namespace slx::queue_snapshot {
namespace {

constexpr uint8_t magic[] = {'S', 'L', 'Q', '1'};
// 4 magic + 1 shuffle + 1 repeat + 4 current + 4 count = 14 bytes.
constexpr size_t header_bytes = 14;
// Every entry takes at least this many bytes, so a count whose six-byte multiple exceeds the input
// cannot be whole.
constexpr size_t count_check_bytes = 6;  // the format's bound: six bytes an entry
// All ones marks "no current entry", both when writing and when reading.
constexpr uint32_t no_current = 0xFFFFFFFF;

void put_text(std::vector<uint8_t>& out, const std::string& text) {
    // The cap of 8192 fits the 16-bit length, and the cut may split a character.
    const size_t length = std::min(text.size(), max_text_bytes);
    append_le(out, length, 2);
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

MediaResult<std::string> take_text(ByteCursor& in) {
    const auto length = in.read_u16_le();
    if (!length) return std::unexpected(length.error());
    const auto bytes = in.take(*length);
    if (!bytes) return std::unexpected(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

MediaResult<SnapshotEntry> take_entry(ByteCursor& in) {
    auto title = take_text(in);
    if (!title) return std::unexpected(title.error());
    auto path = take_text(in);
    if (!path) return std::unexpected(path.error());
    const auto id = in.read_u32_le();
    if (!id) return std::unexpected(id.error());
    // Only the title is made valid UTF-8. An id of 0 is read as no library id.
    SnapshotEntry entry{utf8::decode_lossy(*title), std::move(*path), std::nullopt};
    if (*id != 0) entry.library_id = *id;
    return entry;
}

}  // namespace

std::vector<uint8_t> encode(const QueueSnapshot& snapshot) {
    std::vector<uint8_t> out(std::begin(magic), std::end(magic));
    out.push_back(snapshot.shuffle ? 1 : 0);
    out.push_back(snapshot.repeat);
    append_le(out, snapshot.current.value_or(no_current), 4);
    append_le(out, snapshot.entries.size(), 4);
    for (const auto& entry : snapshot.entries) {
        put_text(out, entry.title);
        put_text(out, entry.path);
        append_le(out, entry.library_id.value_or(0), 4);
    }
    return out;
}

std::optional<QueueSnapshot> decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < header_bytes || !std::ranges::equal(bytes.first(4), magic)) return std::nullopt;
    ByteCursor in(bytes.subspan(4));
    // The 14-byte check leaves at least 10 bytes after the magic, enough for these four reads.
    const uint8_t shuffle = *in.read_u8();
    const uint8_t repeat = *in.read_u8();
    const uint32_t current = *in.read_u32_le();
    const uint32_t count = *in.read_u32_le();
    // A count the data cannot hold is refused before anything is reserved.
    if (count > max_entries || uint64_t{count} * count_check_bytes > bytes.size()) return std::nullopt;

    QueueSnapshot snapshot;
    snapshot.shuffle = shuffle != 0;
    // Any repeat byte above 2 reads as 2.
    snapshot.repeat = std::min<uint8_t>(repeat, 2);
    // An index that does not point at one of the entries leaves current empty rather than refusing
    // the data.
    if (current != no_current && current < count) snapshot.current = current;
    snapshot.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto entry = take_entry(in);
        // A single cut-off entry refuses the whole snapshot.
        if (!entry) return std::nullopt;
        snapshot.entries.push_back(std::move(*entry));
    }
    return snapshot;
}

}  // namespace slx::queue_snapshot
