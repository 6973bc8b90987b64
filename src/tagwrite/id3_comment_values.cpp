// The values of an ID3 tag in front of a FLAC stream under the keys of
// Vorbis comments, for readers that read the comments alone.

#include <algorithm>
#include <utility>

#include "core/ascii.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/id3_impl.hpp"

namespace slx::id3 {

namespace {

// Text frames that readers show under one name in both kinds of tag.
constexpr std::pair<std::string_view, std::string_view> text_keys[] = {
    {"TCOM", "COMPOSER"},  {"TPE3", "PERFORMER"}, {"TCOP", "COPYRIGHT"},  {"TLAN", "LANGUAGE"},
    {"TPUB", "PUBLISHER"}, {"TIT1", "GROUPING"},  {"TENC", "ENCODED_BY"}, {"TSSE", "ENCODER"},
};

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
        const auto same_key = [&](const KeyedValue& v) { return ascii::iequals(v.key, key); };
        if (value && std::ranges::none_of(values, same_key)) values.push_back({std::string(key), *value});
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
    for (const auto& [id, key] : text_keys) add(key, frame_text(*frames, id));
    // Readers name a comment by its description, and one without by "comment".
    for (const Id3Frame& frame : *frames) {
        const auto text = frame.id == "COMM" || frame.id == "TXXX" ? described_text(frame) : std::nullopt;
        if (!text || text->value.empty()) continue;
        const bool plain_comment = frame.id == "COMM" && text->description.empty();
        if (plain_comment || is_comment_key(text->description))
            add(plain_comment ? "COMMENT" : text->description, text->value);
    }
    return values;
}

}  // namespace slx::id3
