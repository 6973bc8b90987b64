// ID3v1 blocks and the genre list that ID3 tags number their genres by.

#include <array>

#include "core/utf8.hpp"
#include "demux/tags/tags.hpp"

namespace slx::tags {

namespace {

// The index is the genre number, so genres[17] is "Rock". The 192 entries bound the numbers that
// resolve to a name.
constexpr std::array<std::string_view, 192> genres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A cappella", "Euro-House", "Dance Hall", "Goa",
    "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock",
    "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra",
    "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo",
    "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band", "Krautrock", "Leftfield",
    "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze",
    "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre", "Neue Deutsche Welle",
    "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient"
};

}  // namespace

// Any index at or past the table's end, such as 255, gives nullopt instead of reading past the
// array.
std::optional<std::string_view> genre_name(uint64_t index) {
    if (index >= genres.size()) return std::nullopt;
    return genres[index];
}

// Collects bytes from first up to end, stopping early at a NUL or at the block's end, so a field
// shorter than its slot ends at its first zero. Each byte goes through utf8::append. A field that
// is empty after trimming answers nullopt, so it never claims a tag.
std::optional<std::string> id3v1_field(std::span<const uint8_t> block, size_t first, size_t end) {
    std::string text;
    for (size_t i = first; i < end && i < block.size() && block[i] != 0; ++i) utf8::append(text, block[i]);
    auto trimmed = std::string(utf8::trim(text));
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Fills only tags that are still unset, so values already found from other sources win over this
// block. Offsets follow the fixed 128-byte ID3v1 layout: 30-byte title, artist and album slots
// from byte 3, then a 4-byte year at 93.
void read_id3v1(std::span<const uint8_t> block, MediaTags& tags) {
    // Anything shorter than 128 bytes, or not starting with "TAG", is left alone; the reads below
    // go up to byte 127.
    if (block.size() < 128 || block[0] != 'T' || block[1] != 'A' || block[2] != 'G') return;
    if (!tags.title) tags.title = id3v1_field(block, 3, 33);
    if (!tags.artist) tags.artist = id3v1_field(block, 33, 63);
    if (!tags.album) tags.album = id3v1_field(block, 63, 93);
    if (!tags.year) {
        // A year slot that parse_year rejects leaves the year unset.
        if (const auto year = id3v1_field(block, 93, 97)) tags.year = parse_year(*year);
    }
    // A zero at byte 125 followed by a nonzero byte 126 marks an ID3v1.1 track number. When byte
    // 125 is nonzero, those bytes are comment text. A zero track byte means there is no track.
    if (!tags.track.number && block[125] == 0 && block[126] != 0) tags.track.number = block[126];
    if (!tags.genre) {
        // The genre byte is always read as a number: 17 gives "Rock", and 192 or more gives no
        // genre.
        if (const auto name = genre_name(block[127])) tags.genre = std::string(*name);
    }
}

}  // namespace slx::tags
