#include "ui/library/prompt_draw.hpp"

#include <string>

#include "ui/library/paint_test_impl.hpp"
#include "ui/library/prompt.hpp"

namespace slx {
namespace {

using test::near;
using ui::kit::rgba_at;

struct PromptCardPaint : test::PaintFixture {
    // The caret's column on the field's centre line, if one is drawn.
    std::optional<float> caret_x() {
        const lib_ui::PromptCard p = lib_ui::prompt_card(1280, 720, 1);
        const float cy = p.card.y + 92;
        // Inside the field, clear of its cyan outline.
        for (float x = p.card.x + 36; x < p.card.x + 424; ++x)
            if (near(at(x, cy), rgba_at(ColorKey::cyan_500), 8)) return x;
        return std::nullopt;
    }
    void draw(std::string text, int64_t now) {
        clear(1280, 720);
        ui.lib.prompt = Prompt{"Name your playlist", std::move(text), LibraryTarget{}};
        ui.now = now;
        lib_ui::draw_prompt(ui, canvas);
    }
};

TEST_F(PromptCardPaint, NothingWhileClosed) {
    lib_ui::draw_prompt(ui, canvas);
    EXPECT_TRUE(near(at(5, 5), test::backing, 0));
}

TEST_F(PromptCardPaint, ScrimCardAndCaret) {
    const lib_ui::PromptCard p = lib_ui::prompt_card(1280, 720, 1);
    draw("", 0);
    EXPECT_TRUE(near(at(5, 5), test::over_backing(rgba_at(ColorKey::ink_900, 0.6f)), 1)) << "the scrim";
    EXPECT_TRUE(near(at(p.card.x + 12, p.card.y + 60), rgba_at(ColorKey::ink_800), 1)) << "the card";
    // An empty name: the caret at the text's start.
    const auto empty = caret_x();
    ASSERT_TRUE(empty);
    EXPECT_NEAR(*empty, p.card.x + 44, 1);

    // A long name is cut; the caret follows what shows, inside the field.
    draw(std::string(80, 'W'), 0);
    const auto long_name = caret_x();
    ASSERT_TRUE(long_name);
    EXPECT_GT(*long_name, p.card.x + 300);
    EXPECT_LT(*long_name, p.card.x + 28 + 404 - 14);

    // The other half of the blink shows no caret.
    draw("Mix", 530'000);
    EXPECT_FALSE(caret_x());
}

}  // namespace
}  // namespace slx
