// Hostile snapshots, tiny windows and extreme scales: every menu opens, is
// drawn and takes keys and pointer moves without leaving the window's rules.

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "ui/actions/player_menus.hpp"
#include "ui/menus/draw.hpp"
#include "ui/player/input_test_impl.hpp"

namespace slx {
namespace {

// A snapshot at the limits: 100,000 queue rows with the current one last and given a
// 4096-character title, and 10,000 chapters whose first and last starts are the int64 minimum and
// maximum. It also has a position at the int64 maximum, 300 audio tracks with every seventh label
// 4096 characters long, and a NaN speed.
NowPlaying hostile_snapshot() {
    NowPlaying np = test::snapshot(PlaybackState::Playing);
    auto queue = std::make_shared<std::vector<QueueRow>>(100'000);
    for (size_t i = 0; i < queue->size(); ++i) (*queue)[i].entry_id = uint32_t(i);
    (*queue)[99'999].current = true;
    (*queue)[99'999].title = std::string(4096, 'Q');
    np.queue_rows = SharedQueueRows(queue);
    for (int64_t i = 0; i < 10'000; ++i) np.chapters.push_back({"", i * 1000});
    np.chapters[0] = {std::string(4096, 'c'), std::numeric_limits<int64_t>::min()};
    np.chapters[9'999].start = std::numeric_limits<int64_t>::max();
    np.position = std::numeric_limits<int64_t>::max();
    for (uint32_t i = 0; i < 300; ++i) np.audio_tracks.push_back({std::string(i % 7 == 0 ? 4096 : 3, 'a'), i});
    np.speed = std::numeric_limits<float>::quiet_NaN();
    return np;
}

TEST(MenuFuzz, HostileSnapshotsTinyWindowsAndScales) {
    const NowPlaying np = hostile_snapshot();
    EXPECT_EQ(actions::queue_menu(np).size(), 12u + 1 + 7);  // the window, one heading, the fixed rows
    EXPECT_EQ(actions::chapters_menu(np).size(), 2u + 12);

    // A fixed seed gives the same key and pointer sequence on every run.
    std::mt19937 rng(7);
    const Key::Kind keys[] = {Key::Kind::ArrowDown,  Key::Kind::ArrowUp,   Key::Kind::Home, Key::Kind::End,
                              Key::Kind::ArrowRight, Key::Kind::ArrowLeft, Key::Kind::Enter};
    // Each case pairs a window size with a scale, from a 1 by 1 window at 0.5 and 4 up to 1920 by
    // 1080 at 4.
    for (const auto& [w, h, s] : {std::tuple{1u, 1u, 0.5f}, {1u, 1u, 4.0f}, {640u, 360u, 0.5f}, {1920u, 1080u, 4.0f}}) {
        UiState ui(false);
        ui.set_viewport(w, h, s);
        Canvas canvas;
        // The canvas is capped at 400 by 400, so menus are also drawn where they reach past it.
        canvas.resize(std::min(w, 400u), std::min(h, 400u));
        for (int round = 0; round < 40; ++round) {
            std::vector<Command> out;
            // Each round reopens the player menu if a key closed it, sends one random key, then
            // moves the pointer to a random point at or right of and below the top menu's corner.
            if (ui.menus.empty()) ui.open_player_menu(np);
            ui.menu_key(Key(keys[rng() % std::size(keys)]), out);
            if (!ui.menus.empty()) {
                const Menu& top = ui.menus.back();
                const float x = top.position.x + float(rng() % 400);
                const float y = top.position.y + float(rng() % 2000);
                ui.handle_event(test::move(x, y), round, np);
            }
            for (const Menu& m : ui.menus) {
                EXPECT_EQ(m.rows.size(), m.row_rects.size());
                EXPECT_LE(m.rows.size(), 301u);  // 300 audio tracks and "Next track"; queue and chapters stay windowed
                if (m.selected) {
                    EXPECT_LT(*m.selected, m.rows.size());
                }
                // No menu starts left of the 8s margin; the small tolerance absorbs float
                // rounding.
                EXPECT_GE(m.position.x, 8 * s - 0.001f);
                draw::menu(ui, canvas, m, s);
            }
        }
    }
}

}  // namespace
}  // namespace slx
