// The values of an ID3 tag in front of a FLAC stream under the keys of
// Vorbis comments, for readers that read the comments alone.

#include <algorithm>
#include <utility>

#include "core/ascii.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/id3_impl.hpp"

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

bool has_key(const std::vector<KeyedValue>& values, std::string_view key) {
    return std::ranges::any_of(values, [&](const KeyedValue& v) { return ascii::iequals(v.key, key); });
}

// The key of a text frame's or lyrics frame's value; empty for other frames.
std::string_view common_key(std::string_view id) {
    if (id == "USLT") return "LYRICS";
    if (!id.starts_with('T') || id == "TXXX" || holds(field_frames, id)) return {};
    const auto named = std::ranges::find(text_keys, id, &std::pair<std::string_view, std::string_view>::first);
    return named != std::ranges::end(text_keys) ? named->second : id;
}

// The text of a lyrics frame; nothing when it is empty.
std::optional<std::string> lyrics(const Id3Frame& frame) {
    auto text = described_text(frame);
    if (!text || text->value.empty()) return std::nullopt;
    return std::move(text->value);
}

// Printable ASCII without "=".
bool is_comment_key(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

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
    std::vector<KeyedValue> values;
    // Readers take the first value of a key.
    const auto add = [&](std::string_view key, const std::optional<std::string>& value) {
        if (value && !has_key(values, key)) values.push_back({std::string(key), *value});
    };
    const auto add_number = [&](std::string_view key, std::optional<uint32_t> number) {
        if (number) add(key, tagwrite::decimal(*number));
    };
    add("TITLE", read.title);
    add("ARTIST", read.artist);
    add("ALBUM", read.album);
    add("ALBUMARTIST", read.album_artist);
    add("GENRE", read.genre);
    if (read.year) add("DATE", recording_date(*frames));
    add_number("TRACKNUMBER", read.track.number);
    add_number("TRACKTOTAL", read.track.total);
    add_number("DISCNUMBER", read.disc.number);
    add_number("DISCTOTAL", read.disc.total);
    // Readers name a comment by its description, and one without by "comment".
    std::vector<KeyedValue> described;
    for (const Id3Frame& frame : *frames) {
        auto text = frame.id == "COMM" || frame.id == "TXXX" ? described_text(frame) : std::nullopt;
        if (!text || text->value.empty()) continue;
        const bool plain_comment = frame.id == "COMM" && text->description.empty();
        if (plain_comment || is_comment_key(text->description))
            described.push_back({plain_comment ? "COMMENT" : std::move(text->description), std::move(text->value)});
    }
    const auto claimed = [&](std::string_view key) { return has_key(values, key) || has_key(described, key); };
    // Every other text frame, the first of each id as readers take it, and
    // every lyrics frame, each under its common key, or under the frame's id
    // where another value claims that key, so that each value stays in view.
    std::vector<std::string_view> seen;
    for (const Id3Frame& frame : *frames) {
        const std::string_view key = common_key(frame.id);
        if (key.empty()) continue;
        std::optional<std::string> value;
        if (frame.id == "USLT") {
            value = lyrics(frame);
        } else if (!holds(seen, frame.id)) {
            seen.push_back(frame.id);
            value = frame_text(frame);
        }
        add(claimed(key) ? std::string_view(frame.id) : key, value);
    }
    for (const KeyedValue& value : described) add(value.key, value.value);
    return values;
}

}  // namespace slx::id3
