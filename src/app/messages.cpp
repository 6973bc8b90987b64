/*
 * Turns short media error phrases and session warnings into whole user sentences, and adds small
 * helpers for counts, codec names and durations. playback_problem_text picks a sentence by error
 * kind. Unsupported and host errors go through an ordered chain of substring rules in
 * unsupported_text and host_text: the first rule that matches picks the sentence, and text that
 * matches none is quoted inside a generic sentence. Matching runs on a lower-cased copy held by
 * Lowered, while quoting and slicing use the original text. The two warning texts first split the
 * warning with split_warning and bracketed_reason, then run their own ordered rules; every path
 * returns a string.
 */
#include "app/messages.hpp"

#include <utility>

#include "core/text_case.hpp"

namespace slx {

// Only a count of exactly 1 takes the singular, so 0 gives "0 tracks" and 12 gives "12 tracks";
// the count is written in full decimal.
std::string plural(uint64_t count, std::string_view singular, std::string_view plural_word) {
    std::string out = std::to_string(count);
    out += ' ';
    out += count == 1 ? singular : plural_word;
    return out;
}

namespace messages {
namespace {

// Substring tests run on a Unicode lower-cased copy; the texts keep the original.
class Lowered {
public:
    // Keeps its own lower-cased copy, so it does not depend on text staying alive after
    // construction, and the caller's original stays unchanged for quoting.
    explicit Lowered(std::string_view text) : text_(text_case::lower(text)) {}

