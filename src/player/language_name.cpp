/*
 * Maps a track's language code to an English name by matching its primary subtag, lowercased,
 * against a fixed table of sixteen languages; anything unmatched is returned as given.
 */
#include "player/language_name.hpp"

#include <array>

#include "core/ascii.hpp"

namespace slx {

namespace {

struct Language {
    std::string_view two;
    std::string_view three_a;  // the codes of ISO 639-2 (bibliographic and terminology)
    std::string_view three_b;
    std::string_view name;
};

constexpr std::array<Language, 16> languages{{
    {"en", "eng", "eng", "English"},
    {"es", "spa", "spa", "Spanish"},
    {"fr", "fre", "fra", "French"},
    {"de", "ger", "deu", "German"},
    {"it", "ita", "ita", "Italian"},
    {"pt", "por", "por", "Portuguese"},
    {"nl", "dut", "nld", "Dutch"},
    {"sv", "swe", "swe", "Swedish"},
    {"pl", "pol", "pol", "Polish"},
    {"ru", "rus", "rus", "Russian"},
    {"ja", "jpn", "jpn", "Japanese"},
    {"ko", "kor", "kor", "Korean"},
    {"zh", "chi", "zho", "Chinese"},
    {"ar", "ara", "ara", "Arabic"},
    {"hi", "hin", "hin", "Hindi"},
    {"tr", "tur", "tur", "Turkish"},
}};

}  // namespace

std::string language_name(std::string_view code) {
    // The primary subtag ends at the first '_' or '-', so "pt-BR" gives "pt"; with neither, npos
    // keeps the whole code.
    const std::string_view primary = code.substr(0, code.find_first_of("_-"));
    // A primary of any other length, such as "english" or the empty one from "-en", never reaches
    // the table.
    if (primary.size() != 2 && primary.size() != 3) return std::string(code);
    const std::string key = ascii::lower(primary);
    for (const Language& l : languages)
        if (key == l.two || key == l.three_a || key == l.three_b) return std::string(l.name);
    return std::string(code);
}

}  // namespace slx
