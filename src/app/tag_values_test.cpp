/*
 * Checks the tag form's value conversion. Each table row feeds one FieldEdit to `changes` and
 * compares what would be written to the file with what the library's record would keep. Further
 * tests check texts and repeated keys, mixed fields in an album form and the hiding of zero
 * numbers in a track form.
 */
#include "app/tag_values.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

// Taken from the enum, so the tests follow its numbering.
constexpr uint8_t track_no_key = static_cast<uint8_t>(TagFieldKind::TrackNo);
constexpr uint8_t year_key = static_cast<uint8_t>(TagFieldKind::Year);

TEST(TagValues, NumbersForTheFileAndForTheLibrary) {
    // The file takes any count that fits 32 bits and is not 0; the
    // library's record keeps 16 bits, else 0.
    const struct {
        std::optional<std::string> typed;
        std::optional<uint32_t> written;  // none: the tag is cleared
        uint16_t stored;
    } rows[] = {
        {"007", 7, 7},
        {"+7", 7, 7},
        {" 7 ", 7, 7},
        {"-7", std::nullopt, 0},
        {"7a", std::nullopt, 0},
        {"0", std::nullopt, 0},
        {"70000", 70000, 0},
        {"4294967295", 4294967295u, 0},
        {"99999999999", std::nullopt, 0},
        {"", std::nullopt, 0},
        {"+", std::nullopt, 0},
        {"-", std::nullopt, 0},
        {std::nullopt, std::nullopt, 0},
        {"65535", 65535, 65535},
    };
    for (const auto& row : rows) {
        const FieldEdit edit{track_no_key, row.typed};
        const auto c = tag_values::changes(std::span(&edit, 1));
        const std::string label = row.typed.value_or("(none)");
        // Any edit of the key, even an unreadable one, marks the field as changed: a bad number
        // clears the tag rather than leaving it as it was.
        ASSERT_FALSE(c.edit.track_no.is_unchanged()) << label;
        EXPECT_EQ(c.edit.track_no.is_set(), row.written.has_value()) << label;
        if (row.written) {
            EXPECT_EQ(c.edit.track_no.value, *row.written) << label;
        }
        EXPECT_EQ(c.update.track_no, row.stored) << label;
        // Editing one key must leave the others untouched in both results.
        EXPECT_TRUE(c.edit.year.is_unchanged());
        EXPECT_FALSE(c.update.year);
    }
}

// "1e3" fails because from_chars stops at the 'e'. "2147483648" is one past the int32 maximum.
TEST(TagValues, YearsBelowOneClearTheTagAndStoreZero) {
    const struct {
        std::string typed;
        std::optional<int32_t> written;
        uint32_t stored;
    } rows[] = {
        {"2024", 2024, 2024},     {"+2024", 2024, 2024},           {"-5", std::nullopt, 0}, {"0", std::nullopt, 0},
        {"1e3", std::nullopt, 0}, {"2147483648", std::nullopt, 0}, {"", std::nullopt, 0},
    };
    for (const auto& row : rows) {
        const FieldEdit edit{year_key, row.typed};
        const auto c = tag_values::changes(std::span(&edit, 1));
        EXPECT_EQ(c.edit.year.is_set(), row.written.has_value()) << row.typed;
        if (row.written) {
            EXPECT_EQ(c.edit.year.value, *row.written) << row.typed;
        }
        EXPECT_EQ(c.update.year, row.stored) << row.typed;
    }
}

TEST(TagValues, TextsAreTakenAsTypedAndALaterEditWins) {
    // By TagFieldKind's order, 0 is title, 1 artist and 4 genre; 42 matches no kind and is
    // ignored.
    const std::vector<FieldEdit> edits = {
        {0, " Title "}, {1, std::nullopt}, {0, "Second"}, {4, ""}, {42, "unknown key"},
    };
    const auto c = tag_values::changes(edits);
    EXPECT_EQ(c.edit.title.value, "Second");
    EXPECT_EQ(c.update.title, "Second");
    EXPECT_EQ(c.edit.artist.kind, EditKind::Clear);
    EXPECT_EQ(c.update.artist, "");
    EXPECT_TRUE(c.edit.genre.is_set());
    EXPECT_EQ(c.update.genre, "");
    EXPECT_TRUE(c.edit.album.is_unchanged());
    EXPECT_FALSE(c.update.album);
    EXPECT_FALSE(tag_values::changes_nothing(c.edit));
    // An empty edit list leaves everything unchanged.
    EXPECT_TRUE(tag_values::changes_nothing(tag_values::changes({}).edit));
}

TEST(TagValues, AnAlbumFormMarksWhatItsTracksDisagreeOn) {
    const Track a{.id = 1,
                  .path = "a.mp3",
                  .title = "A",
                  .artist = "One",
                  .album = "Blue",
                  .disc_total = 2,
                  .year = 1999,
                  .genre = "Jazz"};
    Track b = a;
    b.id = 2;
    b.artist = "Two";
    const Track* tracks[] = {&a, &b};
    // Album artist is empty on both tracks, so it is empty but not mixed. Only the artist differs,
    // so only it is marked mixed.
    const std::vector<FormField> expected = {
        {"", TagFieldKind::Artist, true},       {"Blue", TagFieldKind::Album, false},
        {"", TagFieldKind::AlbumArtist, false}, {"Jazz", TagFieldKind::Genre, false},
        {"1999", TagFieldKind::Year, false},    {"2", TagFieldKind::DiscTotal, false},
    };
    EXPECT_EQ(tag_values::album_fields(tracks), expected);
}

TEST(TagValues, ATrackFormShowsNoZeroNumbers) {
    const Track t{.id = 1, .path = "a.mp3", .title = "A", .track_no = 0, .track_total = 12, .year = 0};
    const std::vector<FormField> fields = tag_values::track_fields(t);
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(fields[0].text, "A");
    EXPECT_EQ(fields[5].text, "");
    EXPECT_EQ(fields[6].text, "12");
    EXPECT_EQ(fields[9].text, "");
    // Key i sits at index i.
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(static_cast<size_t>(fields[i].key), i);
}

}  // namespace
}  // namespace slx
