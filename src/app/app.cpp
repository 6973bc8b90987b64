/*
 * Builds the App and holds its small helpers for the queue and the on-screen message.
 */
#include "app/app.hpp"

#include <utility>

namespace slx {

App::App(std::shared_ptr<DecoderFactory> factory_, bool reduce_motion)
    : ui(reduce_motion), factory(std::move(factory_)) {
    // Set so that the first frame draws.
    ui.redraw = true;
}

void App::queue_changed() {
    // The prepared next item survives only once its hand-over has begun; next_entry is always
    // dropped.
    if (session && !session->handover_started) session->next.reset();
    next_entry.reset();
}

void App::show_message(std::string text, int64_t now_us) {
    ui.toast = std::move(text);
    ui.toast_expiry = now_us + ui_timing::message_lifetime_us;
    ui.redraw = true;
}

void App::show_setting_message(std::string text, int64_t now_us) {
    constexpr uint8_t panel_closed = 2;
    if (ui.panel_mode != panel_closed) return;
    show_message(std::move(text), now_us);
}

}  // namespace slx
