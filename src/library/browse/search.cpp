/*
 * Runs the library search: the query is folded and split into words, and listed tracks, albums,
 * artists and readable videos are kept when their text contains every word. TextSearch walks
 * positions one at a time through a per-kind text getter, and Library::search drains each walk in
 * turn into a SearchResult.
 */
#include "library/browse/search.hpp"

#include "core/utf8.hpp"
#include "library/keys.hpp"
#include "library/library.hpp"

namespace slx::library {

std::vector<std::string> query_words(std::string_view query) {
    // Folding the query first lets words be matched against folded texts by plain byte search.
    const std::string folded = fold_key(query);
    std::vector<std::string> words;
    std::string word;
    size_t pos = 0;
    while (pos < folded.size()) {
        const size_t start = pos;
        // utf8::next moves pos past one code point, so start to pos is that code point's bytes,
        // copied whole.
        const char32_t c = utf8::next(folded, pos);
        if (utf8::is_white_space(c)) {
            // Runs of white space give no empty words: "  ab  c " gives "ab" and "c".
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(folded, start, pos - start);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// A substring test, so a word may sit inside a longer word or span the space between joined
// fields.
bool holds_every_word(std::string_view text, std::span<const std::string> words) {
    for (const std::string& word : words) {
        if (text.find(word) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<size_t> TextSearch::next() {
    while (at_ < count_) {
        const size_t i = at_++;
        const auto text = text_of_(i);
        // A position whose getter gives none is skipped.
        if (text && holds_every_word(*text, words_)) return i;
    }
    return std::nullopt;
}

TextSearch search_albums(std::span<const std::string> words, const Library& lib) {
    // The lambda holds lib by reference, so the Library must outlive the returned TextSearch.
    return TextSearch(words, lib.albums.size(), [&lib](size_t i) -> std::optional<std::string> {
        return fold_key(lib.albums[i].name) + ' ' + fold_key(lib.albums[i].artist);
    });
}

TextSearch search_artists(std::span<const std::string> words, const Library& lib) {
    return TextSearch(words, lib.artists.size(),
                      [&lib](size_t i) -> std::optional<std::string> { return fold_key(lib.artists[i].name); });
}

TextSearch search_videos(std::span<const std::string> words, const Library& lib) {
    return TextSearch(words, lib.videos.size(), [&lib](size_t i) -> std::optional<std::string> {
        const VideoEntry& v = lib.videos[i];
        if (v.unreadable) return std::nullopt;
        // The path is appended unfolded, so a word matches it only where the path's bytes already
        // equal the folded word.
        return fold_key(v.display_title()) + ' ' + v.path;
    });
}

}  // namespace slx::library

namespace slx {

SearchResult Library::search(std::string_view query) const {
    SearchResult result;
    const std::vector<std::string> words = library::query_words(query);
    // An empty or all-white-space query finds nothing rather than everything.
    if (words.empty()) return result;
    for (size_t i = 0; i < listed.size(); ++i) {
        // search_text is indexed like listed, so track ids come out in listing order.
        if (library::holds_every_word(search_text[i], words)) result.tracks.push_back(tracks[listed[i]].id);
    }
    auto albums_found = library::search_albums(words, *this);
    while (const auto i = albums_found.next()) result.albums.push_back(*i);
    auto artists_found = library::search_artists(words, *this);
    while (const auto i = artists_found.next()) result.artists.push_back(*i);
    auto videos_found = library::search_videos(words, *this);
    while (const auto i = videos_found.next()) result.videos.push_back(videos[*i].id);
    return result;
}

}  // namespace slx
