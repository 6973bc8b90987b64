/*
 * These tests check `detect_kind`, `parse_number_pair`, `decimal` and `error_text` row by row
 * against expected values. They also show that `write_tags` refuses oversized input and bad covers
 * before any writer of a kind looks at the content.
 */
#include "tagwrite/tag_edit.hpp"

#include <gtest/gtest.h>

#include "testing/core_support.hpp"

namespace slx {
namespace {

using test::bytes;

// The rows show content winning over a contrary name ("a.mp3" holding "fLaC" is FLAC) and the name
// deciding only for ID3 heads and MPEG frame syncs. A three-byte "fLa" or an ID3v1 "TAG" is not
// recognised.
TEST(TagEdit, DetectKindByContentThenName) {
    const struct {
        const char* name;
        std::string head;
        std::optional<TagFileKind> kind;
    } rows[] = {
        {"a.mp3", "fLaC\0\0\0\"", TagFileKind::Flac},
        {"a.flac", "OggS\0\2", TagFileKind::Ogg},
        {"a.bin",
         std::string("\0\0\0\x20"
                     "ftypM4A ",
                     12),
         TagFileKind::Mp4},
        {"A.FLAC", "ID3\4\0\0", TagFileKind::Flac},
        {"a.ogg", "ID3\4\0\0", TagFileKind::Id3},
        {"x.Mp3", "\xFF\xFB\x90", TagFileKind::Id3},
        {"x.mp3", "\xFF\xDF", std::nullopt},
        {"x.mp2", "\xFF\xFB", std::nullopt},
        {".mp3", "\xFF", std::nullopt},
        {"tag.mp3", "TAG", std::nullopt},
        {"a.wav", "RIFF", std::nullopt},
        {"a.flac", "fLa", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tagwrite::detect_kind(row.name, bytes(row.head)), row.kind) << row.name << " " << row.head;
}

// The rows show that trimming covers non-ASCII spaces (no-break and ideographic). An overflowing
// or signed side reads as 0 while its partner is still read.
TEST(TagEdit, NumberPairs) {
    const struct {
        const char* text;
        uint32_t number, total;
    } rows[] = {
        {"3/12", 3, 12},
        {" 7 ", 7, 0},
        {"5/x", 5, 0},
        {"a/9", 0, 9},
        {"1/2/3", 1, 2},
        {"+4/+5", 4, 5},
        {"+", 0, 0},
        {"-3/4", 0, 4},
        {"4294967295", UINT32_MAX, 0},
        {"4294967296/1", 0, 1},
        {"", 0, 0},
        {"\u00a09\u3000/ 10", 9, 10},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tagwrite::parse_number_pair(row.text), std::pair(row.number, row.total)) << row.text;
    EXPECT_EQ(tagwrite::decimal(0), "0");
    EXPECT_EQ(tagwrite::decimal(4294967295u), "4294967295");
}

TEST(TagEdit, ErrorSentences) {
    EXPECT_EQ(tagwrite::error_text(TagWriteError::cannot_edit("a reason")), "this file cannot be edited: a reason");
    EXPECT_EQ(tagwrite::error_text(TagWriteError::damaged("a reason")),
              "the file looks damaged (a reason), so it was left alone");
    EXPECT_EQ(tagwrite::error_text(TagWriteError::too_big()), "the file is too big to edit");
}

TEST(TagEdit, CommonChecksComeFirst) {
    TagEdit edit;
    // This builds one byte past the limit. The kind passed does not matter, since the size test
    // comes first.
    const std::vector<uint8_t> huge(tagwrite::max_input_bytes + 1, 0);
    EXPECT_EQ(tagwrite::write_tags(TagFileKind::Id3, "a.mp3", huge, edit).error(), TagWriteError::too_big());

    const auto cover_refused = TagWriteError::cannot_edit("the cover must be a JPEG or a PNG picture");
    // Each cover is refused even though the bytes are garbage for MP4, which proves the cover
    // check runs before `write_mp4`.
    for (const auto& cover : {CoverPicture{"image/gif", {1}}, CoverPicture{"image/png", {}},
                              CoverPicture{"image/PNG", {1}}, CoverPicture{"image/jpg", {1}}}) {
        edit.cover = Edit<CoverPicture>::set(cover);
        EXPECT_EQ(tagwrite::write_tags(TagFileKind::Mp4, "a.m4a", bytes("garbage"), edit).error(), cover_refused)
            << cover.mime;
    }
}

}  // namespace
}  // namespace slx
