/*
 * Converts between the library's Track records and the tag form. track_fields and album_fields
 * turn records into the form's starting text. changes turns the user's field edits into two
 * results at once: a TagEdit for the file and a TrackTagUpdate for the library's record. Text
 * passes through as typed, while counts and years go through one strict number reader. They are
 * then range-checked separately for the file and the record, so one typed value can be written to
 * the file yet stored as 0.
 */
#include "app/tag_values.hpp"

#include <charconv>
#include <limits>
#include <optional>

#include "core/utf8.hpp"

namespace slx::tag_values {
namespace {

// The form shows no number for 0 (a year of 0 or below).
std::string shown(int64_t value) { return value > 0 ? std::to_string(value) : std::string(); }

// Numbers go through `shown`, so a 0 or a negative year appears as an empty field.
std::string field_text(const Track& track, TagFieldKind key) {
    switch (key) {
        case TagFieldKind::Title: return track.title;
        case TagFieldKind::Artist: return track.artist;
        case TagFieldKind::Album: return track.album;
        case TagFieldKind::AlbumArtist: return track.album_artist;
        case TagFieldKind::Genre: return track.genre;
        case TagFieldKind::TrackNo: return shown(track.track_no);
        case TagFieldKind::TrackTotal: return shown(track.track_total);
        case TagFieldKind::DiscNo: return shown(track.disc_no);
        case TagFieldKind::DiscTotal: return shown(track.disc_total);
        case TagFieldKind::Year: return shown(track.year);
    }
    return {};
}

// The album form's fields, in the order album_fields emits them. Title, track number, track total
// and disc number are not among them.
constexpr TagFieldKind album_keys[] = {TagFieldKind::Artist, TagFieldKind::Album, TagFieldKind::AlbumArtist,
                                       TagFieldKind::Genre,  TagFieldKind::Year,  TagFieldKind::DiscTotal};

// Decimal digits only, after an optional sign; none for anything else, a
// lone sign or a value past 64 bits.
struct Signed {
    bool negative = false;
    uint64_t magnitude = 0;
};
// from_chars on an unsigned type takes no sign, so the sign is stripped here first. "+7" gives 7,
// a lone "+" leaves nothing and fails, and "-7" fails when minus is not allowed.
std::optional<Signed> read_number(std::string_view text, bool sign_may_be_minus) {
    Signed number;
    if (!text.empty() && (text.front() == '+' || (sign_may_be_minus && text.front() == '-'))) {
        number.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number.magnitude);
    // A value past 64 bits sets an error, and trailing text such as "7a" stops from_chars before
    // the end; both refuse the text.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

// A missing value clears the tag, while any string, even an empty one, sets it as typed. The
// record gets the text, or empty text, either way.
void set_text(Edit<std::string>& edit, std::optional<std::string>& update, const std::optional<std::string>& value) {
    edit = value ? Edit<std::string>::set(*value) : Edit<std::string>::clear();
    update = value.value_or(std::string());
}

// A count (track, disc and their totals): the file takes 1 to 2^32 - 1, the
// library's record 16 bits or 0.
void set_count(Edit<uint32_t>& edit, std::optional<uint16_t>& update, const std::optional<std::string>& value) {
    // Worked: "70000" is written to the file but is past 65535, so the record stores 0. "0" clears
    // the tag but fits the record as 0.
    const auto number = value ? read_number(utf8::trim(*value), false) : std::nullopt;
    const bool fits_file = number && number->magnitude > 0 && number->magnitude <= std::numeric_limits<uint32_t>::max();
    edit = fits_file ? Edit<uint32_t>::set(static_cast<uint32_t>(number->magnitude)) : Edit<uint32_t>::clear();
    const bool fits_record = number && number->magnitude <= std::numeric_limits<uint16_t>::max();
    update = fits_record ? static_cast<uint16_t>(number->magnitude) : uint16_t{0};
}

// A year of 1 and above is written; the library's record has no year below
// 1 either, so a cleared year is stored as 0 there.
void set_year(Edit<int32_t>& edit, std::optional<uint32_t>& update, const std::optional<std::string>& value) {
    // The minus sign is read here, so "-5" parses and is then cleared by the range test.
    // "2147483648", one past the int32 maximum, is cleared as well.
    const auto number = value ? read_number(utf8::trim(*value), true) : std::nullopt;
    const bool positive = number && !number->negative && number->magnitude >= 1 &&
                          number->magnitude <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    edit = positive ? Edit<int32_t>::set(static_cast<int32_t>(number->magnitude)) : Edit<int32_t>::clear();
    update = positive ? static_cast<uint32_t>(number->magnitude) : 0u;
}

}  // namespace

// Relies on TagFieldKind running from 0 to Year without gaps, with Year last, so each kind is
// emitted once in key order.
std::vector<FormField> track_fields(const Track& track) {
    std::vector<FormField> fields;
    for (uint8_t key = 0; key <= static_cast<uint8_t>(TagFieldKind::Year); ++key) {
        const auto kind = static_cast<TagFieldKind>(key);
        fields.push_back({field_text(track, kind), kind, false});
    }
    return fields;
}

// tracks must not be empty, since the first track's text is the reference. A single disagreement
// turns the field into an empty mixed one, and it stays mixed.
std::vector<FormField> album_fields(std::span<const Track* const> tracks) {
    std::vector<FormField> fields;
    for (const TagFieldKind key : album_keys) {
        FormField field{field_text(*tracks.front(), key), key, false};
        for (const Track* track : tracks.subspan(1)) {
            if (field_text(*track, key) != field.text) field = {std::string(), key, true};
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

Changes changes(std::span<const FieldEdit> edits) {
    Changes c;
    // Both results for a key are overwritten by each later edit of it. A key matching no kind
    // reaches `default` and changes nothing.
    for (const FieldEdit& e : edits) {
        switch (static_cast<TagFieldKind>(e.key)) {
            case TagFieldKind::Title: set_text(c.edit.title, c.update.title, e.value); break;
            case TagFieldKind::Artist: set_text(c.edit.artist, c.update.artist, e.value); break;
            case TagFieldKind::Album: set_text(c.edit.album, c.update.album, e.value); break;
            case TagFieldKind::AlbumArtist: set_text(c.edit.album_artist, c.update.album_artist, e.value); break;
            case TagFieldKind::Genre: set_text(c.edit.genre, c.update.genre, e.value); break;
            case TagFieldKind::TrackNo: set_count(c.edit.track_no, c.update.track_no, e.value); break;
            case TagFieldKind::TrackTotal: set_count(c.edit.track_total, c.update.track_total, e.value); break;
            case TagFieldKind::DiscNo: set_count(c.edit.disc_no, c.update.disc_no, e.value); break;
            case TagFieldKind::DiscTotal: set_count(c.edit.disc_total, c.update.disc_total, e.value); break;
            case TagFieldKind::Year: set_year(c.edit.year, c.update.year, e.value); break;
            default: break;
        }
    }
    return c;
}

// The cover is checked too, though `changes` never sets it, so an edit carrying only a cover still
// counts as a change.
bool changes_nothing(const TagEdit& e) {
    return e.title.is_unchanged() && e.artist.is_unchanged() && e.album.is_unchanged() &&
           e.album_artist.is_unchanged() && e.genre.is_unchanged() && e.cover.is_unchanged() &&
           e.track_no.is_unchanged() && e.track_total.is_unchanged() && e.disc_no.is_unchanged() &&
           e.disc_total.is_unchanged() && e.year.is_unchanged();
}

}  // namespace slx::tag_values
