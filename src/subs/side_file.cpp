/*
 * Reads subtitle side files into cues. parse_file skips byte order marks and picks WebVTT when the
 * text starts with WEBVTT, else ASS when a section name appears near the start, else SubRip; it
 * then stably sorts the cues by start time. SubRip and WebVTT share for_each_block, which hands
 * each blank-line-separated block to a block_to_cue that must empty it. timed_block_to_cue builds
 * one cue from a timing line and the text lines after it.
 */
#include "subs/side_file.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "subs/ass_events.hpp"
#include "subs/clean_text.hpp"
#include "subs/text_scan.hpp"
#include "subs/timestamp.hpp"

namespace slx {

namespace {

// Timing, text and the cue, from the block's timing line on.
void timed_block_to_cue(std::span<const std::string_view> from_timing_line, std::vector<Cue>& cues) {
    const auto times = subs::parse_timing_line(from_timing_line.front());
    // A block gives no cue if its timing line doesn't parse or its end is before its start; equal
    // start and end times are kept.
    if (!times || times->second < times->first) return;
    std::string raw;
    for (size_t i = 1; i < from_timing_line.size(); ++i) {
        // Text lines are joined with line feeds, so the lines Hi and there become Hi\nthere.
        if (i > 1) raw += '\n';
        raw += from_timing_line[i];
    }
    std::string text = subs::clean_text(raw);
    // A block whose cleaned text is empty gives no cue.
    if (text.empty()) return;
    cues.push_back(Cue{std::move(text), std::nullopt, times->first, times->second, nullptr});
}

// Line ends made line feeds, then the blocks between blank lines handed to `take`.
template <class TakeBlock>
void for_each_block(std::string_view text, TakeBlock take) {
    std::string unified;
    unified.reserve(text.size());
    text = subs::skip_byte_order_marks(text);
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF and a lone CR both become one LF, so a\r\r\nb becomes a, a blank line, then b.
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    std::vector<std::string_view> block;
    // The views point into unified, so take must not keep them past this call; timed_block_to_cue
    // copies the text out.
    for (const auto line : subs::split(unified, '\n')) {
        // Whitespace-only lines also end a block. take gets the block by reference and must clear
        // it, or its lines carry into the next block.
        if (utf8::trim(line).empty()) take(block);
        else block.push_back(line);
    }
    // Hands over the last block when the text doesn't end with a blank line.
    take(block);
}

bool has_arrow(std::string_view line) { return line.find("-->") != std::string_view::npos; }

}  // namespace

namespace srt {

void block_to_cue(std::vector<std::string_view>& block, std::vector<Cue>& cues) {
    // The timing line may be anywhere in the block. A counter or stray lines before it are
    // dropped, and a block without --> gives nothing.
    const auto timing = std::ranges::find_if(block, has_arrow);
    if (timing != block.end()) timed_block_to_cue(std::span(timing, block.end()), cues);
    block.clear();
}

std::vector<Cue> parse(std::string_view text) {
    std::vector<Cue> cues;
    for_each_block(text, [&](std::vector<std::string_view>& block) { block_to_cue(block, cues); });
    return cues;
}

}  // namespace srt

namespace vtt {

void block_to_cue(std::vector<std::string_view>& block, std::vector<Cue>& cues, bool& first_block) {
    // Runs of blank lines hand over empty blocks, which neither count as the first block nor clear
    // first_block.
    if (block.empty()) return;
    const std::string_view head = block.front();
    const bool skipped = (first_block && head.starts_with("WEBVTT")) || head.starts_with("NOTE") ||
                         head.starts_with("STYLE") || head.starts_with("REGION");
    if (!skipped) {
        // The timing line must be the first line or follow a single identifier line.
        if (has_arrow(block[0])) timed_block_to_cue(block, cues);
        else if (block.size() > 1 && has_arrow(block[1])) timed_block_to_cue(std::span(block).subspan(1), cues);
    }
    block.clear();
    // Cleared after the first non-empty block, header or not, so a later WEBVTT line is treated as
    // an ordinary block.
    first_block = false;
}

std::vector<Cue> parse(std::string_view text) {
    std::vector<Cue> cues;
    bool first_block = true;
    for_each_block(text, [&](std::vector<std::string_view>& block) { block_to_cue(block, cues, first_block); });
    return cues;
}

}  // namespace vtt

namespace subs {

bool looks_like_ass(std::string_view text) {
    constexpr size_t max_chars = 2048;
    size_t pos = 0;
    // Steps pos with utf8::next up to 2,048 times, and only that prefix is lowercased and
    // searched.
    for (size_t n = 0; n < max_chars && pos < text.size(); ++n) utf8::next(text, pos);
    const std::string head = ascii::lower(text.substr(0, pos));
    return head.find("[script info]") != std::string::npos || head.find("[v4+ styles]") != std::string::npos ||
           head.find("[v4 styles]") != std::string::npos;
}

std::vector<Cue> parse_file(std::string_view text) {
    text = skip_byte_order_marks(text);
    // WebVTT is checked first and case-sensitively. ASS section names match anywhere in the head,
    // not only at the start of a line.
    std::vector<Cue> cues = text.starts_with("WEBVTT") ? vtt::parse(text)
                            : looks_like_ass(text)     ? ass::parse_script(text)
                                                       : srt::parse(text);
    // The sort is stable, so cues with the same start keep their file order.
    std::ranges::stable_sort(cues, std::less<>{}, &Cue::start_us);
    return cues;
}

}  // namespace subs
}  // namespace slx
