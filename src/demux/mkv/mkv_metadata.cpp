/*
 * Reads the metadata masters of a Matroska segment into MediaTags and a chapter list. Each reader
 * splits its payload with read_children and looks only at the ids it knows. When a payload is
 * damaged, the reader drops that payload and returns without an error. Tags and Chapters recurse
 * through nested masters, and every level carries a depth that stops at max_depth. Chapter reading
 * also stops once the list holds max_chapters entries. The cover is taken from the first
 * attachment that matches and is never replaced later.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "core/ascii.hpp"
#include "demux/mkv/mkv_ebml.hpp"
#include "demux/mkv/mkv_ids_impl.hpp"
#include "demux/mkv/mkv_metadata_impl.hpp"
#include "demux/tags/tags.hpp"

namespace slx::mkv {

namespace {

// The title of a ChapterDisplay: its last ChapString, empty without one.
std::string display_title(std::span<const uint8_t> payload) {
    // A ChapterDisplay that cannot be split yields an empty title, so the atom keeps looking at
    // later displays.
    auto children = read_children(payload);
    if (!children) return {};
    std::string title;
    for (const Child& c : *children)
        if (c.id == id::chap_string) title = read_text(c.payload);
    return title;
}

// Builds one chapter from an atom's direct children and appends any nested atoms to the list
// first, so children come before their parent. If the children cannot be split, the chapter stays
// default-valued (empty title, start 0) but is still returned.
Chapter chapter_atom(std::span<const uint8_t> payload, std::vector<Chapter>& chapters, unsigned depth) {
    Chapter chapter;
    auto children = read_children(payload);
    if (!children) return chapter;
    bool has_nested = false;
    for (const Child& c : *children) {
        // ChapterTimeStart is in nanoseconds and Chapter::start is in microseconds: 3000 ns
        // becomes 3, 1000000000 ns becomes 1000000.
        if (c.id == id::chapter_time_start) chapter.start = static_cast<int64_t>(read_uint(c.payload)) / 1000;
        // Only the first display that yields a non-empty title counts, so a display with no
        // ChapString does not block the one after it.
        if (c.id == id::chapter_display && chapter.title.empty()) chapter.title = display_title(c.payload);
        // The recursion passes depth + 1, so read_chapter_atoms stops the nesting once depth
        // exceeds max_depth.
        if (c.id == id::chapter_atom) has_nested = true;
    }
    // Nested atoms go before the atom that holds them.
    if (has_nested) read_chapter_atoms(payload, chapters, depth + 1);
    return chapter;
}

}  // namespace

// A Tag child recurses with the same function at depth + 1, so both Tags and Tag payloads pass
// through here.
void read_tags(std::span<const uint8_t> payload, MediaTags& record, unsigned depth) {
    if (depth > max_depth) return;
    auto children = read_children(payload);
    if (!children) return;
    for (const Child& c : *children) {
        if (c.id == id::tag) read_tags(c.payload, record, depth + 1);
        if (c.id == id::simple_tag) read_simple_tag(c.payload, record, depth + 1);
    }
}

// Nested SimpleTags are read inside the loop, before this tag's own value is stored. In the tests,
// an inner TITLE therefore wins over its outer one.
void read_simple_tag(std::span<const uint8_t> payload, MediaTags& record, unsigned depth) {
    if (depth > max_depth) return;
    auto children = read_children(payload);
    if (!children) return;
    std::optional<std::string> name;
    std::optional<std::string> value;
    for (const Child& c : *children) {
        // Names are upper-cased, so "Title", "title" and "TITLE" all match the comparisons below.
        if (c.id == id::tag_name) name = tags::ascii_upper(read_text(c.payload));
        if (c.id == id::tag_string) value = read_text(c.payload);
        if (c.id == id::simple_tag) read_simple_tag(c.payload, record, depth + 1);
    }
    // A SimpleTag needs both a name and a value; a nested-only SimpleTag just contributes its
    // children.
    if (!name || !value) return;
    // Trailing NULs are cut, so a value made only of NULs is dropped and a later tag of the same
    // name can fill the field.
    const std::string text = trim_trailing_nuls(std::move(*value));
    if (text.empty()) return;
    if (*name == "TITLE") {
        tags::fill(record.title, text);
    } else if (*name == "ARTIST") {
        tags::fill(record.artist, text);
    } else if (*name == "ALBUM") {
        tags::fill(record.album, text);
    } else {
        tags::apply_extra_tag(record, *name, text);
    }
}

// The sort runs even when the payload is damaged. It covers the whole vector, including entries
// that were there before the call. Being stable, it keeps file order among equal starts.
void read_chapters(std::span<const uint8_t> payload, std::vector<Chapter>& chapters) {
    if (auto children = read_children(payload)) {
        const auto edition = std::ranges::find(*children, id::edition_entry, &Child::id);
        if (edition != children->end()) read_chapter_atoms(edition->payload, chapters, 0);
    }
    std::ranges::stable_sort(chapters, {}, &Chapter::start);
}

void read_chapter_atoms(std::span<const uint8_t> payload, std::vector<Chapter>& chapters, unsigned depth) {
    // A full list ends the call before the payload is parsed, so later calls add nothing.
    if (depth > max_depth || chapters.size() >= max_chapters) return;
    auto children = read_children(payload);
    if (!children) return;
    for (const Child& c : *children) {
        if (c.id != id::chapter_atom) continue;
        // chapter_atom may push nested atoms during this expression, so the size check follows the
        // push.
        chapters.push_back(chapter_atom(c.payload, chapters, depth));
        if (chapters.size() >= max_chapters) return;
    }
}

void read_attachments(std::span<const uint8_t> payload, MediaTags& record) {
    auto children = read_children(payload);
    if (!children) return;
    for (const Child& file : *children) {
        if (file.id != id::attached_file) continue;
        auto fields = read_children(file.payload);
        if (!fields) continue;
        std::string name;
        std::string mime;
        std::optional<std::span<const uint8_t>> data;
        for (const Child& c : *fields) {
            if (c.id == id::file_name) name = ascii::lower(read_text(c.payload));
            if (c.id == id::file_mime_type) mime = read_text(c.payload);
            if (c.id == id::file_data) data = c.payload;
        }
        // The name is lower-cased, so "Cover.JPG" matches, but the MIME type is compared as
        // written: "IMAGE/PNG" is rejected. An existing cover, including one from an earlier
        // Attachments element, is never replaced.
        if (!data || record.cover || !name.starts_with("cover") || !mime.starts_with("image/")) continue;
        record.cover = CoverPicture{std::move(mime), std::vector<uint8_t>(data->begin(), data->end())};
    }
}

}  // namespace slx::mkv
