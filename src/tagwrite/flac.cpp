// The FLAC writer: metadata blocks rewritten in front of the untouched frames.

#include <algorithm>

#include "core/byte_append.hpp"
#include "tagwrite/id3_impl.hpp"
#include "tagwrite/vorbis_comments_impl.hpp"

namespace slx::tagwrite {

namespace {

enum BlockType : uint8_t { StreamInfo = 0, Padding = 1, VorbisComment = 4, Picture = 6 };

constexpr size_t max_block_body = 0xFFFFFF;

struct MetadataBlock {
    uint8_t type = 0;
    ByteView body;  // in the input, or in `owned` of the rewritten list
};

// Where "fLaC" stands: after a leading ID3v2 tag, if any.
size_t stream_start(ByteView file) {
    if (file.size() < 10 || !has_at(file, 0, "ID3")) return 0;
    return 10 + size_t{id3::synchsafe(file.subspan(6, 4))} + (file[5] & 0x10 ? 10 : 0);
}

std::string_view key_of(std::string_view comment) { return comment.substr(0, comment.find('=')); }

// Replaces the comments under each value's key by the value, in one walk
// however many there are; the values' keys are distinct.
void merge_values(CommentBlock& comments, std::span<const id3::KeyedValue> values) {
    if (values.empty()) return;
    KeySet held;
    for (const std::string& comment : comments.comments)
        if (comment.contains('=')) held.emplace(key_of(comment));
    KeySet replaced;
    for (const id3::KeyedValue& value : values)
        if (held.contains(value.key)) replaced.emplace(value.key);
    std::erase_if(comments.comments,
                  [&](std::string_view c) { return c.contains('=') && replaced.contains(key_of(c)); });
    comments.comments.reserve(comments.comments.size() + values.size());
    for (const auto& [key, value] : values) push_comment(comments, key, value);
}

bool is_dropped_picture(const MetadataBlock& block, const Edit<CoverPicture>& cover) {
    if (block.type != Picture || cover.is_unchanged()) return false;
    if (!cover.is_set()) return true;
    const auto type = picture_type(block.body);
    return !type || replaced_by_new_cover(*type);
}

}  // namespace

TagWriteResult write_flac(ByteView file, const TagEdit& edit) {
    const size_t start = stream_start(file);
    if (!has_at(file, start, "fLaC")) return damaged_file("not a FLAC stream");

    std::vector<MetadataBlock> blocks;
    size_t pos = start + 4;
    for (bool last = false; !last;) {
        if (file.size() - pos < 4) return damaged_file("the metadata is cut short");
        last = file[pos] & 0x80;
        const uint8_t type = file[pos] & 0x7F;
        const size_t length = size_t{file[pos + 1]} << 16 | size_t{file[pos + 2]} << 8 | file[pos + 3];
        pos += 4;
        if (file.size() - pos < length) return damaged_file("a metadata block is cut short");
        if (blocks.empty() && type != StreamInfo) return damaged_file("the stream info block is not first");
        blocks.push_back({type, file.subspan(pos, length)});
        pos += length;
    }
    const size_t audio_start = pos;

    const auto old_comments = std::ranges::find(blocks, uint8_t{VorbisComment}, &MetadataBlock::type);
    CommentBlock comments = new_comment_block();
    if (old_comments != blocks.end()) {
        auto parsed = parse_comment_block(old_comments->body);
        if (!parsed) return std::unexpected(parsed.error());
        comments = std::move(parsed->block);
    }
    // Some readers show an ID3 tag in front only while the comments hold no
    // value, others never: comments without values take the values it shows.
    // Those the edit reaches go in before it, the rest after the values it
    // writes, so the edited fields stay among the first comments, which a
    // reader that stops after so many still reads.
    std::vector<id3::KeyedValue> carried;
    if (start > 0 && !holds_values(comments)) carried = id3::comment_values(file.first(start));
    const auto untouched = std::stable_partition(
        carried.begin(), carried.end(), [&](const id3::KeyedValue& value) { return edit_reaches(edit, value.key); });
    merge_values(comments, std::span(carried.begin(), untouched));
    vorbis_comments(comments, edit);
    merge_values(comments, std::span(untouched, carried.end()));
    remove_cover_comments(comments, edit.cover);
    const Bytes comment_body = serialize_comment_block(comments);
    const Bytes picture_body = edit.cover.is_set() ? picture_block(edit.cover.value) : Bytes{};

    std::vector<MetadataBlock> kept;
    kept.reserve(blocks.size() + 2);
    bool comments_placed = false;
    for (const MetadataBlock& block : blocks) {
        if (block.type == VorbisComment) {
            if (!comments_placed) kept.push_back({VorbisComment, comment_body});
            comments_placed = true;
        } else if (!is_dropped_picture(block, edit.cover)) {
            kept.push_back(block);
        }
    }
    if (!comments_placed) kept.insert(kept.begin() + 1, {VorbisComment, comment_body});
    if (edit.cover.is_set()) {
        auto end_padding = kept.end();
        while (end_padding != kept.begin() && (end_padding - 1)->type == Padding) --end_padding;
        kept.insert(end_padding, {Picture, picture_body});
    }

    size_t metadata_size = 0;
    for (const MetadataBlock& block : kept) {
        if (block.body.size() > max_block_body)
            return std::unexpected(TagWriteError::cannot_edit("a metadata block would be bigger than FLAC allows"));
        metadata_size += 4 + block.body.size();
    }
    // Readers take an ID3 tag's values before the comments: the fields
    // edited here leave it.
    const auto prefix = start > 0 ? id3::without_edited_fields(file.first(start), edit) : std::nullopt;
    const ByteView head = prefix ? ByteView(*prefix) : file.first(start);
    Bytes result;
    result.reserve(head.size() + 4 + metadata_size + (file.size() - audio_start));
    append(result, head);
    append(result, "fLaC");
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool last = i + 1 == kept.size();
        result.push_back(static_cast<uint8_t>(kept[i].type | (last ? 0x80 : 0)));
        append_be(result, kept[i].body.size(), 3);
        append(result, kept[i].body);
    }
    append(result, file.subspan(audio_start));
    return result;
}

}  // namespace slx::tagwrite