    // True as soon as any needle occurs anywhere in the lowered text; an empty list gives false.
    // Needles are compared as written, so a needle with an upper-case letter could never match;
    // every rule in this file passes lower-case literals.
    bool has_any(std::initializer_list<std::string_view> needles) const {
        for (const auto needle : needles) {
            if (text_.find(needle) != std::string::npos) return true;
        }
        return false;
    }
    // Checked against the lowered copy, so a message beginning "Audio Codec" matches the prefix
    // "audio codec".
    bool starts_with(std::string_view prefix) const { return text_.starts_with(prefix); }
    size_t size() const { return text_.size(); }

private:
    std::string text_;
};

// Appends the parts in order into a new string; an empty list gives an empty string.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) out += part;
    return out;
}

// "decoder: reason" inside square brackets, split at the first ": ".
std::optional<std::pair<std::string_view, std::string_view>> bracketed_reason(std::string_view text) {
    // Uses the first '[' and the first ']' after it, so "[dec: a] [x: b]" yields only ("dec",
    // "a").
    const auto inside = between(text, '[', ']');
    if (!inside) return std::nullopt;
    // The split needs a colon followed by a space, so "[a:b]" yields nothing; "[dec: no profile]"
    // gives "dec" and "no profile", both views into the caller's text.
    const size_t colon = inside->find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{inside->substr(0, colon), inside->substr(colon + 2)};
}

// The back-quoted codec of an "audio codec `x` ..." or "video codec `x` ..." message.
std::optional<std::string> quoted_codec(std::string_view message, const Lowered& lowered, std::string_view kind) {
    // The codec word is taken from the original message, so its case is kept; because
    // codec_display_name matches case-sensitively, "`HEVC`" comes back unchanged as "HEVC".
    const auto quoted = between(message, '`', '`');
    // All three must hold: a closed back-quote pair, more than ten bytes of text, and a start
    // equal to kind. So "video codec `hevc" with no closing quote yields nothing and falls through
    // to the later rules.
    if (!quoted || lowered.size() <= 10 || !lowered.starts_with(kind)) return std::nullopt;
    return codec_display_name(*quoted);
}

// Rules are tried top to bottom and the first match wins, so order carries meaning: a message
// naming both "interlaced" and "4:2:2" gets the interlaced sentence.
std::string unsupported_text(std::string_view m) {
    const Lowered lowered(m);
    // For "video codec `hevc` [dec: no profile]" this gives "This video is HEVC (H.265), and dec
    // can't decode it here: no profile." followed by the advice.
    if (const auto codec = quoted_codec(m, lowered, "video codec")) {
        if (const auto reason = bracketed_reason(m)) {
            return concat({"This video is ", *codec, ", and ", reason->first, " can't decode it here: ", reason->second,
                           ". Convert it to H.264, VP9 or AV1, or try the desktop app."});
        }
        // Without a bracketed "decoder: reason" only the codec is named.
        return concat({"This video is ", *codec,
                       ", which Solvane can't decode here. Convert it to H.264, VP9 or AV1 in an MP4, MKV or "
                       "WebM file."});
    }
    if (const auto codec = quoted_codec(m, lowered, "audio codec")) {
        return concat({"This audio is ", *codec,
                       ", which Solvane can't play yet. Convert it to AAC, MP3, FLAC, Opus or Vorbis."});
    }
    if (lowered.has_any({"no video stream"})) {
        return "There is no picture in this file to play. If it should have one, it may be damaged or in a "
               "format Solvane doesn't read.";
    }
    if (lowered.has_any({"no audio stream", "no audio frames"})) {
        return "There is no sound in this file to play. If it should have some, it may be damaged or in a "
               "format Solvane doesn't read.";
    }
    if (lowered.has_any({"not an mp4", "not a matroska", "unrecognised container"})) {
        return "Solvane doesn't recognise this file. It plays MP4, MKV, WebM, MP3, FLAC, Ogg (Opus and Vorbis), "
               "WAV and AAC; convert it, or check that it isn't damaged or still downloading.";
    }
    if (lowered.has_any({"fragmented file with a random access index"})) {
        return "This MP4 is a fragmented file with an index Solvane can't read yet. Re-save it with ffmpeg "
               "(`-movflags +faststart`) to play it.";
    }
    // "lossless" leads to the same sentence as "bit depth", so "lossless coding" gets the
    // bits-per-colour advice.
    if (lowered.has_any({"bit depth", "lossless"})) {
        return "This video uses more than 8 bits per colour in a way Solvane can't decode yet. Re-encode it as "
               "8-bit H.264, VP9 or AV1.";
    }
    if (lowered.has_any({"interlaced"})) {
        return "This video is interlaced, which isn't supported yet. De-interlace it when you convert it to "
               "H.264.";
    }
    if (lowered.has_any({"chroma", "4:2:2", "4:4:4"})) {
        return "This video uses a colour layout (4:2:2 or 4:4:4) that isn't supported yet. Convert it to 4:2:0.";
    }
    // Placed after the stream rules, so "no audio stream" never reaches it; any other mention of
    // "channels", such as "more than 8 channels", lands here.
    if (lowered.has_any({"channels"})) {
        return "This sound has more channels than Solvane plays (stereo or mono). Mix it down to stereo.";
    }
    if (lowered.has_any({"picture too large", "size limit"})) {
        return "This picture is bigger than Solvane can decode. Scale the video down (4K or smaller).";
    }
    // The raw message is quoted as it came, original case included; "CABAC entropy coding" gives
    // "Solvane can't play this yet (CABAC entropy coding). …".
    return concat({"Solvane can't play this yet (", m, "). If you can, convert it to MP4 with H.264 and AAC."});
}

// Same first-match scheme as unsupported_text, but every branch quotes the raw message. Order
// settles overlaps: "Permission denied: not found" gets the permission sentence.
std::string host_text(std::string_view m) {
    const Lowered lowered(m);
    if (lowered.has_any({"permission", "denied", "not allowed"})) {
        return concat({"Solvane isn't allowed to read this file (", m,
                       "). Check the file's permissions, or pick the folder again so access is granted."});
    }
    if (lowered.has_any({"not found", "no such file"})) {
        return concat({"This file isn't there any more (", m,
                       "). It may have been moved, renamed or deleted, or its drive isn't connected."});
    }
    if (lowered.has_any({"no space", "quota", "storage full", "disk full"})) {
        return concat({"There's no room left to save that (", m, "). Free some space on this device, then try again."});
    }
    // Any message containing one of these words, such as "Connection timed out", gets the retry
    // sentence.
    if (lowered.has_any({"network", "offline", "timed out", "connection"})) {
        return concat({"The network let us down (", m, "). Check your connection and try again."});
    }
    return concat({"Couldn't read the file (", m,
                   "). Check that it's still there and that you can open it in another app, then try again."});
}

// A stream warning split into the codec's display name and the error part.
struct Warning {
    // codec owns a built string; error is a view into the caller's warning and must not outlive
    // it.
    std::string codec;
    std::string_view error;
};

// The codec word is the text between the first '(' and the next ')', and the error part follows
// the first "): ". For "video disabled (vp9): chroma format 4:4:4" that is "VP9" and "chroma
// format 4:4:4". With no parentheses the codec becomes "an unknown codec"; with no "): " the whole
// warning is the error part.
Warning split_warning(std::string_view warning) {
    const size_t colon = warning.find("): ");
    return {codec_display_name(between(warning, '(', ')').value_or("")),
            colon == std::string_view::npos ? warning : warning.substr(colon + 3)};
}

}  // namespace

// End-of-file and invalid data get fixed sentences; only the invalid-data one quotes the message.
std::string playback_problem_text(const MediaError& error) {
    switch (error.kind()) {
        case MediaError::Kind::UnexpectedEof:
            return "This file ends too early, so it can't be played all the way. If you downloaded it, download it "
                   "again; if it came from a drive or a share, check that the copy finished.";
        case MediaError::Kind::InvalidData:
            return concat({"This file looks damaged (", error.message(),
                           "). Try another copy of it; if it plays elsewhere, tell us which app and we'll look."});
        case MediaError::Kind::Unsupported: return unsupported_text(error.message());
        case MediaError::Kind::Host: return host_text(error.message());
    }
    // Reached only for a kind value outside the four cases, which is then treated as a host error.
    return host_text(error.message());
}

std::string open_failure_text(std::string_view name, const MediaError& error) {
    const std::string problem = playback_problem_text(error);
    // An empty name reads "Couldn't open that." rather than leaving a gap.
    if (name.empty()) return concat({"Couldn't open that. ", problem});
    return concat({"Couldn't open ", name, ". ", problem});
}

// Mirrors unsupported_text but runs on the error part, names the codec from the parentheses, and
// ends each sentence with the sound suffix, whose leading space separates it from the sentence
// before.
std::string video_disabled_text(std::string_view warning) {
    constexpr std::string_view sound = " The sound plays on.";
    const auto [codec, error] = split_warning(warning);
    // A bracketed "decoder: reason" in the error part wins over every later rule.
    if (const auto reason = bracketed_reason(error)) {
        return concat({"No picture: this video is ", codec, ", and ", reason->first, " can't decode it here: ",
                       reason->second, ". Convert it to H.264 or AV1 to watch it here.", sound});
    }
    const Lowered lowered(error);
    // Comes before the HEVC rule, so "video disabled (hevc): 10-bit stream" gets this sentence,
    // naming "10-bit HEVC (H.265)" and "8-bit HEVC (H.265)".
    if (lowered.has_any({"bit depth above 8", "10-bit", "bit depth 10"})) {
        return concat({"No picture: this video is 10-bit ", codec,
                       ", which isn't supported yet. Re-encode it as 8-bit ", codec, " (or AV1) to watch it.", sound});
    }
    if (lowered.has_any({"interlaced"})) {
        return concat(
            {"No picture: this video is interlaced, which isn't supported yet. De-interlace it when you "
             "convert it to H.264.",
             sound});
    }
    if (lowered.has_any({"chroma format", "4:2:2", "4:4:4"})) {
        return concat({"No picture: this ", codec,
                       " video uses a colour layout (4:2:2 or 4:4:4) that isn't supported yet. Convert it to 4:2:0 to "
                       "watch it.",
                       sound});
    }
    // "picture of" also catches size reports such as "picture of 9000x9000".
    if (lowered.has_any({"picture too large", "size limit", "picture of"})) {
        return concat(
            {"No picture: this video is bigger than Solvane can decode. Scale it down (4K or smaller) to "
             "watch it.",
             sound});
    }
    // The raw parenthesised word is compared exactly, before display-name mapping, so only
    // lower-case "hevc" or "h265" selects this sentence.
    const std::string_view word = between(warning, '(', ')').value_or("");
    if (word == "hevc" || word == "h265") {
        return concat({"No picture: this video is ", codec,
                       ", which this device can't decode here. Convert it to H.264 or AV1, or open it in the desktop "
                       "app on a computer with HEVC support.",
                       sound});
    }
    if (lowered.has_any({"slice groups", "sp/si", "data partitioning"})) {
        return concat({"No picture: this ", codec,
                       " video uses an old coding tool (FMO, SP/SI or data partitioning) that isn't supported. "
                       "Convert it to a modern H.264 file.",
                       sound});
    }
    // Also used for a warning with no parentheses, which names "an unknown codec".
    return concat({"No picture: this video is ", codec,
                   ", which isn't supported yet. Convert it to H.264, VP9 or AV1 in an MP4, MKV or WebM file to "
                   "watch it.",
                   sound});
}

// Only two outcomes: an error mentioning "channels" gets the channel sentence, anything else the
// unsupported-codec one.
std::string audio_disabled_text(std::string_view warning) {
    const auto [codec, error] = split_warning(warning);
    const std::string detail =
        Lowered(error).has_any({"more than 2 channels", "channels"})
            ? concat({"this ", codec, " audio has more channels than Solvane plays (stereo or mono)"})
            : concat({"this file's audio is ", codec, ", which isn't supported yet"});
    return concat({"No sound: ", detail,
                   ". Convert the audio to AAC, MP3, FLAC, Opus or Vorbis to hear it. The picture plays on."});
}

// Linear scan with exact, case-sensitive comparison; several spellings share one name ("avc",
// "h264" and "avc1" all give "H.264"). An unknown word is returned as it came, and the empty word
// gives "an unknown codec", which split_warning relies on.
std::string codec_display_name(std::string_view word) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"", "an unknown codec"},
        {"avc", "H.264"},
        {"h264", "H.264"},
        {"avc1", "H.264"},
        {"hevc", "HEVC (H.265)"},
        {"h265", "HEVC (H.265)"},
        {"av1", "AV1"},
        {"vp9", "VP9"},
        {"vp8", "VP8"},
        {"vc1", "VC-1"},
        {"mpeg2", "MPEG-2"},
        {"mpeg2video", "MPEG-2"},
        {"mpeg4", "MPEG-4 Part 2"},
        {"prores", "ProRes"},
        {"aac", "AAC"},
        {"mp3", "MP3"},
        {"ac3", "AC-3 (Dolby Digital)"},
        {"eac3", "E-AC-3 (Dolby Digital Plus)"},
        {"truehd", "Dolby TrueHD"},
        {"dts", "DTS"},
        {"wma", "WMA"},
        {"wmav2", "WMA"},
        {"flac", "FLAC"},
        {"opus", "Opus"},
        {"vorbis", "Vorbis"},
        {"alac", "Apple Lossless"},
    };
    for (const auto& [key, name] : names) {
        if (key == word) return std::string(name);
    }
    return std::string(word);
}

// The close search starts one past the open, so with one character for both the second occurrence
// closes: "a `b` c" gives "b". A close only before the open gives nothing, and "()" gives an empty
// view into text.
std::optional<std::string_view> between(std::string_view text, char open, char close) {
    const size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t end = text.find(close, start + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(start + 1, end - start - 1);
}

// Whole minutes are rounded down by integer division: 119 gives "1 min", and the largest value,
// 65535, gives "1092 min".
std::string duration_text(uint16_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    return std::to_string(seconds / 60) + " min";
}

}  // namespace messages
}  // namespace slx
