// The values of an ID3 tag in front of a FLAC stream under the keys of
// Vorbis comments, for readers that read the comments alone.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/ascii.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/id3_impl.hpp"
#include "tagwrite/vorbis_comments_impl.hpp"

namespace slx::id3 {

namespace {

// Text frames under the comment keys taggers give them; the first eight
// are the names readers show in both kinds of tag.
constexpr std::pair<std::string_view, std::string_view> text_keys[] = {
    {"TCOM", "COMPOSER"},     {"TPE3", "PERFORMER"},    {"TCOP", "COPYRIGHT"},
    {"TLAN", "LANGUAGE"},     {"TPUB", "PUBLISHER"},    {"TIT1", "GROUPING"},
    {"TENC", "ENCODED_BY"},   {"TSSE", "ENCODER"},      {"TSRC", "ISRC"},
    {"TBPM", "BPM"},          {"TKEY", "INITIALKEY"},   {"TMOO", "MOOD"},
    {"TIT3", "SUBTITLE"},     {"TCMP", "COMPILATION"},  {"TSOP", "ARTISTSORT"},
    {"TSOA", "ALBUMSORT"},    {"TSOT", "TITLESORT"},    {"TSO2", "ALBUMARTISTSORT"},
    {"TEXT", "LYRICIST"},     {"TPE4", "REMIXER"},      {"TMED", "MEDIA"},
    {"TDOR", "ORIGINALDATE"}, {"TORY", "ORIGINALDATE"},
};

// Text frames whose values the fields carry, the parts of the date among them.
constexpr std::string_view field_frames[] = {"TIT2", "TPE1", "TALB", "TPE2", "TCON", "TRCK",
                                             "TPOS", "TDRC", "TYER", "TDRL", "TDAT", "TIME"};

template <class Range, class Value>
bool holds(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

// Values one a key, keys compared without regard to ASCII case; the first
// value of a key is the one kept, as readers take it.
class KeyedValues {
public:
    explicit KeyedValues(size_t expected = 0) {
        values_.reserve(expected);
        keys_.reserve(expected);
    }

    bool has(std::string_view key) const { return keys_.contains(key); }

    void add(std::string_view key, std::optional<std::string> value) {
        if (value && keys_.emplace(key).second) values_.push_back({std::string(key), std::move(*value)});
    }

    std::vector<KeyedValue> take() && { return std::move(values_); }

private:
    std::vector<KeyedValue> values_;
    tagwrite::KeySet keys_;
};

// The key of a text frame's value; empty for other frames.
std::string_view common_key(std::string_view id) {
    if (!id.starts_with('T') || id == "TXXX" || holds(field_frames, id)) return {};
    const auto named = std::ranges::find(text_keys, id, &std::pair<std::string_view, std::string_view>::first);
    return named != std::ranges::end(text_keys) ? named->second : id;
}

// Printable ASCII without "=".
bool is_comment_key(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

// Keys for lyrics texts, each one no other value takes: "LYRICS", else the
// name ffmpeg shows the frame under ("lyrics-", the description and "-"
// where there is one, and the language), else that name numbered. A key
// once claimed stays claimed, so each is asked about once.
class LyricsKeys {
public:
    template <class Claimed>
    std::string next(const DescribedText& lyrics, const Claimed& claimed) {
        if (!lyrics_asked_) {
            lyrics_asked_ = true;
            if (!claimed("LYRICS")) return "LYRICS";
        }
        std::string shown = "lyrics-";
        if (!lyrics.description.empty()) shown.append(lyrics.description).append("-");
        shown.append(lyrics.language);
        if (!is_comment_key(shown)) shown = "LYRICS";
        auto numbered = numbers_.find(shown);
        if (numbered == numbers_.end()) {
            const bool free = !claimed(shown);
            numbered = numbers_.emplace(shown, 1).first;
            if (free) return shown;
        }
        // Each name counts on from where it stopped, so the search stays
        // linear however many frames share it.
        std::string key;
        do key = shown + "-" + tagwrite::decimal(++numbered->second);
        while (claimed(key));
        return key;
    }

private:
    bool lyrics_asked_ = false;
    std::unordered_map<std::string, uint32_t, tagwrite::KeyHash, tagwrite::KeyEqual> numbers_;
};

// The text of the frame that readers take the year from, as written there.
std::optional<std::string> recording_date(FrameList frames) {
    migrate_dates(frames);
    for (const Id3Frame& frame : frames) {
        if (frame.id != "TDRC" && frame.id != "TDRL") continue;
        auto text = frame_text(frame);
        if (text && tags::parse_year(*text)) return text;
    }
    return std::nullopt;
}

}  // namespace

std::vector<KeyedValue> comment_values(ByteView tag) {
    const auto frames = frames_of_tag(tag);
    if (!frames) return {};
    const MediaTags read = read_as_tag(*frames);
    // The fields, and at most a value a frame.
    KeyedValues values(frames->size() + 10);
    const auto add_number = [&](std::string_view key, std::optional<uint32_t> number) {
        if (number) values.add(key, tagwrite::decimal(*number));
    };
    values.add("TITLE", read.title);
    values.add("ARTIST", read.artist);
    values.add("ALBUM", read.album);
    values.add("ALBUMARTIST", read.album_artist);
    values.add("GENRE", read.genre);
    if (read.year) values.add("DATE", recording_date(*frames));
    add_number("TRACKNUMBER", read.track.number);
    add_number("TRACKTOTAL", read.track.total);
    add_number("DISCNUMBER", read.disc.number);
    add_number("DISCTOTAL", read.disc.total);
    // Readers name a comment by its description, and one without by "comment".
    KeyedValues described;
    for (const Id3Frame& frame : *frames) {
        auto text = frame.id == "COMM" || frame.id == "TXXX" ? described_text(frame) : std::nullopt;
        if (!text || text->value.empty()) continue;
        const bool plain_comment = frame.id == "COMM" && text->description.empty();
        if (plain_comment || is_comment_key(text->description))
            described.add(plain_comment ? "COMMENT" : text->description, std::move(text->value));
    }
    const auto claimed = [&](std::string_view key) { return values.has(key) || described.has(key); };
    // Every lyrics text under a key of its own, and every other text frame,
    // the first of each id as readers take it, under its common key, or
    // under the frame's id where another value claims that key, so that each
    // value stays in view.
    LyricsKeys lyrics_keys;
    std::unordered_set<std::string_view> seen;
    for (const Id3Frame& frame : *frames) {
        if (frame.id == "USLT") {
            auto lyrics = described_text(frame);
            if (lyrics && !lyrics->value.empty())
                values.add(lyrics_keys.next(*lyrics, claimed), std::move(lyrics->value));
            continue;
        }
        const std::string_view key = common_key(frame.id);
        if (!key.empty() && seen.insert(frame.id).second) values.add(claimed(key) ? frame.id : key, frame_text(frame));
    }
    for (KeyedValue& value : std::move(described).take()) values.add(value.key, std::move(value.value));
    return std::move(values).take();
}

}  // namespace slx::id3
