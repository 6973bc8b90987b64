// The MP4 writer: the movie box rebuilt around a new item list and spliced
// in place of the old one; media data that moves gets its offsets corrected.

#include <algorithm>

#include "core/byte_append.hpp"
#include "tagwrite/mp4_impl.hpp"

namespace slx::mp4 {

namespace {

// If the movie box has no "udta", a new one is built that holds only a fresh "meta". Otherwise the
// children are copied in order, and the new "meta" takes the first old "meta"'s place. Any later
// "meta" boxes are dropped. If there was no "meta", the new one goes at the end.
Result<Bytes> rebuild_udta(ByteView moov_payload, const std::vector<Mp4Box>& moov_children, const TagEdit& edit) {
    const auto udta = std::ranges::find(moov_children, std::string_view("udta"), &Mp4Box::type);
    if (udta == moov_children.end()) {
        auto meta = rebuild_meta(std::nullopt, edit);
        if (!meta) return meta;
        return make_box("udta", *meta);
    }
    const ByteView udta_payload = box_payload(moov_payload, *udta);
    const auto children = parse_boxes(udta_payload);
    if (!children) return std::unexpected(children.error());
    const auto old_meta = std::ranges::find(*children, std::string_view("meta"), &Mp4Box::type);
    auto meta = rebuild_meta(
        old_meta == children->end() ? std::nullopt : std::optional(box_payload(udta_payload, *old_meta)), edit);
    if (!meta) return meta;
    Bytes payload;
    bool placed = false;
    for (const Mp4Box& child : *children) {
        if (child.type != "meta") {
            tagwrite::append(payload, box_bytes(udta_payload, child));
        } else if (!placed) {
            tagwrite::append(payload, *meta);
            placed = true;
        }
    }
    if (!placed) tagwrite::append(payload, *meta);
    return make_box("udta", payload);
}

// Whether a fragment's track header holds an explicit base data offset.
Result<bool> has_absolute_offsets(ByteView moof_payload) {
    const auto trafs = parse_boxes(moof_payload);
    if (!trafs) return std::unexpected(trafs.error());
    for (const Mp4Box& traf : *trafs) {
        if (traf.type != "traf") continue;
        const ByteView traf_payload = box_payload(moof_payload, traf);
        const auto children = parse_boxes(traf_payload);
        if (!children) return std::unexpected(children.error());
        for (const Mp4Box& child : *children) {
            const ByteView tfhd = box_payload(traf_payload, child);
            // Byte 3 is the low byte of the 24-bit flags that follow the version byte. A box under
            // 4 bytes counts as having no such flag.
            if (child.type == "tfhd" && tfhd.size() >= 4 && (tfhd[3] & 0x01)) return true;
        }
    }
    return false;
}

// Refuses files whose other indexes would point into the wrong bytes once the media data moves.
tagwrite::TagWriteStatus check_movable(ByteView file, const std::vector<Mp4Box>& top, size_t moov_index) {
    // A random access index at the top level refuses the edit, whatever the file's layout.
    if (std::ranges::find(top, std::string_view("mfra"), &Mp4Box::type) != top.end())
        return std::unexpected(TagWriteError::cannot_edit("a fragmented file with a random access index"));
    const auto absolute = std::unexpected(TagWriteError::cannot_edit("a fragmented file with absolute data offsets"));
    for (size_t i = 0; i < top.size(); ++i) {
        // A "sidx" counts its offsets from its own position. One after the movie box moves along
        // with the fragments. One before it would reach across the size change.
        if (top[i].type == "sidx" && i < moov_index) return absolute;
        if (top[i].type != "moof") continue;
        // The shift below rewrites offsets inside the new movie box only. A fragment whose track
        // header holds a base data offset would therefore keep a stale position, so such files are
        // refused.
        const auto found = has_absolute_offsets(box_payload(file, top[i]));
        if (!found) return std::unexpected(found.error());
        if (*found) return absolute;
    }
    return {};
}

}  // namespace

}  // namespace slx::mp4

