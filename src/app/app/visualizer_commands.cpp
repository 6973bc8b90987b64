// The visualizer's switches sent from the library screen: its names over
// the picture, running or resting, and changing scenes by itself.

#include "app/app.hpp"
#include "app/messages.hpp"

namespace slx {

void App::visualizer_command(HostState& host, const LibraryCommand& c, int64_t now_us) {
    switch (c.tag) {
        case LibraryCommandTag::ToggleVisualizerNames:
            ui.lib.title_overlay = !ui.lib.title_overlay;
            ui.redraw = true;
            break;
        case LibraryCommandTag::SwitchVisualizer:
            ui.lib.viz_running = !ui.lib.viz_running;
            ui.redraw = true;
            composer_.redraw_layer();
            break;
        case LibraryCommandTag::ToggleSceneCycling:
            app_settings.viz_cycle = !app_settings.viz_cycle;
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
