#pragma once

// The search behind the library screens' search box: the folded query split
// into words, and the items whose texts hold every word somewhere.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slx {

class Library;

namespace library {

// The folded query's words, split at Unicode white space.
std::vector<std::string> query_words(std::string_view query);

// Whether every word occurs in the text.
bool holds_every_word(std::string_view text, std::span<const std::string> words);

// The positions 0 .. count-1 whose text holds every word, one at a time; a
// position without a text is passed over.
class TextSearch {
public:
    using TextOf = std::function<std::optional<std::string>(size_t)>;
    TextSearch(std::span<const std::string> words, size_t count, TextOf text_of)
        : words_(words), count_(count), text_of_(std::move(text_of)) {}
    std::optional<size_t> next();

private:
    std::span<const std::string> words_;
    size_t count_;
    TextOf text_of_;
    size_t at_ = 0;
};

// Album indices: the folded name and artist.
TextSearch search_albums(std::span<const std::string> words, const Library& lib);
// Artist indices: the folded name.
TextSearch search_artists(std::span<const std::string> words, const Library& lib);
// Video indices: the folded display title and the relative path; unreadable
// videos are passed over.
TextSearch search_videos(std::span<const std::string> words, const Library& lib);

}  // namespace library
}  // namespace slx
