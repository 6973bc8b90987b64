/*
 * Turns ASS/SSA dialogue events into cues, either from a whole script or from one Matroska block.
 * Both paths end in dialogue_to_cue, which walks the event text once. Escapes and plain characters
 * go into a RunBuilder, and each override block goes to apply_override_block, which changes the
 * EventState the builder reads when it flushes. The builder merges neighbouring text of equal look
 * into one run and splits lines on breaks. At the end it trims spaces and drops blank lines at
 * both ends, and an event left with no lines gives no cue.
 */
#include "subs/ass_events.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "subs/ass_event_impl.hpp"
#include "subs/text_scan.hpp"
#include "subs/timestamp.hpp"

namespace slx::ass {

namespace {

constexpr std::string_view no_break_space = "\xC2\xA0";

// Collects an event's text into styled runs and lines.
class RunBuilder {
public:
    RunBuilder(const AssScript& script, EventState& state) : script_(script), state_(state) {}

    // Text inside a vector drawing is dropped here, so it never reaches a run.
    void add(std::string_view text) {
        if (!state_.drawing) buffer_ += text;
    }

    void flush() {
        if (buffer_.empty()) return;
        const RunLook& look = state_.look;
        // Size is kept as thousandths of the script height. The max with 1 keeps the divisor
        // nonzero. For example, size 40 at PlayResY 480 gives 83.3 plus 0.5, and the tests expect
        // the run to hold 83.
        const float per_mille =
            look.font_size * 1000.0f / static_cast<float>(std::max<uint32_t>(script_.play_res_y, 1)) + 0.5f;
        StyledRun run{std::move(buffer_), look.colour, sat_cast<int32_t>(static_cast<double>(per_mille)),
                      look.bold,          look.italic, look.underline,
                      look.strikeout};
        buffer_.clear();
        // Text with the same look as the run before it joins that run, so {\b1}a{\b1}b gives the
        // single run ab.
        if (!line_.empty() && same_look(line_.back(), run)) {
            line_.back().text += run.text;
        } else {
            line_.push_back(std::move(run));
        }
    }

    void break_line() {
        flush();
        // An empty line is still pushed, so two breaks in a row keep a blank line between texts.
        lines_.push_back(std::move(line_));
        line_.clear();
    }

    std::vector<std::vector<StyledRun>> finish() {
        break_line();
        // Trimming comes first, so a line of only spaces counts as blank. Then blank lines at the
        // two ends are dropped, while blank lines between text stay.
        for (auto& line : lines_) trim_line(line);
        const auto is_empty = [](const std::vector<StyledRun>& line) { return line.empty(); };
        while (!lines_.empty() && is_empty(lines_.back())) lines_.pop_back();
        const auto first = std::ranges::find_if_not(lines_, is_empty);
        lines_.erase(lines_.begin(), first);
        return std::move(lines_);
    }

private:
    static bool same_look(const StyledRun& a, const StyledRun& b) {
        return a.colour == b.colour && a.size_per_mille == b.size_per_mille && a.bold == b.bold &&
               a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout;
    }

    static void trim_line(std::vector<StyledRun>& line) {
        if (line.empty()) return;
        std::string& head = line.front().text;
        // Only the first run's leading spaces and the last run's trailing spaces are cut. The min
        // turns npos from an all-space run into erasing the whole text, and runs left empty are
        // removed.
        head.erase(0, std::min(head.find_first_not_of(' '), head.size()));
        std::string& tail = line.back().text;
        const size_t last = tail.find_last_not_of(' ');
        tail.resize(last == std::string::npos ? 0 : last + 1);
        std::erase_if(line, [](const StyledRun& run) { return run.text.empty(); });
    }

    const AssScript& script_;
    EventState& state_;
    std::string buffer_;
    std::vector<StyledRun> line_;
    std::vector<std::vector<StyledRun>> lines_;
};

// The style's margin unless the event gives a positive one.
int32_t event_margin(std::string_view field, int32_t style_margin) {
    // Zero, a negative number or a field that is not a number all fall back to the style's margin.
    const auto v = parse_int(field);
    return v && *v > 0 ? *v : style_margin;
}

std::string plain_text(const std::vector<std::vector<StyledRun>>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        for (const StyledRun& run : lines[i]) text += run.text;
    }
    return text;
}

const std::vector<std::string>& standard_event_format() {
    // These names are lower-case like the ones parse_format gives. They are used when the events
    // section has no Format line.
    static const std::vector<std::string> names{"layer",   "start",   "end",     "style",  "name",
                                                "marginl", "marginr", "marginv", "effect", "text"};
    return names;
}

}  // namespace

