// The frame's input step: every event the host queued, oldest first, is
// handled before the next, and the now-playing record is rebuilt after each
// so the next event meets the state the last one left. Whenever the library
// screen is drawn (its face, or nothing loaded) its router takes the events.
// The library screen's requests (tag edits, named playlists) are carried out
// after the frame's events.

#include "app/app.hpp"
#include "ui/library_input.hpp"

namespace slx {

void App::input_step(HostState& host) {
    frame_time_us = host.now_us();
    OfferRun& offers = dialogs_.offer_run;
    offers.pointer_this_frame = false;
    while (!host.events.empty()) {
        const UiEvent event = std::move(host.events.front());
        host.events.pop_front();
        if (std::holds_alternative<input::PointerPressed>(event)) offers.pointer_held = true;
        if (std::holds_alternative<input::PointerReleased>(event)) offers.pointer_held = false;
        offers.pointer_this_frame = offers.pointer_this_frame || std::holds_alternative<input::PointerPressed>(event) ||
                                    std::holds_alternative<input::PointerReleased>(event) ||
                                    std::holds_alternative<input::PointerMoved>(event);
        const auto* paste = std::get_if<input::Paste>(&event);
        if (paste && dialogs_.dialog.open == ServicesDialog::ThemeEntry) {
            text_entry_paste(paste->text);
        } else {
            const std::vector<Command> commands =
                library_shown() ? ui::route_library_input(ui, event, frame_time_us,
                                                          {now_playing, library, library_status.has_value()})
                                : ui.handle_event(event, frame_time_us, now_playing);
            for (const Command& command : commands) handle_command(host, command, frame_time_us);
        }
        refresh_now_playing(frame_time_us);
    }
    library_requests(host, frame_time_us);
}

}  // namespace slx
