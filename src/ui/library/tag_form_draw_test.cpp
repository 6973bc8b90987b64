// The tag form painted by the library frame at 1920 × 1080, probed at the
// pixels that tell its parts apart.

#include <gtest/gtest.h>

#include "testing/library_tracks.hpp"
#include "ui/library/draw.hpp"
#include "ui/library/paint_test_impl.hpp"
#include "ui/library/tag_form.hpp"
#include "ui/library/tag_form_draw.hpp"
#include "ui/now_playing.hpp"

namespace slx {
namespace {

using test::near;
using ui::kit::rgba_at;

// Ten fields, one per kind from 0 to 9: title and artist with text, the album mixed and empty,
// then the five number kinds after Genre.
TagFormSpec form_spec(std::string title, std::optional<std::string> save_block = std::nullopt) {
    TagFormSpec spec{"Edit tags", "a.mp3", {}, std::move(save_block), TagFormKind::Track, 1, 0};
    spec.fields.push_back({std::move(title), TagFieldKind::Title, false});
    spec.fields.push_back({"Artist", TagFieldKind::Artist, false});
    spec.fields.push_back({"", TagFieldKind::Album, true});
    spec.fields.push_back({"", TagFieldKind::AlbumArtist, false});
    spec.fields.push_back({"", TagFieldKind::Genre, false});
    for (uint8_t key = 5; key < 10; ++key) spec.fields.push_back({"", static_cast<TagFieldKind>(key), false});
    return spec;
}

struct FormFrame : test::PaintFixture {
    Library lib = test::library_with({{.id = 1, .path = "a/1.flac", .title = "One", .duration = 3'000'000}});
    NowPlaying np;
    std::map<uint32_t, float> progress;

