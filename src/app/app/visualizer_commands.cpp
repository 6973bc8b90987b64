// The visualizer's commands sent from the library screen: its scene and
// colours, its names over the picture, running or resting, and changing
// scenes by itself.

#include "app/app.hpp"
#include "app/messages.hpp"
#include "viz/catalogue.hpp"

namespace slx {

// Handles only the visualizer tags of a library command; any other tag reaches `default` and
// changes nothing.
void App::visualizer_command(HostState& host, const LibraryCommand& c, int64_t now_us) {
    Visualizer& v = visualizer_;
    switch (c.tag) {
        case LibraryCommandTag::StepVisualizerScene: {
            // The command's argument is taken as a signed step, so a negative value moves
            // backwards through the scenes.
            const uint8_t scene = stepped_scene(v.viz.scene(), static_cast<int8_t>(c.a));
            v.viz.set_scene(scene);
            // Restarting the cycle timer stops an automatic change from following a manual one at
            // once. Setting the render time to zero makes the `now_us - viz_last_render <
            // interval` check in feed_visualizer fail, so the next frame renders.
            v.viz_last_cycle = now_us;
            v.viz_last_render = 0;
            composer_.redraw_layer();
            show_message(std::string(viz::scene_name(scene)), now_us);
            break;
        }
        case LibraryCommandTag::NextVisualizerPalette: {
            // Wraps around: the last palette is followed by palette 0.
            const uint8_t palette = static_cast<uint8_t>((v.viz.palette() + 1) % viz::palette_count);
            v.viz.set_palette(palette);
            v.viz_last_render = 0;
            show_message(std::string(viz::palette_name(palette)), now_us);
            break;
        }
        case LibraryCommandTag::ToggleVisualizerNames:
            ui.lib.title_overlay = !ui.lib.title_overlay;
            ui.redraw = true;
            break;
        case LibraryCommandTag::SwitchVisualizer:
            // Both the UI and the layer are redrawn because turning the visualizer on or off
            // changes what the layer holds.
            ui.lib.viz_running = !ui.lib.viz_running;
            ui.redraw = true;
            composer_.redraw_layer();
            v.viz_last_render = 0;
            break;
        case LibraryCommandTag::ToggleSceneCycling:
            // The new setting is stored at once, and the timer restarts so the first automatic
            // change comes a full viz_secs later.
            app_settings.viz_cycle = !app_settings.viz_cycle;
            v.viz_last_cycle = now_us;
            store_app_settings(host);
            if (!app_settings.viz_cycle) {
                show_message("Cycling off", now_us);
            } else if (ui.reduce_motion) {
                show_message("Cycling on, but motion is reduced: effects stay put", now_us);
            } else {
                show_message(std::string("Cycling effects: ") + (app_settings.viz_random ? "random" : "in turn") +
                                 ", every " + messages::duration_text(app_settings.viz_secs),
                             now_us);
            }
            break;
        default: break;
    }
}

}  // namespace slx
