/*
 * Turns the payload of one "trak" box into an Mp4Track, reading tkhd, mdhd, hdlr, the sample
 * description, the sample tables and the edit list in that order. Every read error is returned as
 * its MediaError, and a missing required box fails with a named invalid error. Tracks whose
 * handler is not kept, or that have no usable sample description, return nullopt before the sample
 * tables are expanded, so they use none of the file's sample room. The duration is taken from the
 * edit list, else from mdhd, else from the sum of sample durations.
 */
#include "demux/mp4/mp4_trak.hpp"

#include <limits>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "demux/mp4/mp4_meta.hpp"
#include "demux/mp4/mp4_sample_entry.hpp"

namespace slx::mp4 {

namespace {

// Values read from mdhd. A timescale of 0 is not rejected here; parse_trak rejects it.
struct MediaHeader {
    uint32_t timescale = 0;
    uint64_t duration = 0;
    uint16_t language = 0;
};

// Version 1 stores creation and modification times as 64 bits each (16 bytes) and version 0 as 32
// bits each (8 bytes). The track id follows them.
MediaResult<uint32_t> read_track_id(const ChildBox& tkhd) {
    ByteCursor cursor(tkhd.payload);
    auto version = read_full_box_version(cursor);
    if (!version) return std::unexpected(version.error());
    if (auto s = cursor.skip(*version == 1 ? 16 : 8); !s) return std::unexpected(s.error());  // creation, modification
    return cursor.read_u32();
}

// Skips the two times in the same way as tkhd. Then it reads the timescale, a duration of 32 or 64
// bits by version, and the packed language.
MediaResult<MediaHeader> read_mdhd(const ChildBox& mdhd) {
    ByteCursor cursor(mdhd.payload);
    auto version = read_full_box_version(cursor);
    if (!version) return std::unexpected(version.error());
    const bool wide = *version == 1;
    if (auto s = cursor.skip(wide ? 16 : 8); !s) return std::unexpected(s.error());
    MediaHeader header;
    auto timescale = cursor.read_u32();
    if (!timescale) return std::unexpected(timescale.error());
    header.timescale = *timescale;
    auto duration = read_versioned_u64(cursor, wide);
    if (!duration) return std::unexpected(duration.error());
    header.duration = *duration;
    auto language = cursor.read_u16();
    if (!language) return std::unexpected(language.error());
    header.language = *language;
    return header;
}

// nullopt for handlers whose tracks are not kept.
MediaResult<std::optional<TrackKind>> read_handler(const ChildBox& hdlr) {
    // Four bytes of version and flags, then four of pre_defined, come before the handler type.
    ByteCursor cursor(hdlr.payload);
    if (auto s = cursor.skip(8); !s) return std::unexpected(s.error());  // version, flags, pre_defined
    auto type = cursor.read_u32();
    if (!type) return std::unexpected(type.error());
    switch (*type) {
        case fourcc("vide"): return TrackKind::Video;
        case fourcc("soun"): return TrackKind::Audio;
        case fourcc("sbtl"):
        case fourcc("subt"):
        case fourcc("text"):
        case fourcc("clcp"): return TrackKind::Subtitle;
        default: return std::nullopt;
    }
}

// segment_duration (movie ticks) in media ticks, exact and saturating.
int64_t movie_to_media(uint64_t ticks, uint32_t movie_timescale, uint32_t media_timescale) {
    // A 64-bit count times a 32-bit timescale fits in 128 bits, so the product cannot overflow.
    // The quotient is truncated. For example, 1000 movie ticks from 1000 to 48000 gives 48000.
    // Callers check that movie_timescale is nonzero.
    const auto quotient = static_cast<unsigned __int128>(ticks) * media_timescale / movie_timescale;
    constexpr auto most = static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(quotient > most ? most : quotient);
}

}  // namespace

// Three 5-bit fields, each plus 0x60; only values 1..26 give 'a'..'z'. For example, "eng" is
// packed as (5<<10)|(14<<5)|7 = 5575. Bit 15 is ignored.
std::optional<std::string> language_code(uint16_t packed) {
    std::string code;
    for (int shift : {10, 5, 0}) {
        const char letter = static_cast<char>(((packed >> shift) & 0x1F) + 0x60);
        if (letter < 'a' || letter > 'z') return std::nullopt;
        code += letter;
    }
    if (code == "und") return std::nullopt;
    return code;
}

// Zero and negative durations count as unknown.
std::optional<int64_t> duration_micros(TimeBase time_base, int64_t ticks) {
    if (ticks < 1) return std::nullopt;
    return time::to_micros(time_base, ticks);
}

// With no elst, the result has a shift of 0 and no duration.
MediaResult<EditList> read_edit_list(std::span<const uint8_t> edts, uint32_t movie_timescale,
                                     uint32_t media_timescale) {
    auto children = split_boxes(edts);
    if (!children) return std::unexpected(children.error());
    const ChildBox* elst = find_child(*children, fourcc("elst"));
    if (!elst) return EditList{};
    ByteCursor cursor(elst->payload);
    auto version = read_full_box_version(cursor);
    if (!version) return std::unexpected(version.error());
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());

