// An edit of an MP3 keeps what readers took from its tags: a value may sit
// in the first ID3v2 tag, in a later one, or in the ID3v1 trailer, and the
// first tag may hold the field in a frame that gives readers nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tagwrite/id3_test_impl.hpp"
#include "testing/core_support.hpp"
#include "testing/id3_builder.hpp"

namespace slx {
namespace {

using namespace std::literals;
using test::bytes;
using test::cat;
using test::leading_tags;
using test::read_back;
using test::id3::frame23;
using test::id3::frame24;
using test::id3::latin1;
using test::id3::picture;
using test::id3::synchsafe;
using test::id3::tag;
using test::id3::user_text;
using test::id3::utf8;
using Bytes = std::vector<uint8_t>;

// A half of 0 reads as no half: writers write 0 for a missing number.
MediaTags without_zero_halves(MediaTags tags) {
    for (NumberPair* pair : {&tags.track, &tags.disc}) {
        if (pair->number == 0u) pair->number.reset();
        if (pair->total == 0u) pair->total.reset();
    }
    return tags;
}

// A body readers skip: flagged compressed, with its decompressed size.
Bytes compressed(std::string_view id) { return frame24(id, cat({synchsafe(40), bytes("not zlib at all"sv)}), 0x0009); }

Bytes gain(uint8_t encoding, std::string_view value) { return user_text(encoding, "REPLAYGAIN_TRACK_GAIN", value); }

// An ID3v1.1 trailer holding only what `fill` writes into it.
Bytes trailer(const std::function<void(Bytes&)>& fill) {
    Bytes block = cat({bytes("TAG"sv), Bytes(124, 0), Bytes{255}});
    fill(block);
    return block;
}

void put(Bytes& block, size_t at, std::string_view text) { std::ranges::copy(text, block.begin() + at); }

// The pictures of every leading tag that have an identity: type and description.
std::set<std::string> identities_of_pictures(const Bytes& file) {
    std::set<std::string> out;
    for (const id3::FrameList& frames : leading_tags(file))
        for (const id3::Id3Frame& frame : frames)
            if (const auto identity = frame.id == "APIC" ? id3::frame_identity(frame) : std::nullopt)
                out.insert(*identity);
    return out;
}

using Change = std::function<void(TagEdit&, MediaTags&)>;

struct EditRow {
    const char* what;
    Change change;
};

struct FieldRows {
    const char* field;
    // The first tag's frame for the field in each shape; none for "without".
    std::vector<std::pair<const char*, std::optional<Bytes>>> first;
    Bytes later;                 // the later tag's frame with a value
    std::optional<Bytes> in_v1;  // a trailer with a value, where ID3v1 has the field
    std::vector<EditRow> edits;
};

// Another field, which the later tag holds, so the edit reaches that tag.
const EditRow album_set = {"album set", [](TagEdit& e, MediaTags& t) {
                               e.album = Edit<std::string>::set("New Album");
                               t.album = "New Album";
                           }};

template <class T, class Field>
EditRow set_row(const char* what, Edit<T> TagEdit::*edit, Field MediaTags::*field, T value) {
    return {what, [=](TagEdit& e, MediaTags& t) {
                e.*edit = Edit<T>::set(value);
                t.*field = value;
            }};
}

template <class T, class Field>
EditRow clear_row(const char* what, Edit<T> TagEdit::*edit, Field MediaTags::*field) {
    return {what, [=](TagEdit& e, MediaTags& t) {
                e.*edit = Edit<T>::clear();
                t.*field = Field{};
            }};
}

EditRow half_row(const char* what, Edit<uint32_t> TagEdit::*edit, NumberPair MediaTags::*pair,
                 std::optional<uint32_t> NumberPair::*half, std::optional<uint32_t> value) {
    return {what, [=](TagEdit& e, MediaTags& t) {
                e.*edit = value ? Edit<uint32_t>::set(*value) : Edit<uint32_t>::clear();
                t.*pair.*half = value;
            }};
}

std::vector<FieldRows> field_rows() {
    const CoverPicture new_cover{"image/png", {1, 2, 3}};
    const auto text_rows = [](const char* field, std::string_view id, Edit<std::string> TagEdit::*edit,
                              std::optional<std::string> MediaTags::*value, std::string_view first,
                              std::string_view later, size_t v1_at, std::string_view v1) {
        return FieldRows{field,
                         {{"without", std::nullopt},
                          {"with a value", frame24(id, utf8(first))},
                          {"empty", frame24(id, utf8(""))},
                          {"unreadable", compressed(id)},
                          {"blank", frame24(id, utf8("   "))}},
                         frame23(id, latin1(later)),
                         trailer([=](Bytes& b) { put(b, v1_at, v1); }),
                         {set_row("set", edit, value, std::string("N")), clear_row("cleared", edit, value), album_set}};
    };
    const auto pair_rows = [](const char* field, std::string_view id, Edit<uint32_t> TagEdit::*number,
                              Edit<uint32_t> TagEdit::*total, NumberPair MediaTags::*pair, std::string_view first,
                              std::string_view half, std::string_view later, std::optional<Bytes> in_v1) {
        return FieldRows{field,
                         {{"without", std::nullopt},
                          {"with a value", frame24(id, utf8(first))},
                          {"with a total alone", frame24(id, utf8(half))},
                          {"empty", frame24(id, utf8(""))},
                          {"unreadable", compressed(id)},
                          {"refused", frame24(id, utf8("abc"))}},
                         frame23(id, latin1(later)),
                         std::move(in_v1),
                         {half_row("number set", number, pair, &NumberPair::number, 7),
                          half_row("number cleared", number, pair, &NumberPair::number, std::nullopt),
                          half_row("total set alone", total, pair, &NumberPair::total, 20),
                          half_row("total cleared", total, pair, &NumberPair::total, std::nullopt), album_set}};
    };
    return {
        text_rows("title", "TIT2", &TagEdit::title, &MediaTags::title, "A", "B", 3, "V1 Title"),
        text_rows("artist", "TPE1", &TagEdit::artist, &MediaTags::artist, "X", "Y", 33, "V1 Artist"),
        {"year",
         {{"without", std::nullopt},
          {"with a value", frame24("TDRC", utf8("2001"))},
          {"empty", frame24("TDRC", utf8(""))},
          {"unreadable", compressed("TDRC")},
          {"refused", frame24("TDRC", utf8("abc"))}},
         frame23("TDRC", latin1("1999")),
         trailer([](Bytes& b) { put(b, 93, "1998"); }),
         {set_row("set", &TagEdit::year, &MediaTags::year, 2024),
          clear_row("cleared", &TagEdit::year, &MediaTags::year), album_set}},
        {"genre",
         {{"without", std::nullopt},
          {"with a value", frame24("TCON", utf8("Pop"))},
          {"empty", frame24("TCON", utf8(""))},
          {"unreadable", compressed("TCON")},
          {"refused", frame24("TCON", utf8("(300)"))}},
         frame23("TCON", latin1("Jazz")),
         trailer([](Bytes& b) { b[127] = 17; }),
         {set_row("set", &TagEdit::genre, &MediaTags::genre, std::string("Blues")),
          clear_row("cleared", &TagEdit::genre, &MediaTags::genre), album_set}},
        {"replay gain",
         {{"without", std::nullopt},
          {"with a value", frame24("TXXX", gain(3, "-3 dB"))},
          {"empty", frame24("TXXX", gain(3, ""))},
          {"unreadable", compressed("TXXX")},
          {"refused", frame24("TXXX", gain(3, "junk"))}},
         frame23("TXXX", gain(0, "-9 dB")),
         std::nullopt,
         {album_set}},
        pair_rows("track", "TRCK", &TagEdit::track_no, &TagEdit::track_total, &MediaTags::track, "3/12", "/12", "4/15",
                  trailer([](Bytes& b) { b[126] = 5; })),
        pair_rows("disc", "TPOS", &TagEdit::disc_no, &TagEdit::disc_total, &MediaTags::disc, "1/2", "/2", "2/3",
                  std::nullopt),
        {"cover",
         {{"without", std::nullopt},
          {"with a value", frame24("APIC", picture(3, "", "F1"))},
          {"empty", frame24("APIC", picture(3, "", ""))},
          {"unreadable", compressed("APIC")},
          {"a back cover without bytes", frame24("APIC", picture(4, "", ""))}},
         frame23("APIC", picture(3, "", "F2")),
         std::nullopt,
         {set_row("set", &TagEdit::cover, &MediaTags::cover, new_cover),
          clear_row("cleared", &TagEdit::cover, &MediaTags::cover), album_set}},
    };
}

// Each field in each shape of the first tag, with and without a later tag
// that holds it and an ID3v1 trailer that does, under edits of that field
// and of another: the project's reader reads every field as before but the
// edited one, which reads as edited; the written tag holds no identity
// twice; and every picture stays but the covers an edit replaces or clears.
TEST(Id3KeptValues, EveryFieldReadsAsBeforeButTheEditedOne) {
    const Bytes mp3 = test::read_testdata("tagwrite/plain.mp3");
    // Frames of other fields in both tags: the later tag always holds the album.
    const Bytes first_filler = frame24("TPE2", utf8("Band"));
    const Bytes later_filler = frame23("TALB", latin1("Alb"));
    for (const FieldRows& field : field_rows()) {
        for (const auto& [first_shape, first_frame] : field.first) {
            for (const bool later_value : {false, true}) {
                std::vector<std::optional<Bytes>> trailers = {std::nullopt};
                if (field.in_v1) trailers.push_back(field.in_v1);
                for (const std::optional<Bytes>& v1 : trailers) {
                    const Bytes file = cat({tag(4, 0, cat({first_frame.value_or(Bytes{}), first_filler})),
                                            tag(3, 0, cat({later_value ? field.later : Bytes{}, later_filler})), mp3,
                                            v1.value_or(Bytes{})});
                    const MediaTags before = read_back(file);
                    const std::set<std::string> pictures_before = identities_of_pictures(file);
                    for (const EditRow& row : field.edits) {
                        const std::string what = std::string(field.field) + ", first tag " + first_shape +
                                                 (later_value ? ", a later value" : "") + (v1 ? ", a trailer" : "") +
                                                 ", " + row.what;
                        TagEdit edit;
                        MediaTags want = before;
                        row.change(edit, want);
                        auto out = tagwrite::write_tags(TagFileKind::Id3, "a.mp3", file, edit);
                        ASSERT_TRUE(out) << what << ": " << tagwrite::error_text(out.error());
                        EXPECT_EQ(without_zero_halves(read_back(*out)), without_zero_halves(want)) << what;

                        std::set<std::string> identities;
                        const std::vector<id3::FrameList> written = leading_tags(*out);
                        ASSERT_FALSE(written.empty()) << what;
                        for (const id3::Id3Frame& frame : written[0]) {
                            const auto identity = id3::frame_identity(frame);
                            EXPECT_TRUE(!identity || identities.insert(*identity).second) << what << ": " << *identity;
                        }
                        std::set<std::string> pictures_want = pictures_before;
                        if (edit.cover.kind == EditKind::Clear) pictures_want.clear();
                        if (edit.cover.is_set())
                            std::erase_if(pictures_want, [](const std::string& identity) {
                                const char type = identity[5];
                                return type == 0 || type == 3;
                            });
                        const std::set<std::string> pictures_after = identities_of_pictures(*out);
                        EXPECT_TRUE(std::includes(pictures_after.begin(), pictures_after.end(), pictures_want.begin(),
                                                  pictures_want.end()))
                            << what;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace slx