std::optional<Cue> dialogue_to_cue(const AssScript& script, int64_t start, int64_t end, const DialogueFields& fields) {
    const AssStyle& style = find_style(script.styles, fields.style);
    // The text is cut to max_cue_text_bytes before the walk, so an override block whose closing
    // brace falls past the cut is no longer a block.
    const std::string_view text = utf8::truncate(fields.text, subs::max_cue_text_bytes);
    const int32_t margin_l = event_margin(fields.margin_l, style.margin_l);
    const int32_t margin_r = event_margin(fields.margin_r, style.margin_r);
    const int32_t margin_v = event_margin(fields.margin_v, style.margin_v);
    const int32_t layer = parse_int(fields.layer).value_or(0);

    EventState state{RunLook::of(style), false, style.alignment, std::nullopt};
    RunBuilder runs(script, state);
    // A brace opens a block only if some closing brace lies after it, which also guarantees that
    // the find below succeeds. Otherwise the brace is plain text, as in a{b.
    const size_t last_close = text.rfind('}');
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[i + 1];
            // \N always breaks the line. \n breaks only under WrapStyle 2 and is otherwise a
            // space.
            if (e == 'N' || (e == 'n' && script.wrap_style_2)) {
                runs.break_line();
                ++i;
            } else if (e == 'n') {
                runs.add(" ");
                ++i;
            } else if (e == 'h') {
                runs.add(no_break_space);
                ++i;
            } else {
                // Any other backslash is kept and the next character is handled on its own pass,
                // so \{x}y still opens the block and gives \y. A trailing backslash is kept too.
                runs.add("\\");
            }
        } else if (c == '{' && last_close != std::string_view::npos && last_close > i) {
            const size_t close = text.find('}', i + 1);
            // Flushing first gives the text before the block the look it had before the block's
            // tags.
            runs.flush();
            apply_override_block(text.substr(i + 1, close - i - 1), state, style, script.styles);
            i = close;
        } else if (c != '\r') {
            runs.add(text.substr(i, 1));
        }
    }
    auto lines = runs.finish();
    if (lines.empty()) return std::nullopt;

    Cue cue;
    cue.text = plain_text(lines);
    // Position and alignment are the values left after the last block, while the outline colour
    // comes from the style alone.
    cue.ass = AssLayout{
        std::move(lines),     script.play_res_x, script.play_res_y, state.pos, margin_l, margin_r, margin_v, layer,
        style.outline_colour, state.alignment};
    cue.start_us = start;
    cue.end_us = end;
    return cue;
}

std::vector<Cue> parse_script(std::string_view text) {
    std::vector<Cue> cues;
    const AssScript script = parse_header(text);
    // The header is read from the whole text first, so a Format line placed after the dialogue
    // lines still decides the field order.
    const auto& names = script.event_format.empty() ? standard_event_format() : script.event_format;
    const auto position = [&](std::string_view name) -> std::optional<size_t> {
        const auto at = std::ranges::find(names, name);
        if (at == names.end()) return std::nullopt;
        return static_cast<size_t>(at - names.begin());
    };
    const auto start_at = position("start"), end_at = position("end"), text_at = position("text");
    // Without positions for start, end and text no line can be read, so the result is empty.
    if (!start_at || !end_at || !text_at) return cues;
    const auto layer_at = position("layer"), style_at = position("style");
    const auto margin_l_at = position("marginl"), margin_r_at = position("marginr"), margin_v_at = position("marginv");

    bool in_events = false;
    for (const auto raw : subs::split_lines(subs::skip_byte_order_marks(text))) {
        const std::string_view line = subs::trim_start(raw);
        // Any line starting with a bracket leaves or enters the events section. The name is
        // trimmed on both sides and compared in lower case.
        if (line.starts_with('[')) {
            const std::string_view name = utf8::trim(line);
            in_events = name.size() == 8 && ascii::lower(name) == "[events]";
            continue;
        }
        // Past max_cues the walk goes on but keeps nothing more.
        if (!in_events || cues.size() >= subs::max_cues) continue;
        // Only these two spellings count, so DIALOGUE: and Comment: lines are skipped.
        if (!line.starts_with("Dialogue:") && !line.starts_with("dialogue:")) continue;
        // Splitting into at most as many pieces as there are names lets the last field keep its
        // commas. For example, with the standard ten names, Hello, world stays one text. The 9
        // skips the Dialogue: prefix.
        const auto pieces = subs::split_n(subs::trim_start(line.substr(9)), ',', names.size());
        if (pieces.size() < names.size()) continue;
        const auto start = subs::parse_timestamp(pieces[*start_at]);
        const auto end = subs::parse_timestamp(pieces[*end_at]);
        // Unreadable times or an end before the start drop the line, but an end equal to the start
        // is kept.
        if (!start || !end || *end < *start) continue;
        const auto piece = [&](std::optional<size_t> at) { return at ? pieces[*at] : std::string_view{}; };
        DialogueFields fields{piece(layer_at),    piece(style_at),    piece(margin_l_at),
                              piece(margin_r_at), piece(margin_v_at), pieces[*text_at]};
        if (auto cue = dialogue_to_cue(script, *start, *end, fields)) cues.push_back(std::move(*cue));
    }
    return cues;
}

std::optional<Cue> parse_block(const AssScript& script, std::span<const uint8_t> payload, int64_t start,
                               int64_t duration) {
    const std::string_view data = subs::as_text(payload);
    if (!utf8::is_valid(data)) return std::nullopt;
    const auto head = subs::split_n(data, ',', 4);  // ReadOrder, Layer, Style, rest
    if (head.size() < 4) return std::nullopt;
    const auto tail = subs::split_n(head[3], ',', 6);  // Name, MarginL, MarginR, MarginV, Effect, Text
    if (tail.size() < 6) return std::nullopt;
    // A negative duration counts as zero and the sum saturates, so a start of INT64_MAX - 1 with
    // duration 10 ends at INT64_MAX.
    const int64_t end = sat_add(start, std::max<int64_t>(duration, 0));
    // Name and Effect are not passed on; the rest follow the DialogueFields order.
    return dialogue_to_cue(script, start, end, {head[1], head[2], tail[1], tail[2], tail[3], tail[5]});
}

}  // namespace slx::ass
