/*
 * Reads tags and chapters from the payload of an MP4 udta box. read_udta splits the payload into
 * boxes. A meta box, after its four-byte version and flags, yields an optional keys list and an
 * ilst, whose items read_item_list sends by type to the keyed, freeform or atom reader, each
 * writing into the same MediaTags. A chpl box appends chapters. Malformed parts return early or
 * are skipped rather than reported, so damage only means fewer values.
 */
#include "demux/mp4/mp4_meta.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"
#include "demux/mp4/mp4_box.hpp"
#include "demux/tags/tags.hpp"

namespace slx::mp4 {

namespace {

using Bytes = std::span<const uint8_t>;

// Cap on the key names read from one keys box, whatever count the box claims.
constexpr uint32_t max_keys = 1000;
// Data-atom type indicator that marks a cover as PNG; any other type is labelled JPEG.
constexpr uint32_t png_type = 14;

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The boxes of a payload; a payload that does not split gives none.
std::vector<ChildBox> children(Bytes bytes) { return io::vec_or_empty(split_boxes(bytes)); }

std::optional<Bytes> first(const std::vector<ChildBox>& boxes, uint32_t type) {
    const ChildBox* box = find_child(boxes, type);
    return box ? std::optional<Bytes>(box->payload) : std::nullopt;
}

// An item's first "data" atom: its type indicator and payload.
struct DataAtom {
    uint32_t type;
    Bytes payload;
};

// The low three bytes of the first word form the type indicator, and the top byte is dropped. The
// payload starts after four more bytes, so a data atom under 8 bytes gives nothing.
std::optional<DataAtom> data_of(const std::vector<ChildBox>& item) {
    const auto data = first(item, fourcc("data"));
    if (!data || data->size() < 8) return std::nullopt;
    const uint32_t type = uint32_t((*data)[1]) << 16 | uint32_t((*data)[2]) << 8 | (*data)[3];
    return DataAtom{type, data->subspan(8)};
}

// After a four-byte version and flags and a count, each entry has a 32-bit size that includes its
// own 8-byte header, a skipped namespace and the name. Reading stops at the count, at max_keys, or
// at the first entry that is too short or runs past the box. Only the text after the last dot is
// kept, so "com.apple.quicktime.title" becomes "title".
std::vector<std::string> read_keys(Bytes keys) {
    std::vector<std::string> names;
    ByteCursor cursor(keys);
    if (!cursor.skip(4)) return names;
    const auto count = cursor.read_u32();
    if (!count) return names;
    for (uint32_t i = 0; i < std::min(*count, max_keys) && cursor.remaining() >= 8; ++i) {
        const uint32_t size = *cursor.read_u32();
        (void)cursor.skip(4);  // namespace
        if (size < 8) break;
        const auto name = cursor.take(size - 8);
        if (!name) break;
        std::string text = utf8::decode_lossy(as_text(*name));
        const size_t dot = text.rfind('.');
        names.push_back(dot == std::string::npos ? std::move(text) : text.substr(dot + 1));
    }
    return names;
}

// Keys are compared in lower case, so "ARTIST" matches. Artist, title and album only fill fields
// that are absent, through text_if_unset, so an atom value wins whether it comes before or after.
// Any other name goes to apply_extra_tag.
void read_keyed_item(const std::string& key_name, const std::vector<ChildBox>& item, MediaTags& tags) {
    const auto data = data_of(item);
    if (!data || !utf8::is_valid(as_text(data->payload))) return;
    const std::string key = ascii::lower(key_name);
    if (key == "artist") tags.artist = text_if_unset(tags.artist, data->payload);
    else if (key == "title") tags.title = text_if_unset(tags.title, data->payload);
    else if (key == "album") tags.album = text_if_unset(tags.album, data->payload);
    else tags::apply_extra_tag(tags, key, as_text(data->payload));
}

// The first four bytes of the name atom are skipped before the key; the mean atom is not read.
// Both key and value must be valid UTF-8.
void read_freeform_item(const std::vector<ChildBox>& item, MediaTags& tags) {
    const auto name = first(item, fourcc("name"));
    const auto data = data_of(item);
    if (!name || name->size() < 4 || !data) return;
    const auto key = as_text(name->subspan(4));
    const auto value = as_text(data->payload);
    if (utf8::is_valid(key) && utf8::is_valid(value)) tags::apply_extra_tag(tags, key, value);
}

// The caller guarantees six bytes: big-endian number at bytes 2-3 and total at 4-5, where zero
// means absent; {0,0,0,3,0,12} gives {3,12}.
NumberPair number_pair(Bytes payload) {
    auto half = [&](size_t at) -> std::optional<uint32_t> {
        const uint32_t v = uint32_t(payload[at]) << 8 | payload[at + 1];
        return v == 0 ? std::nullopt : std::optional<uint32_t>(v);
    };
    return {half(2), half(4)};
}

// Item atoms replace what an earlier atom set; an empty text clears.
void read_atom_item(uint32_t type, const std::vector<ChildBox>& item, MediaTags& tags) {
    const auto data = data_of(item);
    if (!data) return;
    const Bytes payload = data->payload;
    switch (type) {
        case fourcc("\xA9nam"): tags.title = text_atom(payload); break;
        case fourcc(
            "\xA9"
            "ART"):
            if (auto text = text_atom(payload)) tags.artist = std::move(text);
            break;
        case fourcc("aART"):
            tags.album_artist = text_atom(payload);
            // Album artist fills artist only when no artist is set, so a later ©ART still replaces
            // it.
            if (!tags.artist) tags.artist = tags.album_artist;
            break;
        case fourcc(
            "\xA9"
            "alb"):
            tags.album = text_atom(payload);
            break;
        case fourcc("\xA9gen"): tags.genre = text_atom(payload); break;
        case fourcc(
            "\xA9"
            "day"): {
            const auto text = text_atom(payload);
            // A date that parse_year rejects clears the year.
            tags.year = text ? tags::parse_year(*text) : std::nullopt;
            break;
        }
        case fourcc("trkn"):
            if (payload.size() >= 6) tags.track = number_pair(payload);
            break;
        case fourcc("disk"):
            if (payload.size() >= 6) tags.disc = number_pair(payload);
            break;
        case fourcc("covr"):
            // An empty cover, or one larger than tags::max_picture_bytes, is ignored and leaves
            // any earlier cover in place.
            if (!payload.empty() && payload.size() <= tags::max_picture_bytes)
                tags.cover =
                    CoverPicture{data->type == png_type ? "image/png" : "image/jpeg", {payload.begin(), payload.end()}};
            break;
        case fourcc("pgap"):
            // pgap only ever sets gapless; a 0 leaves it as it was.
            if (!payload.empty() && payload[0] == 1) tags.gapless = true;
            break;
        default: break;
    }
}

void read_item_list(Bytes ilst, const std::vector<std::string>& keys, MediaTags& tags) {
    for (const auto& item : children(ilst)) {
        const auto parts = children(item.payload);
        // Item types 1 through keys.size() are 1-based indexes into keys. A type past the list
        // falls through to read_atom_item, which ignores unknown types.
        if (item.type >= 1 && item.type <= keys.size()) read_keyed_item(keys[item.type - 1], parts, tags);
        else if (item.type == fourcc("----")) read_freeform_item(parts, tags);
        else read_atom_item(item.type, parts, tags);
    }
}

// Layout: version and flags, four more bytes, a one-byte count at byte 8, then for each chapter a
// 64-bit start, a one-byte title length and the title. The start is divided by 10, so 600000000
// becomes 60000000 (the fixture test compares in microseconds). A truncated entry ends the
// reading.
void read_chapters(Bytes chpl, std::vector<Chapter>& chapters) {
    if (chpl.size() <= 8 || chpl[8] == 0) return;
    const uint8_t count = chpl[8];
    ByteCursor cursor(chpl.subspan(9));
    for (uint8_t i = 0; i < count; ++i) {
        const auto start = cursor.read_u64();
        if (!start) break;
        const auto len = cursor.read_u8();
        if (!len) break;
        const auto title = cursor.take(*len);
        if (!title) break;
        chapters.push_back({utf8::decode_lossy(as_text(*title)), static_cast<int64_t>(*start) / 10});
    }
    // The whole vector is sorted, including chapters already in it; the sort is stable, so equal
    // starts keep their order.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
}

}  // namespace

std::optional<std::string> text_atom(std::span<const uint8_t> payload) {
    const auto text = as_text(payload);
    if (text.empty() || !utf8::is_valid(text)) return std::nullopt;
    return std::string(text);
}

std::optional<std::string> text_if_unset(const std::optional<std::string>& current, std::span<const uint8_t> payload) {
    return current ? current : text_atom(payload);
}

void read_udta(std::span<const uint8_t> payload, MediaTags& tags, std::vector<Chapter>& chapters) {
    const auto boxes = children(payload);
    // A size above 3 guarantees the four-byte version and flags that are skipped next.
    if (const auto meta = first(boxes, fourcc("meta")); meta && meta->size() > 3) {
        const auto parts = children(meta->subspan(4));
        const auto keys_box = first(parts, fourcc("keys"));
        const auto keys = keys_box && keys_box->size() >= 8 ? read_keys(*keys_box) : std::vector<std::string>{};
        if (const auto ilst = first(parts, fourcc("ilst"))) read_item_list(*ilst, keys, tags);
    }
    if (const auto chpl = first(boxes, fourcc("chpl"))) read_chapters(*chpl, chapters);
}

}  // namespace slx::mp4
