// The item list of an MP4 movie: items rebuilt from the edit, the metadata box around them.

#include <algorithm>

#include "core/byte_append.hpp"
#include "tagwrite/mp4_impl.hpp"

namespace slx::mp4 {

namespace {

// These values go in the first field of each "data" box. UTF-8 is used for text and the year,
// binary for number pairs, and PNG or JPEG for covers.
constexpr uint32_t type_binary = 0;
constexpr uint32_t type_utf8 = 1;
constexpr uint32_t type_jpeg = 13;
constexpr uint32_t type_png = 14;

// Values above 65535 are clamped, so 70000 becomes 65535.
uint16_t cap16(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

// Number and total of the first old item of the type; (0, 0) when unreadable.
std::pair<uint32_t, uint32_t> old_pair(const std::vector<ByteView>& items, std::string_view type) {
    const auto item = std::ranges::find_if(items, [&](ByteView b) { return tagwrite::has_at(b, 4, type); });
    if (item == items.end()) return {0, 0};
    // The item's own 8-byte header is skipped. A "data" box with a 64-bit header is not read.
    const auto boxes = parse_boxes(item->subspan(8));
    if (!boxes) return {0, 0};
    const auto data = std::ranges::find(*boxes, std::string_view("data"), &Mp4Box::type);
    if (data == boxes->end() || data->header != 8) return {0, 0};
    const ByteView value = box_payload(item->subspan(8), *data);
    if (value.size() < 14) return {0, 0};
    // The "data" payload holds 4 bytes of type indicator, 4 zero bytes, then the value. The value
    // has 2 padding bytes, the number at bytes 10–11 and the total at 12–13. For example, 00 03 00
    // 0C reads as 3 of 12.
    return {uint32_t{value[10]} << 8 | value[11], uint32_t{value[12]} << 8 | value[13]};
}

// Any change to either half removes every item of the type. The pair is rebuilt from the edits,
// with the old values passed to edited_number. If both results are zero, nothing is added and the
// pair disappears.
void pair_item(IlstChanges& changes, const std::vector<ByteView>& items, std::string_view type,
               const Edit<uint32_t>& number_edit, const Edit<uint32_t>& total_edit) {
    if (number_edit.is_unchanged() && total_edit.is_unchanged()) return;
    changes.removed.emplace_back(type);
    const auto [old_number, old_total] = old_pair(items, type);
    const uint32_t number = tagwrite::edited_number(number_edit, old_number);
    const uint32_t total = tagwrite::edited_number(total_edit, old_total);
    if (number == 0 && total == 0) return;
    Bytes value;
    append_be(value, 0, 2);
    append_be(value, cap16(number), 2);
    append_be(value, cap16(total), 2);
    // "trkn" ends with two more zero bytes, so track 3 of 12 is written as 00 00 00 03 00 0C 00
    // 00. "disk" stays at 6 bytes.
    if (type == "trkn") append_be(value, 0, 2);
    changes.added.push_back(data_item(type, type_binary, value));
}

}  // namespace

// The size counts the 16-byte header of size, "data", type indicator and four zero bytes, plus the
// value.
Bytes data_box(uint32_t type_indicator, ByteView value) {
    Bytes box;
    box.reserve(value.size() + 16);
    append_be(box, value.size() + 16, 4);
    tagwrite::append(box, "data");
    append_be(box, type_indicator, 4);
    append_be(box, 0, 4);
    tagwrite::append(box, value);
    return box;
}

// An item is an 8-byte header around one "data" box, so its size is the value's length plus 24.
Bytes data_item(std::string_view item_type, uint32_t type_indicator, ByteView value) {
    Bytes item;
    item.reserve(value.size() + 24);
    append_be(item, value.size() + 24, 4);
    tagwrite::append(item, item_type);
    tagwrite::append(item, data_box(type_indicator, value));
    return item;
}

// The 33 bytes are the 8-byte header, 8 zeros for version, flags and the field before the handler
// type, the handler type "mdir", the four characters "appl", then 9 zeros.
Bytes hdlr_box() {
    Bytes box;
    append_be(box, 33, 4);
    tagwrite::append(box, "hdlr");
    box.resize(box.size() + 8, 0);
    tagwrite::append(box, "mdirappl");
    box.resize(box.size() + 9, 0);
    return box;
}

void text_item(IlstChanges& changes, std::initializer_list<std::string_view> item_types,
               const Edit<std::string>& edit) {
    // An edit removes every listed type and, when sets_text allows it, adds one UTF-8 item under
    // the first type. A genre edit, for example, drops both "\xA9gen" and "gnre" and writes only
    // "\xA9gen".
    if (edit.is_unchanged()) return;
    for (const std::string_view type : item_types) changes.removed.emplace_back(type);
    if (tagwrite::sets_text(edit))
        changes.added.push_back(data_item(*item_types.begin(), type_utf8, tagwrite::view_of(edit.value)));
}

Bytes build_ilst(const std::vector<ByteView>& old_items, const TagEdit& edit) {
    IlstChanges changes;
    text_item(changes, {"\xA9nam"}, edit.title);
    // The literal is split because a hex escape consumes every following hex digit. "\xA9ART"
    // would otherwise swallow the 'A', and the same applies to "alb" and "day".
    text_item(changes,
              {"\xA9"
               "ART"},
              edit.artist);
    text_item(changes,
              {"\xA9"
               "alb"},
              edit.album);
    text_item(changes, {"aART"}, edit.album_artist);
    text_item(changes, {"\xA9gen", "gnre"}, edit.genre);
    // Any year edit drops "\xA9day". A new one is written as decimal text only when sets_year
    // accepts the edit.
    if (!edit.year.is_unchanged()) {
        changes.removed.emplace_back(
            "\xA9"
            "day");
        if (tagwrite::sets_year(edit.year))
            changes.added.push_back(
                data_item("\xA9"
                          "day",
                          type_utf8, tagwrite::view_of(tagwrite::decimal(static_cast<uint32_t>(edit.year.value)))));
    }
    pair_item(changes, old_items, "trkn", edit.track_no, edit.track_total);
    pair_item(changes, old_items, "disk", edit.disc_no, edit.disc_total);
    // A cover whose MIME type is exactly "image/png" gets type 14. Any other type gets JPEG's 13.
    if (!edit.cover.is_unchanged()) {
        changes.removed.emplace_back("covr");
        if (edit.cover.is_set())
            changes.added.push_back(
                data_item("covr", edit.cover.value.mime == "image/png" ? type_png : type_jpeg, edit.cover.value.data));
    }

    Bytes payload;
    // Kept items stay in their old order, and an item is dropped when its type matches any removed
    // type exactly. New items follow in the order the edits were processed above.
    for (const ByteView item : old_items) {
        const std::string_view type = tagwrite::text_of(item.subspan(4, 4));
        if (std::ranges::find(changes.removed, type) == changes.removed.end()) tagwrite::append(payload, item);
    }
    for (const Bytes& item : changes.added) tagwrite::append(payload, item);
    return payload;
}

Result<Bytes> rebuild_meta(std::optional<ByteView> old_payload, const TagEdit& edit) {
    Bytes payload;
    // Without an old payload, the new "meta" holds four zero bytes of version and flags, a fresh
    // "hdlr" and the "ilst".
    if (!old_payload) {
        payload.resize(4, 0);
        tagwrite::append(payload, hdlr_box());
        auto ilst = make_box("ilst", build_ilst({}, edit));
        if (!ilst) return std::unexpected(ilst.error());
        tagwrite::append(payload, *ilst);
        return make_box("meta", payload);
    }
    const ByteView old = *old_payload;
    // Some QuickTime files leave out the version and flags: "hdlr" comes first.
    const bool plain = !tagwrite::has_at(old, 8, "hdlr") && tagwrite::has_at(old, 4, "hdlr");
    const size_t lead = plain ? 0 : 4;
    // Only the full form needs the four lead bytes. The plain form has a lead of 0, so this check
    // always passes.
    if (old.size() < lead) return std::unexpected(TagWriteError::damaged("the meta box is cut short"));
    const ByteView children_range = old.subspan(lead);
    const auto children = parse_boxes(children_range);
    if (!children) return std::unexpected(children.error());

    std::vector<ByteView> old_items;
    const auto old_ilst = std::ranges::find(*children, std::string_view("ilst"), &Mp4Box::type);
    if (old_ilst != children->end()) {
        const ByteView items_range = box_payload(children_range, *old_ilst);
        const auto items = parse_boxes(items_range);
        if (!items) return std::unexpected(items.error());
        for (const Mp4Box& item : *items) old_items.push_back(box_bytes(items_range, item));
    }
    auto ilst = make_box("ilst", build_ilst(old_items, edit));
    if (!ilst) return std::unexpected(ilst.error());

    // The old version and flags bytes are copied back unchanged.
    tagwrite::append(payload, old.first(lead));
    bool placed = false;
    // The first "ilst" is replaced in place and any later ones are dropped. A "meta" without one
    // gets the new "ilst" at its end.
    for (const Mp4Box& child : *children) {
        if (child.type != "ilst") {
            tagwrite::append(payload, box_bytes(children_range, child));
        } else if (!placed) {
            tagwrite::append(payload, *ilst);
            placed = true;
        }
    }
    if (!placed) tagwrite::append(payload, *ilst);
    return make_box("meta", payload);
}

}  // namespace slx::mp4