namespace slx::tagwrite {

TagWriteResult write_mp4(ByteView file, const TagEdit& edit) {
    using namespace mp4;
    // The steps are: parse the top-level boxes, require "ftyp" first and exactly one "moov",
    // rebuild "udta" inside it, then rebuild "moov". Last, the file is spliced together as the
    // bytes before "moov", the new "moov", an optional "free" filler, and the rest unchanged.
    const auto top = parse_boxes(file);
    if (!top) return std::unexpected(top.error());
    if (top->empty() || top->front().type != "ftyp") return damaged_file("not an MP4 file");
    const auto moov = std::ranges::find(*top, std::string_view("moov"), &Mp4Box::type);
    if (moov == top->end()) return damaged_file("no movie box");
    if (std::find_if(moov + 1, top->end(), [](const Mp4Box& b) { return b.type == "moov"; }) != top->end())
        return damaged_file("more than one movie box");

    const ByteView moov_payload = box_payload(file, *moov);
    const auto moov_children = parse_boxes(moov_payload);
    if (!moov_children) return std::unexpected(moov_children.error());
    auto udta = rebuild_udta(moov_payload, *moov_children, edit);
    if (!udta) return std::unexpected(udta.error());

    Bytes payload;
    payload.reserve(moov_payload.size() + udta->size());
    bool placed = false;
    // Only the first "udta" is replaced. Any later "udta" boxes are copied as they were.
    for (const Mp4Box& child : *moov_children) {
        if (child.type == "udta" && !placed) {
            append(payload, *udta);
            placed = true;
        } else {
            append(payload, box_bytes(moov_payload, child));
        }
    }
    if (!placed) append(payload, *udta);
    auto new_moov = make_box("moov", payload);
    if (!new_moov) return std::unexpected(new_moov.error());

    // For example, an old movie box of 1000 bytes and a new one of 1020 gives delta 20. A new one
    // of 990 gives -10.
    const int64_t delta = static_cast<int64_t>(new_moov->size()) - static_cast<int64_t>(moov->size);
    const size_t moov_end = moov->start + moov->size;
    // A shrink of at least 8 bytes is padded with a "free" box of exactly -delta bytes, so later
    // bytes keep their offsets. A shrink of 1 to 7 bytes cannot hold the 8-byte "free" header, so
    // the data moves instead.
    const size_t free_size = delta <= -8 ? static_cast<size_t>(-delta) : 0;
    const bool media_follows = std::any_of(moov + 1, top->end(), [](const Mp4Box& b) { return b.type == "mdat"; });
    // Offsets need shifting only when the size changes without padding and an "mdat" lies after
    // the movie box. Media data before the movie box keeps its position.
    if (free_size == 0 && delta != 0 && media_follows) {
        const size_t moov_index = static_cast<size_t>(moov - top->begin());
        if (auto movable = check_movable(file, *top, moov_index); !movable) return std::unexpected(movable.error());
        // subspan(8) skips the header of the new movie box, which make_box writes as 8 bytes. The
        // threshold is the old movie box's end in old file positions, so only offsets pointing
        // past the movie box get delta.
        if (auto shifted = shift_chunk_offsets(std::span(*new_moov).subspan(8), moov_end, delta); !shifted)
            return std::unexpected(shifted.error());
    }

    Bytes result;
    result.reserve(file.size() + 64 + (delta > 0 ? static_cast<size_t>(delta) : 0));
    append(result, file.first(moov->start));
    append(result, *new_moov);
    if (free_size > 0) {
        // The "free" box's size field counts its own 8-byte header. For free_size 10, that is the
        // header plus 2 zero bytes.
        append_be(result, free_size, 4);
        append(result, "free");
        result.resize(result.size() + free_size - 8, 0);
    }
    append(result, file.subspan(moov_end));
    return result;
}

}  // namespace slx::tagwrite
