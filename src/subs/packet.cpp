/*
 * Turns demuxed subtitle packets into cues on a SubtitleTrack. decode_packet dispatches by codec.
 * PGS packets go through pgs::decode_segments, and any new picture or clear first ends earlier
 * pictures still showing. ASS blocks are parsed against the track's AssScript. Other packets are
 * tried first as MP4 WebVTT boxes, then as length-prefixed timed text for Mp4Text, and otherwise
 * as plain text with \N and \n escapes turned into line breaks. Text must be valid UTF-8 and
 * non-empty after clean_text, missing durations fall back to defaults, and ends saturate rather
 * than overflow.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "core/byte_cursor.hpp"
#include "core/utf8.hpp"
#include "subs/ass_events.hpp"
#include "subs/clean_text.hpp"
#include "subs/text_scan.hpp"
#include "subs/track.hpp"

namespace slx {

namespace {

using subs::as_text;

// If `from` is not found, find returns npos and substr takes the rest of the text before
// returning. For example, "a\\Nb" with "\\N" becomes "a\nb".
std::string replace_all(std::string_view text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0;;) {
        const size_t found = text.find(from, at);
        out += text.substr(at, found - at);
        if (found == std::string_view::npos) return out;
        out += to;
        at = found + from.size();
    }
}

// Calls `visit` with the type and payload of every ISO box in `data`; a size
// below 8 or past the end stands for the rest.
template <class Visit>
void for_each_box(std::span<const uint8_t> data, Visit visit) {
    while (data.size() >= 8) {
        // At least 8 bytes remain here, so the size and type reads below cannot fail and are
        // dereferenced directly.
        ByteCursor in(data);
        size_t size = *in.read_u32();
        const auto type = as_text(*in.take(4));
        // After this clamp, size lies between 8 and data.size(). Both subspans therefore stay in
        // range, and each pass consumes at least 8 bytes, so the loop ends.
        if (size < 8 || size > data.size()) size = data.size();
        visit(type, data.subspan(8, size - 8));
        data = data.subspan(size);
    }
}

int64_t end_time(const Packet& packet, int64_t default_duration) {
    // A zero or negative duration uses the default. sat_add keeps a pts near INT64_MAX from
    // overflowing, so it ends at INT64_MAX instead.
    return sat_add(packet.pts, packet.duration > 0 ? packet.duration : default_duration);
}

// Ends the pictures that still show at p and started before it.
void close_pictures(std::vector<Cue>& cues, int64_t p) {
    // l is the first cue starting at or after p, which relies on cues being sorted by start_us.
    // Only the active_lookback cues before it are checked, the same window active_cues uses.
    const auto l = static_cast<size_t>(std::ranges::lower_bound(cues, p, std::less<>{}, &Cue::start_us) - cues.begin());
    const size_t first = l > subs::active_lookback ? l - subs::active_lookback : 0;
    for (size_t i = first; i < l; ++i) {
        // Text cues (no bitmap) and pictures starting exactly at p keep their ends.
        if (cues[i].bitmap && cues[i].end_us > p) cues[i].end_us = p;
    }
}

void decode_pgs(SubtitleTrack& track, const Packet& packet) {
    auto* state = std::get_if<PgsState>(&track.decoder_state);
    // A track whose decoder state is not PgsState produces nothing.
    if (!state) return;
    const auto outcome = pgs::decode_segments(*state, packet.data);
    if (std::holds_alternative<pgs::NothingNew>(outcome)) return;
    // Both a new bitmap and a Clear end the earlier pictures, but only a bitmap adds a cue, so a
    // clear just trims.
    close_pictures(track.cues, packet.pts);
    if (const auto* bitmap = std::get_if<std::shared_ptr<const SubtitleBitmap>>(&outcome)) {
        subs::append_cue(track.cues,
                         Cue{{}, std::nullopt, packet.pts, end_time(packet, subs::pgs_default_duration_us), *bitmap});
    }
}

std::optional<std::string> timed_text(std::span<const uint8_t> data) {
    if (data.size() < 2) return std::nullopt;
    // The length is a big-endian 16-bit prefix, clamped to the bytes that follow. Anything after
    // the text is ignored, and a length of 65535 over "abc" yields "abc".
    const size_t length = std::min<size_t>(static_cast<size_t>(data[0] << 8 | data[1]), data.size() - 2);
    const auto text = as_text(data.subspan(2, length));
    if (!utf8::is_valid(text)) return std::nullopt;
    return subs::clean_text(text);
}

bool is_webvtt_sample(std::span<const uint8_t> data) {
    if (data.size() < 8) return false;
    // Reads the type field of the first box header; the size field in bytes 0..3 is not checked
    // here.
    const auto type = as_text(data.subspan(4, 4));
    return type == "vttc" || type == "vtte";
}

}  // namespace

namespace vtt {

std::optional<std::string> decode_mp4_sample(std::span<const uint8_t> data) {
    std::string joined;
    for_each_box(data, [&](std::string_view type, std::span<const uint8_t> payload) {
        // vtte boxes carry no text. A vttc payload under 8 bytes cannot hold a child box header.
        if (type != "vttc" || payload.size() < 8) return;
        for_each_box(payload, [&](std::string_view child, std::span<const uint8_t> text) {
            // Only payl children are read. Each one is cleaned separately, and the non-empty ones
            // are joined with newlines in box order.
            if (child != "payl" || !utf8::is_valid(as_text(text))) return;
            const std::string cleaned = subs::clean_text(as_text(text));
            if (cleaned.empty()) return;
            if (!joined.empty()) joined += '\n';
            joined += cleaned;
        });
    });
    if (joined.empty()) return std::nullopt;
    return joined;
}

}  // namespace vtt

namespace subs {

std::optional<std::string> plain_text(std::span<const uint8_t> data) {
    const auto text = as_text(data);
    if (!utf8::is_valid(text)) return std::nullopt;
    // Both the "\N" and "\n" two-character escapes become real newlines before cleaning, so
    // clean_text sees actual line breaks.
    std::string cleaned = clean_text(replace_all(replace_all(text, "\\N", '\n'), "\\n", '\n'));
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
}

void decode_packet(SubtitleTrack& track, const Packet& packet) {
    if (track.codec == SubtitleCodec::Pgs) return decode_pgs(track, packet);
    if (track.codec == SubtitleCodec::Ass) {
        const auto* script = std::get_if<AssScript>(&track.decoder_state);
        if (!script) return;
        // ASS blocks use the text default when the packet has no positive duration.
        const int64_t duration = packet.duration > 0 ? packet.duration : text_default_duration_us;
        if (auto cue = ass::parse_block(*script, packet.data, packet.pts, duration))
            append_cue(track.cues, std::move(*cue));
        return;
    }
    std::optional<std::string> text;
    // The WebVTT box check runs before the codec test, so boxed samples decode the same under Text
    // and Mp4Text.
    if (is_webvtt_sample(packet.data)) text = vtt::decode_mp4_sample(packet.data);
    else if (track.codec == SubtitleCodec::Mp4Text) text = timed_text(packet.data);
    else text = plain_text(packet.data);
    // An empty result adds no cue, for example a timed-text sample with length 0.
    if (!text || text->empty()) return;
    append_cue(track.cues,
               Cue{std::move(*text), std::nullopt, packet.pts, end_time(packet, text_default_duration_us), nullptr});
}

}  // namespace subs
}  // namespace slx
