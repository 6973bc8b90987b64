/*
 * Reads and writes the library index item in one fixed order: header, next_id, roots as key and
 * path strings, counted track records, then counted folder-art records. read_index checks each
 * part as it goes, refusing track ids that do not rise strictly and tracks whose root number is
 * beyond the roots read. Only after everything parses does it raise next_id above the tracks,
 * rebuild the derived data and clear index_dirty. Versions 1 and 2 are read, and version 2 tracks
 * carry an extra loudness block. write_index mirrors the layout and always writes version 2.
 */
#include "library/persist/index_file.hpp"

#include <bit>
#include <cmath>

namespace slx::persist {
namespace {

constexpr std::string_view index_magic = "SLXL";
constexpr uint8_t written_version = 2;
// Per-record floor for read_count: 3 tracks need at least 120 bytes after the count.
constexpr uint64_t min_track_bytes = 40;
// Same floor for folder-art records: 2 records need at least 40 bytes.
constexpr uint64_t min_folder_art_bytes = 20;

std::optional<float> finite_loudness(bool present, uint32_t bits) {
    // The stored bits are reinterpreted as a float. An unset flag, or a NaN or infinite value,
    // reads as no loudness.
    const float value = std::bit_cast<float>(bits);
    if (!present || !std::isfinite(value)) return std::nullopt;
    return value;
}

Result<Track> read_track(ByteCursor& c, uint8_t version, size_t root_count) {
    Track t;
    SLX_READ(t.root, read_u16(c));
    // Every root precedes the tracks, so root_count is final here; a track with root 1 needs at
    // least two roots.
    if (t.root >= root_count) return std::unexpected(unknown_root);
    SLX_READ(t.path, read_str(c));
    SLX_READ(t.size, read_u64(c));
    SLX_READ(t.mtime, read_u64(c));
    SLX_READ(t.title, read_str(c));
    SLX_READ(t.artist, read_str(c));
    SLX_READ(t.album_artist, read_str(c));
    SLX_READ(t.album, read_str(c));
    SLX_READ(t.track_no, read_u16(c));
    SLX_READ(t.track_total, read_u16(c));
    SLX_READ(t.disc_no, read_u16(c));
    SLX_READ(t.disc_total, read_u16(c));
    SLX_READ(t.year, read_u32(c));
    SLX_READ(t.genre, read_str(c));
    uint64_t duration = 0;
    SLX_READ(duration, read_u64(c));
    // Stored unsigned and cast back, matching write_track's cast, so a negative duration survives
    // the round trip.
    t.duration = static_cast<int64_t>(duration);
    SLX_READ(t.art, read_u64(c));
    uint8_t flags = 0;
    SLX_READ(flags, read_u8(c));
    // Bit 0 is embedded_art and bit 1 is unreadable; other bits are ignored.
    t.embedded_art = flags & 1;
    t.unreadable = flags & 2;
    SLX_READ(t.codec, read_str(c));
    SLX_READ(t.sample_rate, read_u32(c));
    SLX_READ(t.channels, read_u16(c));
    // Version 2 adds 9 bytes: a flag byte (1 track loudness present, 2 measured, 4 album loudness
    // present, 8 failed) and two float bit patterns.
    if (version >= 2) {
        uint8_t loudness = 0;
        uint32_t track_bits = 0;
        uint32_t album_bits = 0;
        SLX_READ(loudness, read_u8(c));
        SLX_READ(track_bits, read_u32(c));
        SLX_READ(album_bits, read_u32(c));
        t.track_loudness = finite_loudness(loudness & 1, track_bits);
        t.loudness_measured = loudness & 2;
        t.album_loudness = finite_loudness(loudness & 4, album_bits);
        t.loudness_failed = loudness & 8;
    }
    return t;
}

Result<std::pair<FolderArtKey, FolderArt>> read_folder_art(ByteCursor& c) {
    FolderArtKey key;
    FolderArt art;
    // The root is not checked against the roots read, so folder art for any root number loads.
    SLX_READ(key.first, read_u16(c));
    SLX_READ(key.second, read_str(c));
    SLX_READ(art.path, read_str(c));
    SLX_READ(art.size, read_u64(c));
    SLX_READ(art.mtime, read_u64(c));
    SLX_READ(art.art, read_u64(c));
    uint8_t read = 0;
    SLX_READ(read, read_u8(c));
    // Any nonzero byte counts as read.
    art.art_read = read != 0;
    return std::pair{std::move(key), std::move(art)};
}

void write_track(std::vector<uint8_t>& out, const Track& t) {
    // The id leads the record here, while read_index reads it itself before calling read_track.
    write_u32(out, t.id);
    write_u16(out, t.root);
    write_str(out, t.path);
    write_u64(out, t.size);
    write_u64(out, t.mtime);
    write_str(out, t.title);
    write_str(out, t.artist);
    write_str(out, t.album_artist);
    write_str(out, t.album);
    write_u16(out, t.track_no);
    write_u16(out, t.track_total);
    write_u16(out, t.disc_no);
    write_u16(out, t.disc_total);
    write_u32(out, t.year);
    write_str(out, t.genre);
    write_u64(out, static_cast<uint64_t>(t.duration));
    write_u64(out, t.art);
    write_u8(out, static_cast<uint8_t>(t.embedded_art | t.unreadable << 1));
    write_str(out, t.codec);
    write_u32(out, t.sample_rate);
    write_u16(out, t.channels);
    write_u8(out, static_cast<uint8_t>(t.track_loudness.has_value() | t.loudness_measured << 1 |
                                       t.album_loudness.has_value() << 2 | t.loudness_failed << 3));
    // An absent value is written as zero bits; the flag byte, not the value, marks presence.
    write_u32(out, t.track_loudness ? std::bit_cast<uint32_t>(*t.track_loudness) : 0);
    write_u32(out, t.album_loudness ? std::bit_cast<uint32_t>(*t.album_loudness) : 0);
}

}  // namespace

Result<Library> read_index(std::span<const uint8_t> bytes) {
    ByteCursor c(bytes);
    const auto version = read_header(c, index_magic, not_an_index, 1, 2);
    if (!version) return std::unexpected(version.error());
    Library library;
    const auto next_id = read_u32(c);
    if (!next_id) return std::unexpected(next_id.error());
    // A stored 0 reads as 1.
    library.next_id = *next_id == 0 ? 1 : *next_id;

    const auto root_count = read_u16(c);
    if (!root_count) return std::unexpected(root_count.error());
    for (uint16_t i = 0; i < *root_count; ++i) {
        auto key = read_str(c);
        if (!key) return std::unexpected(key.error());
        auto path = read_str(c);
        if (!path) return std::unexpected(path.error());
        // Loaded roots start with connected false.
        library.roots.push_back({std::move(*key), std::move(*path), false});
    }

    const auto track_count = read_count(c, min_track_bytes);
    if (!track_count) return std::unexpected(track_count.error());
    for (uint32_t i = 0; i < *track_count; ++i) {
        const auto id = read_u32(c);
        if (!id) return std::unexpected(id.error());
        // Ids must rise strictly, so a repeated id is refused as well as a falling one. The first
        // track may carry any id, 0 included.
        if (!library.tracks.empty() && *id <= library.tracks.back().id) return std::unexpected(ids_out_of_order);
        auto track = read_track(c, *version, library.roots.size());
        if (!track) return std::unexpected(track.error());
        // Set after read_track, which does not read the id.
        track->id = *id;
        library.tracks.push_back(std::move(*track));
    }

    const auto art_count = read_count(c, min_folder_art_bytes);
    if (!art_count) return std::unexpected(art_count.error());
    for (uint32_t i = 0; i < *art_count; ++i) {
        auto entry = read_folder_art(c);
        if (!entry) return std::unexpected(entry.error());
        // A later record with the same root and folder replaces the earlier one.
        library.folder_art.insert_or_assign(std::move(entry->first), std::move(entry->second));
    }

    // A damaged or very old counter must not hand out an id a track holds.
    if (!library.tracks.empty() && library.next_id <= library.tracks.back().id) {
        // next_id 3 with a last id of 9 becomes 10. Ids rise, so the last track holds the largest.
        library.next_id = library.tracks.back().id + 1;
    }
    // Any bytes after the folder art are left unread. The derived data is rebuilt before the
    // library is returned.
    library.rebuild_index();
    library.index_dirty = false;
    return library;
}

std::vector<uint8_t> write_index(Library& library) {
    // Cleared as the bytes are built, not when they are stored.
    library.index_dirty = false;
    std::vector<uint8_t> out;
    write_header(out, index_magic, written_version);
    write_u32(out, library.next_id);
    // The root count is written as a u16; the track and art counts are written as u32.
    write_u16(out, static_cast<uint16_t>(library.roots.size()));
    for (const LibraryRoot& root : library.roots) {
        write_str(out, root.key);
        write_str(out, root.path);
    }
    write_u32(out, static_cast<uint32_t>(library.tracks.size()));
    for (const Track& track : library.tracks) write_track(out, track);
    write_u32(out, static_cast<uint32_t>(library.folder_art.size()));
    for (const auto& [key, art] : library.folder_art) {
        write_u16(out, key.first);
        write_str(out, key.second);
        write_str(out, art.path);
        write_u64(out, art.size);
        write_u64(out, art.mtime);
        write_u64(out, art.art);
        write_u8(out, art.art_read ? 1 : 0);
    }
    return out;
}

}  // namespace slx::persist
