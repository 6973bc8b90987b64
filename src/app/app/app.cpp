// The App's making, the queue-changed step and the on-screen message.

#include "app/app.hpp"

#include <cstdlib>
#include <utility>

namespace slx {

App::App(std::shared_ptr<DecoderFactory> factory, bool reduce_motion) : ui(reduce_motion) {
    ui.redraw = true;
    library_work.decoders = factory;
    playback_.factory = std::move(factory);
    // Read once: the run's environment does not change under it.
    dialogs_.updates.offers_allowed = offers::allowed(std::getenv("SLX_NO_OFFERS"));
}

void App::set_font_fallback(std::unique_ptr<FontLoader> loader) { ui.reset_caches(std::move(loader)); }

void App::queue_changed() {
    if (playback_.session && !playback_.session->handover_started) playback_.session->next.reset();
    playback_.next_entry.reset();
}

void App::show_message(std::string text, int64_t now_us) {
    ui.toast = std::move(text);
    ui.toast_expiry = now_us + ui_timing::message_lifetime_us;
    ui.redraw = true;
}

void App::show_setting_message(std::string text, int64_t now_us) {
    if (ui.panel_mode != PanelMode::Closed) return;
    show_message(std::move(text), now_us);
}

}  // namespace slx
