// The visualizer driven once a frame while it shows: the session's analysis
// and samples handed to the renderer, scenes changed by themselves when the
// user asked for it, and pictures paced so that large windows draw less often.

#include "app/app.hpp"
#include "viz/hash.hpp"

namespace slx {

namespace {

// Render pacing: 30 ms normally, 45 ms above 2.2 million pixels. For example, 1920×1080 =
// 2,073,600 pixels gets 30 ms, while 2560×1440 = 3,686,400 pixels gets 45 ms.
constexpr int64_t render_interval_us = 30'000;
constexpr int64_t large_render_interval_us = 45'000;
constexpr uint64_t large_window_above_pixels = 2'200'000;
constexpr int64_t us_per_second = 1'000'000;

}  // namespace

// True only when the library is shown, the visualizer is running, the section is Now playing or
// Visualizer, and no item is open over it.
bool App::visualizer_visible() const {
    const LibSection section = ui.lib.section;
    return library_shown() && ui.lib.viz_running &&
           (section == LibSection::NowPlaying || section == LibSection::Visualizer) &&
           ui.lib.open.kind == OpenItemKind::None;
}

void App::feed_visualizer(const HostState& host, int64_t now_us) {
    Visualizer& v = visualizer_;
    const bool visible = visualizer_visible();
    const bool calm = ui.reduce_motion;
    const bool playing = now_playing.state == PlaybackState::Buffering || now_playing.state == PlaybackState::Playing;

    if (playback_.session) {
        Session& session = *playback_.session;
        // Tells the session whether to gather analysis at all. While hidden, whatever it already
        // queued is dropped, so old blocks are never fed in later.
        session.viz_wanted = visible;
        if (!visible) {
            session.viz_blocks.clear();
            session.viz_samples.clear();
            return;
        }
        // Every queued analysis frame is fed in order before the queue is cleared; only the latest
        // samples are kept.
        for (const AnalysisFrame& frame : session.viz_blocks) v.viz.update(frame, calm);
        session.viz_blocks.clear();
        v.viz_samples = session.viz_samples;
    } else if (!visible) {
        return;
    }

    // When calm or with cycling off, the timer is pinned to now, so turning cycling on waits a
    // full interval.
    if (calm || !app_settings.viz_cycle) {
        v.viz_last_cycle = now_us;
    } else {
        // Zero means the timer was never set, so the first cycling frame only starts it.
        if (v.viz_last_cycle == 0) v.viz_last_cycle = now_us;
        // viz_secs is widened to 64 bits before the multiplication by one million.
        if (now_us - v.viz_last_cycle >= int64_t{app_settings.viz_secs} * us_per_second) {
            v.viz_last_cycle = now_us;
            // A random step falls between 1 and 9 scenes; in turn, the step is always 1.
            const int step = app_settings.viz_random ? 1 + static_cast<int>(viz::xorshift32(v.viz_rng) % 9) : 1;
            v.viz.set_scene(stepped_scene(v.viz.scene(), step));
            composer_.redraw_layer();
            v.viz_last_render = 0;
        }
    }

    const uint64_t window_pixels = uint64_t{host.width} * host.height;
    const int64_t interval = window_pixels > large_window_above_pixels ? large_render_interval_us : render_interval_us;
    // A zero width means nothing has been rendered yet, so the first picture never waits for the
    // interval.
    if (v.viz.width() != 0 && now_us - v.viz_last_render < interval) return;

    v.viz_last_render = now_us;
    // The canvas is counted as replaced if its buffer, size, width or built scene changed across
    // render. A replacement bumps the generation and redraws everything, while pixels changed in
    // place do not.
    const std::span<const uint8_t> before = v.viz.canvas();
    const uint64_t width_before = v.viz.width();
    const uint8_t built_before = v.viz.state().built_scene;
    v.viz.render(host.width, host.height, {v.viz_samples, now_us, playing, calm});
    const std::span<const uint8_t> after = v.viz.canvas();
    const bool replaced = after.data() != before.data() || after.size() != before.size() ||
                          v.viz.width() != width_before || v.viz.state().built_scene != built_before;
    if (replaced) {
        ++v.viz_canvas_generation;
        composer_.redraw_all();
    }
}

}  // namespace slx
