#pragma once

// Vorbis comment blocks, shared by the FLAC and Ogg writers.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ascii.hpp"
#include "core/fnv1a.hpp"
#include "tagwrite/writers_impl.hpp"

namespace slx::tagwrite {

// Comments are raw bytes ("KEY=value"), written back as they were read.
struct CommentBlock {
    std::string vendor;
    std::vector<std::string> comments;
};

struct ParsedComments {
    CommentBlock block;
    size_t size = 0;  // bytes the block took; anything after it is not part of it
};

using Keys = std::initializer_list<std::string_view>;

bool key_matches(std::string_view comment, std::string_view key);

// Hashing and equality of keys without regard to ASCII case, open to
// lookups by a view.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const {
        uint64_t hash = fnv1a::offset_basis;
        for (const char c : key) hash = fnv1a::mix(hash, static_cast<uint8_t>(ascii::to_lower(c)));
        return static_cast<size_t>(hash);
    }
};
struct KeyEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return ascii::iequals(a, b); }
};
using KeySet = std::unordered_set<std::string, KeyHash, KeyEqual>;

// The value of the first comment with one of the keys, when it is UTF-8.
std::optional<std::string_view> find_comment(const CommentBlock& block, Keys keys);
void remove_comments(CommentBlock& block, Keys keys);
// Whether a comment gives a value: a key, "=" and text; a picture is none.
bool holds_values(const CommentBlock& block);
void push_comment(CommentBlock& block, std::string_view key, std::string_view value);

std::expected<ParsedComments, TagWriteError> parse_comment_block(ByteView bytes);
Bytes serialize_comment_block(const CommentBlock& block);
CommentBlock new_comment_block();

// Every edit but the cover.
void vorbis_comments(CommentBlock& block, const TagEdit& edit);

// Whether `vorbis_comments` removes or rewrites the comments under `key`.
bool edit_reaches(const TagEdit& edit, std::string_view key);

// One number/total pair under its number key and total keys (the first written).
void number_pair(CommentBlock& block, std::string_view number_key, Keys total_keys, const Edit<uint32_t>& number,
                 const Edit<uint32_t>& total);

// The picture block body of a new front cover.
Bytes picture_block(const CoverPicture& cover);

// Appends the new cover as a "METADATA_BLOCK_PICTURE" comment.
void picture_comment(CommentBlock& block, const CoverPicture& cover);

// Removes the cover comments a cover edit replaces: all of them for Clear,
// those of front covers (and of no readable type) for Set.
void remove_cover_comments(CommentBlock& block, const Edit<CoverPicture>& cover);

// The type word of a picture block; nothing when it is too short.
std::optional<uint32_t> picture_type(ByteView picture_block);

namespace base64 {
std::string encode(ByteView bytes);
// Strict RFC 4648: the standard alphabet, padded; nothing on any other text.
std::optional<Bytes> decode(std::string_view text);
}  // namespace base64

}  // namespace slx::tagwrite
