// Review pictures of the player screen in its sample states.

#include "player.hpp"

#include "host/png_write.hpp"
#include "testing/player_screens.hpp"
#include "ui/player/draw_player.hpp"

namespace slx::draw {

// Each screen starts from a fresh UiState and NowPlaying, with volume and speed 1 and the clock
// fixed at 10,000,000 before its set_up, so no picture depends on the one before it. Screens with
// video get a fake picture underneath first.
std::optional<std::string> write_player_screens(const std::string& dir, uint32_t width, uint32_t height, float scale) {
    for (const test::PlayerScreen& screen : test::player_screens()) {
        UiState ui(false);
        ui.set_viewport(width, height, scale);
        ui.now = 10'000'000;
        NowPlaying np;
        np.volume = 1;
        np.speed = 1;
        screen.set_up(ui, np);
        Canvas canvas;
        canvas.resize(width, height);
        if (np.has_video) test::fake_picture(canvas);
        ui::draw_player(ui, canvas, np);
        const std::string path = dir + "/" + screen.name + ".png";
        if (auto error = png::write_rgba(path, width, height, canvas.pixels())) return path + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace slx::draw