    // Empty edits are summed in media ticks. For example, 500 movie ticks at 1000 is 24000 ticks
    // at 48000. A following real edit at media time 1024 then gives a shift of 24000 - 1024 =
    // 22976.
    int64_t empty_total = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        const bool wide = *version == 1;
        auto segment_duration = read_versioned_u64(cursor, wide);
        if (!segment_duration) return std::unexpected(segment_duration.error());
        auto raw_time = read_versioned_u64(cursor, wide);
        if (!raw_time) return std::unexpected(raw_time.error());
        // Signed in either width; -1 marks an empty edit.
        const int64_t media_time =
            wide ? static_cast<int64_t>(*raw_time) : static_cast<int32_t>(static_cast<uint32_t>(*raw_time));
        // The media rate is read past and not applied.
        if (auto s = cursor.skip(4); !s) return std::unexpected(s.error());  // media rate
        if (media_time == -1) {
            // Without a movie timescale, empty edits cannot be converted and add nothing.
            if (movie_timescale != 0)
                empty_total = sat_add(empty_total, movie_to_media(*segment_duration, movie_timescale, media_timescale));
            continue;
        }
        // The first real edit maps its media time to where the empty edits end.
        EditList edit;
        edit.shift = sat_sub(empty_total, media_time);
        // A segment duration of 0 gives no duration, so parse_trak falls back to mdhd or the
        // samples.
        if (movie_timescale != 0 && *segment_duration > 0)
            edit.duration = sat_add(movie_to_media(*segment_duration, movie_timescale, media_timescale), empty_total);
        // Edits after the first real one are never read.
        return edit;
    }
    // When every edit is empty, the media starts after all of them, and there is no duration.
    EditList all_empty;
    all_empty.shift = empty_total;
    return all_empty;
}

MediaResult<std::optional<Mp4Track>> parse_trak(std::span<const uint8_t> payload, uint32_t movie_timescale,
                                                size_t file_room) {
    auto trak = split_boxes(payload);
    if (!trak) return std::unexpected(trak.error());
    const ChildBox* tkhd = find_child(*trak, fourcc("tkhd"));
    if (!tkhd) return fail_invalid("trak without tkhd");
    auto track_id = read_track_id(*tkhd);
    if (!track_id) return std::unexpected(track_id.error());

    auto mdia = split_child(*trak, fourcc("mdia"));
    if (!mdia) return std::unexpected(mdia.error());
    if (!*mdia) return fail_invalid("trak without mdia");
    const ChildBox* mdhd = find_child(**mdia, fourcc("mdhd"));
    if (!mdhd) return fail_invalid("mdia without mdhd");
    auto media = read_mdhd(*mdhd);
    if (!media) return std::unexpected(media.error());
    if (media->timescale == 0) return fail_invalid("zero media timescale");

    const ChildBox* hdlr = find_child(**mdia, fourcc("hdlr"));
    if (!hdlr) return fail_invalid("mdia without hdlr");
    auto kind = read_handler(*hdlr);
    if (!kind) return std::unexpected(kind.error());
    // Unkept handlers return before stsd and the sample tables are read.
    if (!*kind) return std::nullopt;

    auto minf = split_child(**mdia, fourcc("minf"));
    if (!minf) return std::unexpected(minf.error());
    if (!*minf) return fail_invalid("mdia without minf");
    auto stbl = split_child(**minf, fourcc("stbl"));
    if (!stbl) return std::unexpected(stbl.error());
    if (!*stbl) return fail_invalid("minf without stbl");
    const ChildBox* stsd = find_child(**stbl, fourcc("stsd"));
    if (!stsd) return fail_invalid("stbl without stsd");
    auto description = read_sample_description(*stsd, **kind);
    if (!description) return std::unexpected(description.error());
    if (!*description) return std::nullopt;

    // file_room bounds this track, so all tracks together stay within max_file_samples.
    auto samples = read_sample_tables(**stbl, file_room);
    if (!samples) return std::unexpected(samples.error());

    EditList edit;
    // edts is looked up among the children of trak, not mdia.
    if (const ChildBox* edts = find_child(*trak, fourcc("edts"))) {
        auto list = read_edit_list(edts->payload, movie_timescale, media->timescale);
        if (!list) return std::unexpected(list.error());
        edit = *list;
    }

    Mp4Track track;
    const TimeBase time_base{1, media->timescale};
    track.index.samples = std::move(*samples);
    track.index.time_base = time_base;
    track.index.edit_shift = edit.shift;
    track.index.track_id = *track_id;
    // Must follow the move of the samples, since the key list is built from them.
    track.index.rebuild_keyframes();

    TrackInfo& info = track.info;
    // The edit duration counts first and the mdhd duration next. The sum of sample durations is
    // used only when both are missing or 0.
    const int64_t duration_ticks = edit.duration          ? *edit.duration
                                   : media->duration != 0 ? sat_int<int64_t>(media->duration)
                                                          : track.index.total_duration();
    info.duration = duration_micros(time_base, duration_ticks);
    info.language = language_code(media->language);
    info.codec = std::move((*description)->codec);
    info.extradata = std::move((*description)->extradata);
    info.time_base = time_base;
    info.video = (*description)->video;
    info.audio = (*description)->audio;
    info.id = *track_id;
    info.kind = **kind;
    return track;
}

}  // namespace slx::mp4