    // Sets the library face and section before each frame so the form is drawn over the same view
    // every time.
    void draw() {
        clear(1920, 1080);
        ui.lib.face = LibFace::Library;
        ui.lib.section = LibSection::Tracks;
        lib_ui::draw(ui, canvas, np, LibDrawContext(lib, progress));
    }
    // Reads the field box from the same layout the painter uses, for the test's 1920 × 1080
    // window.
    Rect box(size_t field) { return lib_ui::tag_form_layout(ui, 1920, 1080)->boxes[field]; }
    std::vector<Rgba> pixels_in(const Rect& r) const {
        std::vector<Rgba> out;
        for (float y = r.y; y < r.y + r.height; ++y)
            for (float x = r.x; x < r.x + r.width; ++x) out.push_back(at(x, y));
        return out;
    }
    // Pixels of a box's text area that stand out from its fill.
    int ink_in(const Rect& b) const {
        int n = 0;
        for (float x = b.x + 12; x < b.x + 120; ++x)
            for (float y = b.y + 12; y < b.y + 26; ++y) n += !near(at(x, y), rgba_at(ColorKey::ink_900), 12);
        return n;
    }
};

TEST_F(FormFrame, TheFocusedFieldHasItsRingAndCaretTheSavePillIsPrimary) {
    lib_ui::open_tag_form(ui, form_spec("Song"));
    ui.now = 0;  // the caret's visible half
    draw();
    // At scale 1 the card starts at x = 610 and the title box at 638, 328.8 to 366.8 high, so x
    // 620 is card, 639 is the ring, and the Save pill reaches past x 1272 near y 704.
    EXPECT_TRUE(near(at(620, 525), rgba_at(ColorKey::ink_800), 1)) << "the card left of the fields";
    EXPECT_TRUE(near(at(1270, 347), rgba_at(ColorKey::ink_900), 1)) << "the title box right of its text";
    EXPECT_TRUE(near(at(639, 348), rgba_at(ColorKey::focus_ring), 4)) << "the title box's ring";
    EXPECT_GT(at(1272, 704).b, 200) << "the Save pill";
    // The frame stores the snapshot it drew, which must equal a fresh one for the same size.
    EXPECT_EQ(ui.lib.tag_form_snapshot, lib_ui::tag_form_snapshot(ui, 1920, 1080));
}

TEST_F(FormFrame, TheCaretFollowsTheBlinkAndStandsAtTheStartOfAnEmptyField) {
    lib_ui::open_tag_form(ui, form_spec(""));
    const Rect b = box(0);
    // The caret starts 1·s past the text start 12 inside the box; half a pixel further lands
    // inside its 1.5 width.
    const float caret_x = b.x + 12.5f;
    const float cy = b.y + b.height / 2;
    ui.now = 0;
    draw();
    EXPECT_TRUE(near(at(caret_x, cy), rgba_at(ColorKey::cyan_400), 40));
    ui.now = ui_timing::caret_half_period_us;
    draw();
    EXPECT_TRUE(near(at(caret_x, cy), rgba_at(ColorKey::ink_900), 1));
}

TEST_F(FormFrame, AReadOnlyFormShowsNoRingGlowOrCaret) {
    lib_ui::open_tag_form(ui, form_spec("", "This folder is read-only."));
    ui.now = 0;
    draw();
    // Read-only forms hide the ring, the caret and the glow, so the probes see the border, the
    // fill and the card.
    EXPECT_FALSE(near(at(639, 348), rgba_at(ColorKey::focus_ring), 40));
    const Rect b = box(0);
    EXPECT_TRUE(near(at(b.x + 12.5f, b.y + b.height / 2), rgba_at(ColorKey::ink_900), 1));
    // Just outside the box, where the glow would lie, the card shows.
    EXPECT_TRUE(near(at(b.x + b.width / 2, b.y - 2), rgba_at(ColorKey::ink_800), 1));
}

TEST_F(FormFrame, OnlyRealChangesMarkAFieldAndEmptyMixedFieldsSayDifferent) {
    const auto artist_edge = [&](std::string edit) {
        lib_ui::open_tag_form(ui, form_spec("Song"));
        ui.lib.tag_form->edits[1] = std::move(edit);
        draw();
        const Rect b = box(1);
        // Reads the left edge of the artist box, where the border colour shows whether the field
        // is marked changed.
        return at(b.x, b.y + b.height / 2);
    };
    const Rgba unchanged = artist_edge("Artist");
    // Surrounding spaces trim away and leave the border as it was; an added letter changes it.
    EXPECT_EQ(artist_edge("  Artist "), unchanged);
    EXPECT_NE(artist_edge("Artists"), unchanged);

    lib_ui::open_tag_form(ui, form_spec("Song"));
    draw();
    EXPECT_GT(ink_in(box(2)), 20) << "the empty mixed album says Different";
    EXPECT_EQ(ink_in(box(3)), 0) << "an empty field that is not mixed shows nothing";
}

TEST_F(FormFrame, TheSnapshotIsNullTheFrameAfterClosing) {
    lib_ui::open_tag_form(ui, form_spec("Line\nbreak"));
    draw();
    // The newline in the title comes out as a space in the snapshot's value.
    EXPECT_NE(ui.lib.tag_form_snapshot.find(R"("value":"Line break")"), std::string::npos);
    lib_ui::tag_form_key(ui, Key(Key::Kind::Escape), {});
    draw();
    EXPECT_EQ(ui.lib.tag_form_snapshot, "null");
}

TEST_F(FormFrame, RemovingTheCoverChangesItsCaptionAndItsButtonToKeep) {
    lib_ui::open_tag_form(ui, form_spec("Song"));
    draw();
    const auto layout = lib_ui::tag_form_layout(ui, 1920, 1080);
    const Rect caption{layout->caption_x, layout->caption_y - 8, layout->caption_width, 16};
    const Rect remove = layout->buttons.back().rect;
    const std::vector<Rgba> kept_caption = pixels_in(caption);
    const std::vector<Rgba> remove_button = pixels_in(remove);
    // Two clicks on Remove: the first switches to removal, the second takes it back and must
    // restore the same pixels.
    lib_ui::tag_form_button(ui, {HitKind::TagButton, static_cast<uint8_t>(TagButton::Remove)});
    draw();
    EXPECT_EQ(lib_ui::tag_form_layout(ui, 1920, 1080)->buttons.back().label, "Keep");
    EXPECT_FALSE(pixels_in(caption) == kept_caption);
    EXPECT_FALSE(pixels_in(remove) == remove_button);
    lib_ui::tag_form_button(ui, {HitKind::TagButton, static_cast<uint8_t>(TagButton::Remove)});
    draw();
    EXPECT_TRUE(pixels_in(caption) == kept_caption);
    EXPECT_TRUE(pixels_in(remove) == remove_button);
}

TEST_F(FormFrame, TotalsAreLabelledBesideTheirNumber) {
    lib_ui::open_tag_form(ui, form_spec("Song"));
    std::vector<std::string> labels;
    for (size_t i = 5; i < 10; ++i) labels.push_back(lib_ui::tag_field_label(*ui.lib.tag_form, i));
    EXPECT_EQ(labels, (std::vector<std::string>{"TRACK", "OF", "DISC", "OF", "YEAR"}));

    // An album's form has the year and the disc total, no disc number.
    TagFormSpec album{"Edit album tags", "2 songs · A", {}, std::nullopt, TagFormKind::Album, 1, 0};
    album.fields.push_back({"", TagFieldKind::Year, true});
    // DiscTotal follows Year here, whose key is not one below it, so the total names what it
    // counts.
    album.fields.push_back({"2", TagFieldKind::DiscTotal, false});
    lib_ui::open_tag_form(ui, album);
    EXPECT_EQ(lib_ui::tag_field_label(*ui.lib.tag_form, 0), "YEAR");
    EXPECT_EQ(lib_ui::tag_field_label(*ui.lib.tag_form, 1), "DISC OF");
}

TEST_F(FormFrame, HostileFormsAndWindowsDrawWithinTheCanvas) {
    // A huge title with an invalid byte, a newline and a NUL, a long notice, a cover key without a
    // thumbnail and twenty more fields.
    TagFormSpec spec = form_spec(std::string(100'000, 'x') + "\xff\n" + std::string(1, '\0'));
    spec.save_block = std::string(10'000, 'r');
    spec.cover_key = 123456;  // no such thumbnail
    for (int i = 0; i < 20; ++i) spec.fields.push_back({"t", TagFieldKind::Genre, i % 2 == 0});
    lib_ui::open_tag_form(ui, spec);
    // Windows of one pixel at scales 0.5 and 4, then one wide and low, where the card's 280·s
    // minimum is wider than the window.
    for (const auto& [w, h, s] : {std::tuple{1u, 1u, 0.5f}, std::tuple{1u, 1u, 4.0f}, std::tuple{3000u, 400u, 4.0f}}) {
        ui.set_viewport(w, h, s);
        canvas.resize(w, h);
        lib_ui::draw(ui, canvas, np, LibDrawContext(lib, progress));
        EXPECT_EQ(ui.lib.tag_form_snapshot.find('\n'), std::string::npos);
    }
    // A spec with nothing in it still opens, and its snapshot lists an empty field array.
    lib_ui::open_tag_form(ui, TagFormSpec{});
    draw();
    EXPECT_NE(ui.lib.tag_form_snapshot.find(R"("fields":[])"), std::string::npos);
}

}  // namespace
}  // namespace slx
