/*
 * Tests the App's cover view and screen choice by running an AppHarness frame by frame over test
 * files. ViewWatch keeps each distinct (state, entry) pair the view passes through, so a test can
 * check the whole sequence of views rather than only the last one. The cases cover a view that
 * moves from NoItem to NotReady to Ready and back to NoItem, a cut-short tag cover, the screen
 * picked for audio, video and failed files, and a cover drop with no tag form open.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "testing/app_harness.hpp"

namespace slx {
namespace {

// Cover views made, counted by the change of the view's state or entry.
struct ViewWatch {
    // A pair is added only when it differs from the last one, so frames that leave the view alone
    // add nothing; for example, five frames at Ready for entry 3 leave a single {Ready, 3}.
    std::vector<std::pair<CoverView::State, uint32_t>> seen;
    void look(const CoverView& view) {
        const auto now = std::make_pair(view.state, view.entry_id);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    }
};

TEST(AppCover, TheViewFollowsTheEntryAndItsReadiness) {
    test::AppHarness h;
    EXPECT_EQ(h.app.cover_view.state, CoverView::State::NoItem);
    const uint32_t id = h.app.playback().queue.push(test::testdata("tags/tagged.m4a"), "tagged.m4a", std::nullopt);
    h.app.play_queue_item(h.host, id);
    ViewWatch watch;
    watch.look(h.app.cover_view);
    // Before the session has run, its media is not ready.
    h.app.refresh_cover();
    ASSERT_TRUE(h.frame_until([&] {
        watch.look(h.app.cover_view);
        return h.app.cover_view.state == CoverView::State::Ready;
    }));
    // The extra frames check that refresh_cover's unchanged test keeps the Ready view, so no
    // further pair is recorded.
    for (int i = 0; i < 5; ++i) {
        h.frame();
        watch.look(h.app.cover_view);
    }
    EXPECT_EQ(watch.seen,
              (std::vector<std::pair<CoverView::State, uint32_t>>{
                  {CoverView::State::NoItem, 0}, {CoverView::State::NotReady, id}, {CoverView::State::Ready, id}}));
    const CoverView& view = h.app.cover_view;
    EXPECT_FALSE(view.title.empty());
    ASSERT_TRUE(view.cover);
    // decode_picture gets cover_box as its bound, so the larger side must fit inside it.
    EXPECT_LE(std::max(view.cover->width, view.cover->height), CoverView::cover_box);
    EXPECT_GT(view.cover->width, 0u);

    // Another entry is made again.
    const uint32_t again = h.app.playback().queue.push(test::testdata("tags/tagged.m4a"), "again.m4a", std::nullopt);
    h.app.play_queue_item(h.host, again);
    ASSERT_TRUE(h.frame_until(
        [&] { return h.app.cover_view.entry_id == again && h.app.cover_view.state == CoverView::State::Ready; }));

    // With no session, refresh_cover puts back a default CoverView, which clears the title as
    // well.
    h.app.playback().session.reset();
    h.app.refresh_cover();
    EXPECT_EQ(h.app.cover_view.state, CoverView::State::NoItem);
    EXPECT_TRUE(h.app.cover_view.title.empty());
}

TEST(AppCover, ADamagedTagCoverLeavesNoPicture) {
    test::AppHarness h;
    h.app.play_queue_item(h.host, h.app.playback().queue.push(test::testdata("tags/tagged.m4a"), "t", std::nullopt));
    ASSERT_TRUE(h.frame_until([&] { return h.ready(); }));
    ASSERT_TRUE(h.app.playback().session->shared->tags.cover);
    h.app.playback().session->shared->tags.cover->data.resize(20);
    // Without this reset the view is already Ready for the same entry, so refresh_cover would
    // return early and never decode the shortened bytes.
    h.app.cover_view = CoverView{};
    h.app.refresh_cover();
    EXPECT_EQ(h.app.cover_view.state, CoverView::State::Ready);
    // A failed decode leaves the cover empty, but the tags still make the view Ready.
    EXPECT_FALSE(h.app.cover_view.cover);
}

TEST(AppCover, TheScreenIsPickedOnceTheItemSettles) {
    // An audio item shows the library's Now playing, a video the player, and
    // a failed item leaves the screen as it was.
    const struct {
        const char* file;
        LibFace face;
        LibSection section;
    } rows[] = {{"wav/sine-s16.wav", LibFace::Library, LibSection::NowPlaying},
                {"av1/yuv420p8.webm", LibFace::Player, LibSection::Albums},
                {"app/not-media.bin", LibFace::Library, LibSection::Albums}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        test::AppHarness h;
        h.app.ui.lib.set_mode(h.app.ui, LibFace::Library);
        h.app.play_queue_item(h.host, h.app.playback().queue.push(test::testdata(row.file), "x", std::nullopt));
        // The flag is set after play_queue_item, so pick_screen_for_media can only act once it is
        // set.
        h.app.pick_screen = true;
        // Nothing is known before the first step.
        h.app.pick_screen_for_media();
        EXPECT_TRUE(h.app.pick_screen);
        ASSERT_TRUE(h.frame_until([&] { return !h.app.pick_screen; }, 500));
        EXPECT_EQ(h.app.ui.lib.face, row.face);
        EXPECT_EQ(h.app.ui.lib.section, row.section);
        if (row.face == LibFace::Library && row.section == LibSection::Albums) {
            EXPECT_EQ(h.app.now_playing.state, PlaybackState::Failed);
            EXPECT_TRUE(h.app.now_playing.error_text);
        }
    }
}

TEST(AppCover, CoversWithoutATagFormAreLetGo) {
    test::AppHarness h;
    // Redraw is cleared first, so it staying false shows the drop returned before any message or
    // tag-form change.
    h.app.ui.redraw = false;
    h.app.accept_cover_drop("cover.jpg", {0xFF, 0xD8, 0xFF, 0xE0}, 5);
    EXPECT_FALSE(h.app.pending_cover);
    EXPECT_FALSE(h.app.ui.toast);
    EXPECT_FALSE(h.app.ui.redraw);
}

}  // namespace
}  // namespace slx
