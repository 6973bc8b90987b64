#include "tagwrite/read_back.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/utf8.hpp"
#include "demux/demuxer.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/writers_impl.hpp"

namespace slx::tagwrite {

namespace {

// The tracks as the player would take them up: an edit may change their
// header bytes (a comment packet) but not what they are.
bool same_tracks(const std::vector<TrackInfo>& a, const std::vector<TrackInfo>& b) {
    return std::ranges::equal(a, b, [](const TrackInfo& x, const TrackInfo& y) {
        return x.id == y.id && x.kind == y.kind && x.codec == y.codec && x.audio == y.audio && x.video == y.video;
    });
}

bool same_packet(const Packet& a, const Packet& b) {
    return a.track_id == b.track_id && a.pts == b.pts && a.dts == b.dts && a.duration == b.duration &&
           a.trim_end == b.trim_end && a.key_frame == b.key_frame && a.data == b.data;
}

// Whether both readers give the same packets to the end, or the same damage.
bool same_packets(Demuxer& original, Demuxer& edited) {
    for (;;) {
        auto a = original.read_packet();
        auto b = edited.read_packet();
        // Damage the original already had must read the same in the copy.
        if (!a || !b) return !a && !b && a.error().to_string() == b.error().to_string();
        if (a->has_value() != b->has_value()) return false;
        if (!a->has_value()) return true;
        if (!same_packet(**a, **b)) return false;
    }
}

// The container's duration, else the first audio track's; none or negative is 0.
int64_t read_back_length(const Demuxer& demuxer) {
    std::optional<int64_t> length = demuxer.duration();
    if (!length) {
        const auto audio = std::ranges::find(demuxer.tracks(), TrackKind::Audio, &TrackInfo::kind);
        if (audio != demuxer.tracks().end()) length = audio->duration;
    }
    return std::max<int64_t>(length.value_or(0), 0);
}

// A text set reads back as written, or trimmed where readers trim (nothing
// when blank); ID3 readers take a genre number for its name.
bool text_reads(const std::optional<std::string>& before, const std::optional<std::string>& after,
                const Edit<std::string>& edit, bool genre_by_number = false) {
    if (edit.is_unchanged()) return after == before;
    if (!sets_text(edit)) return !after;
    if (after == edit.value) return true;
    const std::string_view trimmed = utf8::trim(edit.value);
    if (trimmed.empty()) return !after;
    return after == trimmed || (genre_by_number && after == tags::resolve_genre(trimmed));
}

// MP4 readers show the album artist where the file holds no artist of its
// own, so an artist that read as the album artist may have been either.
bool artist_reads(TagFileKind kind, const MediaTags& before, const MediaTags& after, const TagEdit& edit) {
    if (text_reads(before.artist, after.artist, edit.artist)) return true;
    if (kind != TagFileKind::Mp4 || !after.artist || after.artist != after.album_artist) return false;
    return edit.artist.is_unchanged() ? before.artist == before.album_artist : !sets_text(edit.artist);
}

// Readers take a year of four digits only.
bool year_reads(std::optional<int32_t> before, std::optional<int32_t> after, const Edit<int32_t>& edit) {
    if (edit.is_unchanged()) return after == before;
    if (!sets_year(edit)) return !after;
    return after == edit.value || (!after && (edit.value < 1000 || edit.value > 9999));
}

// A half of 0 is no half: readers and writers take them for one another.
bool half_reads(std::optional<uint32_t> before, std::optional<uint32_t> after, const Edit<uint32_t>& edit) {
    return after.value_or(0) == edited_number(edit, before.value_or(0));
}

bool cover_reads(const std::optional<CoverPicture>& before, const std::optional<CoverPicture>& after,
                 const Edit<CoverPicture>& edit) {
    if (edit.is_unchanged()) return before.has_value() == after.has_value() && (!before || before->data == after->data);
    if (!edit.is_set()) return !after;
    return after && after->data == edit.value.data;
}

}  // namespace

bool length_agrees(int64_t expected_us, int64_t length_us) {
    if (expected_us <= 0 || length_us <= 0) return true;
    return std::abs(length_us - expected_us) <= expected_us / 50 + 100'000;
}

bool reads_as_edited(TagFileKind kind, const MediaTags& before, const MediaTags& after, const TagEdit& edit) {
    return text_reads(before.title, after.title, edit.title) && artist_reads(kind, before, after, edit) &&
           text_reads(before.album, after.album, edit.album) &&
           text_reads(before.album_artist, after.album_artist, edit.album_artist) &&
           text_reads(before.genre, after.genre, edit.genre, kind == TagFileKind::Id3) &&
           year_reads(before.year, after.year, edit.year) &&
           half_reads(before.track.number, after.track.number, edit.track_no) &&
           half_reads(before.track.total, after.track.total, edit.track_total) &&
           half_reads(before.disc.number, after.disc.number, edit.disc_no) &&
           half_reads(before.disc.total, after.disc.total, edit.disc_total) &&
           cover_reads(before.cover, after.cover, edit.cover) && after.track_lufs == before.track_lufs &&
           after.album_lufs == before.album_lufs && after.track_peak == before.track_peak &&
           after.album_peak == before.album_peak && after.gapless == before.gapless;
}

CheckedEdit edit_and_read_back(TagFileKind kind, std::string_view name, std::vector<uint8_t> file, const TagEdit& edit,
                               int64_t expected_length_us, Writer writer) {
    auto written = writer(kind, name, file, edit);
    if (!written) return std::unexpected(error_text(written.error()));
    auto edited_bytes = std::make_shared<std::vector<uint8_t>>(std::move(*written));
    {
        auto original = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(file)), true);
        auto edited = Demuxer::open_memory(edited_bytes, true);
        if (!original || !edited ||
            std::ranges::none_of(edited->tracks(), [](const TrackInfo& t) { return t.kind == TrackKind::Audio; }) ||
            !same_tracks(original->tracks(), edited->tracks()) || !same_packets(*original, *edited)) {
            return std::unexpected(std::string(no_read_back_text));
        }
        if (!length_agrees(expected_length_us, read_back_length(*edited)))
            return std::unexpected("the edited file reads as a different length, so nothing was written");
        if (!reads_as_edited(kind, original->tags(), edited->tags(), edit))
            return std::unexpected("the edited tags would not read back as asked, so nothing was written");
    }
    // The readers are gone, so nothing else holds the bytes.
    return std::move(*edited_bytes);
}

}  // namespace slx::tagwrite
