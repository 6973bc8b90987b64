// Vorbis comment blocks: reading, editing by key, and writing back.

#include <algorithm>

#include "core/ascii.hpp"
#include "core/byte_append.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"
#include "tagwrite/vorbis_comments_impl.hpp"

namespace slx::tagwrite {

namespace {

// Pictures are stored as base64 picture blocks under this key. Its length is used to skip "KEY="
// when decoding.
constexpr std::string_view picture_key = "METADATA_BLOCK_PICTURE";

// The keys of each field the edit writes; the first is the one written.
struct TextField {
    // A member pointer, so one loop in `vorbis_comments` serves every text field.
    Edit<std::string> TagEdit::*edit;
    // Every key is removed on an edit, but only the first is written.
    Keys keys;
};
// Album artist is read and removed under both spellings and written back as "ALBUMARTIST".
const TextField text_fields[] = {
    {&TagEdit::title, {"TITLE"}}, {&TagEdit::artist, {"ARTIST"}},
    {&TagEdit::album, {"ALBUM"}}, {&TagEdit::album_artist, {"ALBUMARTIST", "ALBUM ARTIST"}},
    {&TagEdit::genre, {"GENRE"}},
};

// The number may hold "n/total". The total may also sit under any of several total keys.
struct NumberPairField {
    Edit<uint32_t> TagEdit::*number;
    Edit<uint32_t> TagEdit::*total;
    std::string_view number_key;
    Keys total_keys;
};
const NumberPairField number_pairs[] = {
    {&TagEdit::track_no, &TagEdit::track_total, "TRACKNUMBER", {"TRACKTOTAL", "TOTALTRACKS", "TRACKSTOTAL"}},
    {&TagEdit::disc_no, &TagEdit::disc_total, "DISCNUMBER", {"DISCTOTAL", "TOTALDISCS", "DISCSTOTAL"}},
};

// Both keys are removed on a year edit; only "DATE" is written.
const Keys year_keys = {"DATE", "YEAR"};

bool matches_any(std::string_view comment, Keys keys) {
    return std::ranges::any_of(keys, [&](std::string_view key) { return key_matches(comment, key); });
}

// Clear and Set("") both just remove. A non-empty Set removes every old spelling and appends under
// the first key, so the field moves to the end of the block.
void set_text(CommentBlock& block, const Edit<std::string>& edit, Keys keys) {
    if (edit.is_unchanged()) return;
    remove_comments(block, keys);
    if (sets_text(edit)) push_comment(block, *keys.begin(), edit.value);
}

// A picture whose base64 does not decode, or whose body is under four bytes, is treated as a
// replaceable front cover. `key_matches` has shown that "=" follows the key, so the substring
// starts at the value.
bool is_replaced_picture_comment(std::string_view comment) {
    if (!key_matches(comment, picture_key)) return false;
    const auto body = base64::decode(comment.substr(picture_key.size() + 1));
    const auto type = body ? picture_type(*body) : std::nullopt;
    return !type || replaced_by_new_cover(*type);
}

}  // namespace

// Everything before the first "=" must equal the key, ignoring ASCII case only. "ARTISTS=" differs
// in length, and a comment with no "=" never matches.
bool key_matches(std::string_view comment, std::string_view key) {
    const size_t equals = comment.find('=');
    return equals != std::string_view::npos && ascii::iequals(comment.substr(0, equals), key);
}

// The first match is taken in block order, not key order. If its value is not UTF-8, the result is
// nothing; later matches are not tried.
std::optional<std::string_view> find_comment(const CommentBlock& block, Keys keys) {
    const auto found = std::ranges::find_if(block.comments, [&](const std::string& c) { return matches_any(c, keys); });
    if (found == block.comments.end()) return std::nullopt;
    const std::string_view value = std::string_view(*found).substr(found->find('=') + 1);
    if (!utf8::is_valid(value)) return std::nullopt;
    return value;
}

void remove_comments(CommentBlock& block, Keys keys) {
    std::erase_if(block.comments, [&](const std::string& c) { return matches_any(c, keys); });
}

// "KEY=" with an empty value and any picture comment give no value. A block of only those counts
// as empty.
bool holds_values(const CommentBlock& block) {
    return std::ranges::any_of(block.comments, [](std::string_view comment) {
        const size_t equals = comment.find('=');
        return equals != std::string_view::npos && equals + 1 < comment.size() && !key_matches(comment, picture_key);
    });
}

void push_comment(CommentBlock& block, std::string_view key, std::string_view value) {
    std::string comment;
    comment.reserve(key.size() + 1 + value.size());
    comment.append(key).append("=").append(value);
    block.comments.push_back(std::move(comment));
}

// Little-endian layout: vendor length, vendor, count, then a length and bytes for each comment.
// Every shortfall gives the same cut-short error.
std::expected<ParsedComments, TagWriteError> parse_comment_block(ByteView bytes) {
    const auto cut_short = std::unexpected(TagWriteError::damaged("the comment block is cut short"));
    ByteCursor cursor(bytes);
    ParsedComments parsed;
    const auto vendor_length = cursor.read_u32_le();
    if (!vendor_length) return cut_short;
    const auto vendor = cursor.take(*vendor_length);
    if (!vendor) return cut_short;
    parsed.block.vendor = text_of(*vendor);
    const auto count = cursor.read_u32_le();
    // Each comment needs at least its 4-byte length. A count above remaining/4 cannot fit, and
    // rejecting it before `reserve` stops a count such as 0xFFFFFFFF from asking for a huge
    // vector.
    if (!count || *count > cursor.remaining() / 4) return cut_short;
    parsed.block.comments.reserve(*count);
    for (uint32_t i = 0; i < *count; ++i) {
        const auto length = cursor.read_u32_le();
        if (!length) return cut_short;
        const auto comment = cursor.take(*length);
        if (!comment) return cut_short;
        parsed.block.comments.emplace_back(text_of(*comment));
    }
    // Only the bytes read are counted. Anything after them, such as a trailing framing byte, is
    // left to the caller.
    parsed.size = cursor.position();
    return parsed;
}

// This is the inverse of `parse_comment_block`. It reserves 4 bytes for the vendor length and 4
// for the count, plus 4 per comment.
Bytes serialize_comment_block(const CommentBlock& block) {
    size_t size = 8 + block.vendor.size();
    for (const std::string& c : block.comments) size += 4 + c.size();
    Bytes out;
    out.reserve(size);
    append_le(out, block.vendor.size(), 4);
    append(out, block.vendor);
    append_le(out, block.comments.size(), 4);
    for (const std::string& c : block.comments) {
        append_le(out, c.size(), 4);
        append(out, c);
    }
    return out;
}

// Used when a file has no comment block: a fixed vendor string and no comments.
CommentBlock new_comment_block() { return {"Solvane", {}}; }

// Example: "TRACKNUMBER=3/12" with number Set(4) and total Unchanged gives old (3, 12). Both are
// removed, then "TRACKNUMBER=4" and "TRACKTOTAL=12" are appended. The slash form is never written
// back.
void number_pair(CommentBlock& block, std::string_view number_key, Keys total_keys, const Edit<uint32_t>& number,
                 const Edit<uint32_t>& total) {
    // With both halves unchanged, an existing "3/12" is left in its original form.
    if (number.is_unchanged() && total.is_unchanged()) return;
    const auto number_text = find_comment(block, {number_key});
    // A number comment that is absent or not UTF-8 leaves both old values 0.
    auto [old_number, old_total] = number_text ? parse_number_pair(*number_text) : std::pair{0u, 0u};
    if (const auto total_text = find_comment(block, total_keys)) {
        const uint32_t value = read_unsigned(utf8::trim(*total_text)).value_or(0);
        // A separate total overrides the slash total only when it reads above 0. "TRACKTOTAL=0"
        // keeps 9 from "2/9".
        if (value > 0) old_total = value;
    }
    remove_comments(block, {number_key});
    remove_comments(block, total_keys);
    const uint32_t new_number = edited_number(number, old_number);
    const uint32_t new_total = edited_number(total, old_total);
    // A value of 0 means absent: nothing is written, so clearing both halves leaves neither key.
    if (new_number > 0) push_comment(block, number_key, decimal(new_number));
    if (new_total > 0) push_comment(block, *total_keys.begin(), decimal(new_total));
}

// Edits apply in the order text fields, then number pairs, then year, and new comments are
// appended in that order. The cover is handled separately by `remove_cover_comments` and
// `picture_comment`.
void vorbis_comments(CommentBlock& block, const TagEdit& edit) {
    for (const TextField& field : text_fields) set_text(block, edit.*field.edit, field.keys);
    for (const NumberPairField& pair : number_pairs)
        number_pair(block, pair.number_key, pair.total_keys, edit.*pair.number, edit.*pair.total);
    if (!edit.year.is_unchanged()) {
        remove_comments(block, year_keys);
        // A year of 0 or below only removes. A positive year is written as decimal under "DATE".
        if (sets_year(edit.year)) push_comment(block, "DATE", decimal(static_cast<uint32_t>(edit.year.value)));
    }
}

// This mirrors `vorbis_comments`. A key counts when its field is not Unchanged, and for a pair
// when either half changes. Both sides are compared ignoring ASCII case. Picture and cover-art
// keys are never reached.
bool edit_reaches(const TagEdit& edit, std::string_view key) {
    const auto is_any = [&](Keys keys) {
        return std::ranges::any_of(keys, [&](std::string_view k) { return ascii::iequals(key, k); });
    };
    const bool text = std::ranges::any_of(
        text_fields, [&](const TextField& field) { return !(edit.*field.edit).is_unchanged() && is_any(field.keys); });
    const bool pair = std::ranges::any_of(number_pairs, [&](const NumberPairField& field) {
        return (!(edit.*field.number).is_unchanged() || !(edit.*field.total).is_unchanged()) &&
               (is_any({field.number_key}) || is_any(field.total_keys));
    });
    return text || pair || (!edit.year.is_unchanged() && is_any(year_keys));
}

// The type word is the first four bytes, big-endian.
std::optional<uint32_t> picture_type(ByteView picture_block) {
    if (picture_block.size() < 4) return std::nullopt;
    return read_be32(picture_block, 0);
}

// Big-endian layout: type 3 (front cover), MIME length and MIME, 20 zero bytes, data length and
// data. The reserve of 32 is 4+4+20+4.
Bytes picture_block(const CoverPicture& cover) {
    Bytes out;
    out.reserve(32 + cover.mime.size() + cover.data.size());
    append_be(out, 3, 4);
    append_be(out, cover.mime.size(), 4);
    append(out, cover.mime);
    out.resize(out.size() + 20,
               0);  // description length, width, height, depth, colours
    append_be(out, cover.data.size(), 4);
    append(out, cover.data);
    return out;
}

void picture_comment(CommentBlock& block, const CoverPicture& cover) {
    push_comment(block, picture_key, base64::encode(picture_block(cover)));
}

// This only removes pictures; the caller appends the new cover with `picture_comment`.
// "COVERART"/"COVERARTMIME" go on any Set or Clear. Pictures go on Clear, but on Set only those of
// type 0, type 3 or no readable type.
void remove_cover_comments(CommentBlock& block, const Edit<CoverPicture>& cover) {
    if (cover.is_unchanged()) return;
    if (!cover.is_set()) return remove_comments(block, {picture_key, "COVERART", "COVERARTMIME"});
    remove_comments(block, {"COVERART", "COVERARTMIME"});
    std::erase_if(block.comments, is_replaced_picture_comment);
}

}  // namespace slx::tagwrite
