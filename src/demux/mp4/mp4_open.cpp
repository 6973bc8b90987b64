// Opening an MP4 file: the walk over its top-level boxes, the "moov" box and
// the durations.

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "demux/mp4/mp4.hpp"
#include "demux/mp4/mp4_box.hpp"
#include "demux/mp4/mp4_meta.hpp"
#include "demux/mp4/mp4_trak.hpp"

namespace slx {

namespace {

// Movie-wide timing from "mvhd"; settle_durations uses it only when both fields are nonzero, so a
// zero in either means it was not given.
struct MovieHeader {
    uint32_t timescale = 0;
    uint64_t duration = 0;
};

// Version 1 widens the two skipped times to 16 bytes in all (8 otherwise) and the duration to 64
// bits; any version other than 1 is read with the narrow layout, and the timescale is 32 bits in
// both.
MediaResult<MovieHeader> read_mvhd(const mp4::ChildBox& mvhd) {
    ByteCursor cursor(mvhd.payload);
    auto version = mp4::read_full_box_version(cursor);
    if (!version) return std::unexpected(version.error());
    const bool wide = *version == 1;
    if (auto s = cursor.skip(wide ? 16 : 8); !s) return std::unexpected(s.error());  // creation, modification
    auto timescale = cursor.read_u32();
    if (!timescale) return std::unexpected(timescale.error());
    auto duration = mp4::read_versioned_u64(cursor, wide);
    if (!duration) return std::unexpected(duration.error());
    return MovieHeader{*timescale, *duration};
}

}  // namespace

// The demuxer is handed out only after walk succeeds, so a caller always gets one whose "moov" has
// been read and whose durations are settled.
ReaderResult Mp4Demuxer::open(SourceReader reader) {
    std::unique_ptr<Mp4Demuxer> demuxer(new Mp4Demuxer(std::move(reader)));
    if (auto done = demuxer->walk(); !done) return std::unexpected(done.error());
    return demuxer;
}

MediaResult<void> Mp4Demuxer::walk() {
    bool saw_ftyp = false;
    bool saw_moov = false;
    uint64_t position = 0;
    for (;;) {
        auto header = mp4::read_top_header(reader_, position);
        if (!header) return std::unexpected(header.error());
        if (!*header) break;
        std::optional<uint64_t> room;
        // Bytes left from this box to the known end of the file; with no known length resolve_box
        // gets nullopt.
        if (reader_.length()) room = *reader_.length() - position;
        auto extent = mp4::resolve_box(**header, room, mp4::FileGrowth::Fixed);
        if (!extent) return std::unexpected(extent.error());
        const auto [size, header_size] = **extent;
        // A 64-bit size near the top of the range would wrap the next position back into the file
        // and loop; checked_add turns it into an error instead.
        const auto end = checked_add(position, size);
        if (!end) return fail_invalid("box size overflow");

        const uint64_t payload_offset = position + header_size;
        const uint64_t payload_size = size - header_size;
        const uint32_t type = (*header)->type;
        if (type == mp4::fourcc("ftyp")) {
            saw_ftyp = true;
        } else if (type == mp4::fourcc("moov")) {
            if (auto done = read_moov(payload_offset, payload_size); !done) return done;
            saw_moov = true;
        } else if (type == mp4::fourcc("moof")) {
            // Fragments are parsed against the track indexes and "trex" defaults that only "moov"
            // supplies.
            if (!saw_moov) return fail_invalid("moof before moov");
            auto payload = io::read_exact_at(reader_, payload_offset, sat_int<size_t>(payload_size));
            // A fragment cut short by the end of the file is read once the file has grown.
            if (!payload && payload.error().kind() == MediaError::Kind::UnexpectedEof) break;
            if (!payload) return std::unexpected(payload.error());
            // The remaining file-wide sample budget bounds how many samples this fragment may add.
            if (auto done = mp4::parse_moof(*payload, position, indexes_, trex_, file_room()); !done) return done;
        }
        position = *end;
        if (reader_.length() && position >= *reader_.length()) break;
    }
    // walk_fragments resumes from here; after the end-of-file break it points at the start of the
    // cut "moof", so that box is read in full once the file has grown.
    walk_position_ = position;
    // An "ftyp" without "moov" is a broken MP4; neither box means the data is not MP4 at all.
    if (!saw_moov) return saw_ftyp ? fail_invalid("no moov box") : fail_unsupported("not an MP4 file");
    rebuild_keyframes();
    settle_durations();
    return {};
}

MediaResult<void> Mp4Demuxer::read_moov(uint64_t payload_offset, uint64_t payload_size) {
    auto payload = io::read_exact_at(reader_, payload_offset, sat_int<size_t>(payload_size));
    if (!payload) return std::unexpected(payload.error());
    auto children = mp4::split_boxes(*payload);
    if (!children) return std::unexpected(children.error());

    // Without "mvhd" the movie timescale and duration keep their earlier values, and the tracks
    // below are parsed with that timescale.
    if (const mp4::ChildBox* mvhd = mp4::find_child(*children, mp4::fourcc("mvhd"))) {
        auto movie = read_mvhd(*mvhd);
        if (!movie) return std::unexpected(movie.error());
        movie_timescale_ = movie->timescale;
        movie_duration_ = movie->duration;
    }
    // Counted down as tracks are added: summing every track again for each
    // new one would make a file of many tracks quadratic to open.
    size_t room = file_room();
    for (const auto& child : *children) {
        if (child.type != mp4::fourcc("trak")) continue;
        auto track = mp4::parse_trak(child.payload, movie_timescale_, room);
        if (!track) return std::unexpected(track.error());
        // An empty result drops the track without an error.
        if (!*track) continue;
        room -= (*track)->index.samples.size();
        // Tracks and indexes are pushed together, so info_.tracks[i] and indexes_[i] describe the
        // same track, which settle_durations and seek rely on.
        info_.tracks.push_back(std::move((*track)->info));
        indexes_.push_back(std::move((*track)->index));
    }
    if (const mp4::ChildBox* udta = mp4::find_child(*children, mp4::fourcc("udta")))
        mp4::read_udta(udta->payload, info_.tags, info_.chapters);
    auto mvex = mp4::split_child(*children, mp4::fourcc("mvex"));
    if (!mvex) return std::unexpected(mvex.error());
    if (*mvex) return mp4::read_mvex(**mvex, trex_);
    return {};
}

// How many more samples the file may take: the file-wide cap less the samples already indexed in
// every track.
size_t Mp4Demuxer::file_room() const { return mp4::max_file_samples - mp4::sample_total(indexes_); }

void Mp4Demuxer::rebuild_keyframes() {
    for (auto& index : indexes_) index.rebuild_keyframes();
}

// Each track without a duration gets the sum of its sample durations. The file duration comes from
// "mvhd" when both fields are set: a timescale of 1000 and a duration of 5000 give 5000 ticks of
// 1/1000 s, that is 5 s. Otherwise it is the latest end among tracks with samples.
void Mp4Demuxer::settle_durations() {
    for (size_t i = 0; i < indexes_.size(); ++i) {
        if (!info_.tracks[i].duration)
            info_.tracks[i].duration = mp4::duration_micros(indexes_[i].time_base, indexes_[i].total_duration());
    }
    if (movie_duration_ != 0 && movie_timescale_ != 0) {
        info_.duration = time::to_micros({1, movie_timescale_}, sat_int<int64_t>(movie_duration_));
        return;
    }
    for (const auto& index : indexes_) {
        if (index.samples.empty()) continue;
        // A track ends at its last sample's decode time plus that sample's duration.
        const int64_t end = time::to_micros(index.time_base, index.end_ticks());
        if (!info_.duration || end > *info_.duration) info_.duration = end;
    }
}

}  // namespace slx
