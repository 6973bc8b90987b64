/*
 * Builds the About card in one vertical walk: the header, three headed paragraphs, the pill
 * buttons, the feedback sentence and the licence line. Each step starts at the y the previous step
 * returned. draw_about runs the same walk with or without a canvas; without one nothing is
 * painted, but every button rectangle is still computed, so hit-testing sees exactly what painting
 * shows. The links_offered value read from NowPlaying decides whether web addresses appear as
 * pills and link words or are written out as plain text. Pills and link words both carry an
 * AboutLink value as their action, and that value also drives hover matching and
 * about_link_address.
 */
#include "ui/library/about_card.hpp"

#include <algorithm>
#include <array>

#include "ui/icon/icon.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/library/marks.hpp"
#include "ui/library/paint_impl.hpp"
#include "ui/now_playing.hpp"
#include "ui/player/logo.hpp"

namespace slx::lib_ui {

namespace {

struct Section {
    std::string_view heading;
    std::string_view paragraph;
};

// The fixed text of the three sections, each drawn as a small heading above a wrapped paragraph.
constexpr std::array<Section, 3> sections{{
    {"WHO MAKES IT",
     "Solvane is made by a small group of people who wanted a player that opens what they throw at it, starts at "
     "once and then stays out of the way. It is written from the ground up, down to its own decoders for H.264 and "
     "HEVC video, and it is free software: you may use it, study it, share it and change it."},
    {"WHAT IT DOES",
     "It plays the video and music files on your computer and keeps a library of your albums, artists, songs, "
     "videos and playlists. It remembers where you stopped, edits the tags of your music, evens out loudness "
     "between songs and albums, and draws a visualizer that moves with the music. Nothing you play leaves your "
     "computer: there are no accounts, no tracking and no ads."},
    {"WHERE IT LIVES",
     "The source code, the releases and the issue tracker live on the Solvane website. Every release is signed, "
     "and an update is installed only after its signature has been checked. If something breaks, or you miss "
     "something, tell us: every report is read."},
}};

// Drawn in a dim colour 24s below the last line of the feedback sentence.
constexpr std::string_view licence_line =
    "Solvane is free software. The Licenses button saves the licenses of everything it is made of.";

// The words of the feedback sentence; a link word carries its link number.
struct Word {
    std::string_view text;
    std::optional<AboutLink> link;
};

// Only the two words that carry a link can become link spans; about_feedback_spans glues the full
// stop to the word before it.
constexpr std::array<Word, 18> feedback_words{{
    {"Found", {}},
    {"a", {}},
    {"bug,", {}},
    {"or", {}},
    {"have", {}},
    {"an", {}},
    {"idea?", {}},
    {"Write", {}},
    {"to", {}},
    {"us", {}},
    {"through", {}},
    {"the", {}},
    {"website", AboutLink::FeedbackSite},
    {"or", {}},
    {"file", {}},
    {"an", {}},
    {"issue", AboutLink::Issues},
    {".", {}},
}};

// The start and wrap width of one step of the walk: x0 is the left edge, y the first line,
// text_width the right limit measured from x0, and s the scale.
struct Pen {
    float x0;
    float y;
    float text_width;
    float s;
};

// Pills and link words both store their AboutLink value as their action, so one hover state can
// light either one.
bool hovered_button(const UiState& ui, uint8_t action) {
    return ui.lib.hover.kind == HitKind::LabelButton && ui.lib.hover.sub == action;
}

void draw_header(UiState& ui, Canvas& c, const Rect& card, const NowPlaying& np, float s) {
    const Rect logo_rect{card.x + 28 * s, card.y + 28 * s, 72 * s, 72 * s};
    // The 64-pixel logo serves drawn sizes up to 80 pixels; larger scales use the 192-pixel logo.
    if (72 * s <= 80) {
        c.draw_square_image(logo_rect, logo::small, 64, 1);
    } else {
        c.draw_square_image(logo_rect, logo::large, 192, 1);
    }
    text_at(ui, c, kit::bold, "Solvane", kit::at(ColorKey::text_strong), 32 * s, card.x + 116 * s, card.y + 54 * s, -1,
            1, -0.4f * s);
    text_at(ui, c, kit::mono, "Version " + np.version + " · build " + np.build, kit::at(ColorKey::text_dim), 12 * s,
            card.x + 116 * s, card.y + 84 * s);
}

// The three sections from line y; returns the line after them.
float walk_sections(UiState& ui, Canvas* c, const Pen& pen) {
    const float s = pen.s;
    float y = pen.y;
    for (const Section& section : sections) {
        // Without a canvas only y advances, so the hit-test pass ends at the same y as the painted
        // pass.
        if (c)
            text_at(ui, *c, kit::bold, section.heading, kit::at(ColorKey::violet_400), 11 * s, pen.x0, y, -1, 1,
                    1.6f * s);
        y += 24 * s;
        for (const std::string& line :
             ui::layout_text(ui, kit::regular, section.paragraph, UINT32_MAX, 15 * s, pen.text_width)) {
            if (c) text_at(ui, *c, kit::regular, line, kit::at(ColorKey::text_body), 15 * s, pen.x0, y);
            y += 24 * s;
        }
        y += 16 * s;
    }
    return y;
}

// The pills from (x0, y), wrapping at the text width; returns the top of their last row.
float place_buttons(UiState& ui, const Pen& pen, bool links_offered, std::vector<LabelButton>& out) {
    const float s = pen.s;
    struct Pill {
        std::string_view label;
        AboutLink action;
        Icon icon;
    };
    constexpr std::array<Pill, 4> pills{{{"Website", AboutLink::Website, Icon::ExternalLink},
                                         {"Mastodon", AboutLink::Social, Icon::ExternalLink},
                                         {"Licenses", AboutLink::Licenses, Icon::Download},
                                         {"Keyboard shortcuts", AboutLink::Shortcuts, Icon::Info}}};
    float x = pen.x0;
    float y = pen.y;
    bool row_start = true;
    for (const Pill& pill : pills) {
        // Website and Social open web addresses, so they are dropped when links are not offered;
        // Licenses and Shortcuts are always shown.
        const bool link = pill.action == AboutLink::Website || pill.action == AboutLink::Social;
        if (link && !links_offered) continue;
        // The pill's width is its label plus 54s for the icon and padding.
        const float w = ui.caches.fonts.measure_text(kit::medium, pill.label, 13 * s) + 54 * s;
        // The first pill in a row never wraps, even when it is too wide, so a narrow card places
        // one pill per row. Rows are 50s apart: a 40s pill plus a 10s gap.
        if (!row_start && x + w > pen.x0 + pen.text_width) {
            x = pen.x0;
            y += 50 * s;
        }
        // Only Website is marked as primary; the icon and action are stored as their numeric
        // values.
        out.push_back({std::string(pill.label),
                       {x, y, w, 40 * s},
                       pill.action == AboutLink::Website,
                       static_cast<uint8_t>(pill.icon),
                       static_cast<uint8_t>(pill.action)});
        x += w + 10 * s;
        row_start = false;
    }
    return y;
}

// The feedback sentence from line y; returns its last line.
float walk_feedback(UiState& ui, Canvas* c, const Pen& pen, bool links_offered, std::vector<LabelButton>& out) {
    const float s = pen.s;
    const float size = 15 * s;
    Fonts& fonts = ui.caches.fonts;
    const float space = fonts.measure_text(kit::regular, " ", size);
    float x = pen.x0;
    float y = pen.y;
    bool line_start = true;
    // The spans come from about_feedback_spans, so the painted words and the returned link buttons
    // both follow links_offered.
    for (const FeedbackSpan& span : about_feedback_spans(links_offered)) {
        const float w = fonts.measure_text(kit::regular, span.text, size);
        // The first span and a glued span (the full stop) get no space and never wrap, so the full
        // stop cannot begin a line.
        const float gap = span.glued || line_start ? 0 : space;
        if (!span.glued && !line_start && x + gap + w > pen.x0 + pen.text_width) {
            x = pen.x0;
            y += 24 * s;
        } else {
            x += gap;
        }
        line_start = false;
        // A link word's hit rectangle is padded 4s on each side and reaches 12s above and below
        // the line's centre, 24s in all.
        if (span.link) {
            out.push_back({std::string(),
                           {x - 4 * s, y - 12 * s, w + 8 * s, 24 * s},
                           false,
                           static_cast<uint8_t>(Icon::ExternalLink),
                           span.code});
        }
        if (c) {
            const bool hovered = span.link && hovered_button(ui, span.code);
            // Plain words use the body colour; link words are cyan, or white while hovered.
            const ColorKey colour = !span.link ? ColorKey::text_body : hovered ? ColorKey::white : ColorKey::cyan_400;
            text_at(ui, *c, kit::regular, span.text, kit::at(colour), size, x, y);
            // The underline sits 9s below the centre line and thickens from s to 2s on hover.
            if (span.link) c->fill_rounded_rect({x, y + 9 * s, w, hovered ? 2 * s : s}, kit::solid(colour), 0, 1);
        }
        x += w;
    }
    return y;
}

}  // namespace

std::optional<std::string_view> about_link_address(uint8_t link) {
    // Website and FeedbackSite share one address; Licenses, Shortcuts and any unknown number have
    // none.
    switch (static_cast<AboutLink>(link)) {
        case AboutLink::Website:
        case AboutLink::FeedbackSite: return "https://solvane.org/";
        case AboutLink::Social: return "https://mastodon.social/@solvane";
        case AboutLink::Issues: return "https://github.com/solvane/solvane/issues";
        default: return std::nullopt;
    }
}

std::vector<FeedbackSpan> about_feedback_spans(bool links_offered) {
    std::vector<FeedbackSpan> spans;
    const auto add = [&](const Word& word) {
        // Only the full stop is glued to the previous word.
        const bool glued = word.text == ".";
        // A word with a link becomes a link span only when links are offered, but it keeps its
        // link number either way.
        spans.push_back({std::string(word.text), word.link && links_offered,
                         word.link ? static_cast<uint8_t>(*word.link) : uint8_t(0), glued});
        // Without links, the address follows its word as a separate, unglued plain span in
        // parentheses; both link words have an address, so the dereference holds.
        if (word.link && !links_offered)
            spans.push_back({"(" + std::string(*about_link_address(static_cast<uint8_t>(*word.link))) + ")"});
    };
    for (const Word& word : feedback_words) add(word);
    return spans;
}

std::vector<LabelButton> draw_about(UiState& ui, Canvas* c, const Rect& card, const NowPlaying& np) {
    const float s = ui.scale;
    const bool links = np.offer_state.links_offered != 0;
    const float x0 = card.x + 28 * s;
    // The wrap width is the card less a 28s margin on each side, kept between 200s and 680s. For a
    // card 120 wide at s = 1 it is 200, which is wider than the card itself.
    const float text_width = std::min(680 * s, std::max(200 * s, card.width - 56 * s));
    if (c) draw_header(ui, *c, card, np, s);
    // The sections start 132s below the card's top, under the header, whose logo ends at 100s.
    float y = walk_sections(ui, c, {x0, card.y + 132 * s, text_width, s});
    if (!links) {
        if (c) {
            for (const uint8_t link : {uint8_t(AboutLink::Website), uint8_t(AboutLink::Social)}) {
                text_at(ui, *c, kit::mono, *about_link_address(link), kit::at(ColorKey::cyan_400), 13 * s, x0,
                        link == uint8_t(AboutLink::Website) ? y : y + 22 * s);
            }
        }
        y += 22 * s + 22 * s + 8 * s;
    }
    std::vector<LabelButton> buttons;
    const float last_row = place_buttons(ui, {x0, y, text_width, s}, links, buttons);
    // This count is taken before the link words are appended, so only the pills are painted as
    // pills below; walk_feedback paints the link words.
    const size_t pills = buttons.size();
    // The feedback sentence starts 102s below the top of the last row of pills.
    const float last_line = walk_feedback(ui, c, {x0, last_row + 102 * s, text_width, s}, links, buttons);
    // Without a canvas the list is already complete here, because nothing below adds buttons.
    if (!c) return buttons;
    text_at(ui, *c, kit::regular, licence_line, kit::at(ColorKey::text_dim), 12 * s, x0, last_line + 24 * s);
    for (size_t i = 0; i < pills; ++i) {
        const LabelButton& b = buttons[i];
        const bool on = hovered_button(ui, b.action);
        // A pill shows as pressed only while it is hovered and the press target matches the hover.
        draw_pill_button(ui, *c, b, on, on && same_target(ui.lib.press, ui.lib.hover));
    }
    return buttons;
}

}  // namespace slx::lib_ui
