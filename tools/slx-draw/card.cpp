// The review test card: the night backdrop, cards with shadows, gradients
// and outlines, every icon, the five faces with a line of other scripts,
// and a cover drawn square and rounded.

#include "card.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "library/art/art.hpp"
#include "ui/font/fonts.hpp"
#include "ui/gfx/background.hpp"
#include "ui/icon/icon.hpp"
#include "ui/theming/palette.hpp"

namespace slx::draw {
namespace {

// The label drawn in each face, indexed by face number.
constexpr const char* face_names[Fonts::face_count] = {"Space Grotesk Regular", "Space Grotesk Medium",
                                                       "Space Grotesk Bold", "JetBrains Mono Regular",
                                                       "JetBrains Mono Bold"};

// The live theme's packed colour for a key, as the canvas and font calls take it.
uint32_t live(ColorKey key) { return theme::draw_word(key); }

// The same key as an Rgba, as the Paint builders take it.
Rgba rgba(ColorKey key) { return Rgba::from_palette_word(theme::palette_word(key)); }

// cards, paints and labels pair up by index; the loop runs over cards, so the other two need at
// least as many entries.
void draw_cards(Canvas& c, Fonts& fonts) {
    const Rect cards[] = {{40, 40, 360, 200}, {440, 40, 360, 200}, {840, 40, 400, 200}};
    const Paint paints[] = {
        Paint::solid(rgba(ColorKey::ink_700)),
        Paint::vertical(rgba(ColorKey::magenta_500), rgba(ColorKey::violet_600)),
        Paint::angled({{{{0.0f, rgba(ColorKey::cyan_500)},
                         {0.5f, rgba(ColorKey::violet_500)},
                         {1.0f, rgba(ColorKey::magenta_400)}}}},
                      135.0f),
    };
    const char* labels[] = {"Solid card", "Vertical gradient", "Angled gradient"};
    for (size_t i = 0; i < std::size(cards); ++i) {
        const Rect& r = cards[i];
        // The shadow is drawn first so the fill covers it, and the outline last so it stays on
        // top.
        c.drop_shadow(r, 0x80000000u, 16.0f, 8.0f, 24.0f, 1.0f);
        c.fill_rounded_rect(r, paints[i], 16.0f, 1.0f);
        c.stroke_rounded_rect(r, live(ColorKey::border_subtle), 16.0f, 1.5f, 1.0f);
        fonts.draw_text(c, 2, labels[i], live(ColorKey::text_strong), 22.0f, r.x + 24, r.y + 44, 1.0f, 0.0f);
        fonts.draw_text(c, 1, "SMALL CAPS LABEL", live(ColorKey::text_body), 11.0f, r.x + 24, r.y + 70, 1.0f, 1.6f);
    }
}

// Twenty icons per row, 40 apart from (60, 290): icon 23 lands at x = 60 + 3 x 40 = 180, y = 290 +
// 1 x 40 = 330.
void draw_icons(Canvas& c) {
    icon::MaskCache masks;
    for (size_t i = 0; i < icon::icon_count; ++i) {
        const float x = 60.0f + float(i % 20) * 40.0f, y = 290.0f + float(i / 20) * 40.0f;
        icon::render(masks, c, Icon(i), x, y, 24.0f, live(ColorKey::text_strong), i == 0, 1.0f);
    }
}

void draw_faces(Canvas& c, Fonts& fonts) {
    float y = 440.0f;
    // Each face gets its own line, 34 below the last; the sample text starts where the name's
    // draw_text said it ended.
    for (uint8_t face = 0; face < Fonts::face_count; ++face, y += 34.0f) {
        const float end =
            fonts.draw_text(c, face, face_names[face], live(ColorKey::text_strong), 22.0f, 40, y, 1.0f, 0.0f);
        fonts.draw_text(c, face, " \u2014 The quick brown fox 0123456789 \u2026", live(ColorKey::text_muted), 18.0f,
                        end, y, 1.0f, 0.0f);
    }
    // The other scripts follow the faces, 10 below where the next face line would start.
    fonts.draw_text(c, 0, "\u0416 \u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u6f22\u5b57 \ud55c\uad6d\uc5b4",
                    live(ColorKey::cyan_400), 28.0f, 40, y + 10.0f, 1.0f, 0.0f);
    fonts.draw_text_slanted(c, 0, "Slanted subtitle text", live(ColorKey::text_body), 22.0f, 440, y + 10.0f, 1.0f,
                            0.2f);
    // The long title is handed to fit_text with a width of 260 at size 18 in face 1 and drawn as
    // it comes back.
    const std::string fitted = fonts.fit_text(1, "A title far too long for the space it is given", 18.0f, 260.0f);
    fonts.draw_text(c, 1, fitted, live(ColorKey::lime_500), 18.0f, 40, y + 52.0f, 1.0f, 0.0f);
}

void draw_cover(Canvas& c, const std::string& cover_path) {
    std::ifstream in(cover_path, std::ios::binary);
    // An unreadable file gives no bytes, the decode fails, and the cover is simply left out.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto picture = art::decode_picture(bytes, 640);
    if (!picture) return;
    c.draw_image_rounded({900, 300, 320, 240}, picture->rgba, picture->width, picture->height, 24.0f);
    // The centre square of the picture for the square draw.
    const uint32_t side = std::min(picture->width, picture->height);
    const uint32_t x0 = (picture->width - side) / 2, y0 = (picture->height - side) / 2;
    std::vector<uint8_t> square;
    for (uint32_t y = 0; y < side; ++y) {
        const auto row = picture->rgba.begin() + ((size_t(y0) + y) * picture->width + x0) * 4;
        square.insert(square.end(), row, row + size_t(side) * 4);
    }
    // The same square is drawn twice side by side, differing only in the last argument.
    c.draw_square_image({900, 560, 120, 120}, square, side, 1.0f);
    c.draw_square_image({1040, 560, 120, 120}, square, side, 0.5f);
}

}  // namespace

// Order matters: the backdrop goes first and each later layer paints over what is already there.
Canvas test_card(Fonts& fonts, const std::string& cover_path) {
    Canvas c;
    c.resize(card_width, card_height);
    gfx::draw_night_backdrop(c);
    draw_cards(c, fonts);
    draw_icons(c);
    draw_faces(c, fonts);
    draw_cover(c, cover_path);
    return c;
}

}  // namespace slx::draw
