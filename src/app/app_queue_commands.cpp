// The queue's commands: moving through it, its modes and its entries. Every
// change of the entries, their order or the modes drops the item the session
// prepared as the next one.

#include <type_traits>

#include "app/app.hpp"

namespace slx {

namespace {

// Previous restarts the current item when more than this much has played.
constexpr int64_t previous_restarts_after_us = 3'000'000;

// Off, and any value not matched above, read as "Repeat off".
const char* repeat_text(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::All: return "Repeat all";
        case RepeatMode::One: return "Repeat one";
        case RepeatMode::Off: break;
    }
    return "Repeat off";
}

}  // namespace

// Command types not listed here do nothing.
void App::queue_command(HostState& host, const Command& command, int64_t now_us) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cmd::Next>) {
                // next() gives no id at the end of the queue.
                if (const auto id = queue.next()) {
                    play_queue_item(host, *id);
                } else {
                    show_message("That's the end of the playlist.", now_us);
                }
            } else if constexpr (std::is_same_v<C, cmd::Previous>) {
                previous(host, now_us);
            } else if constexpr (std::is_same_v<C, cmd::CycleRepeat>) {
                queue.set_repeat(next_repeat_mode(queue.repeat()));
                // The shuffle order is rebuilt after the repeat mode changes.
                queue.reshuffle();
                queue_changed();
                show_message(repeat_text(queue.repeat()), now_us);
            } else if constexpr (std::is_same_v<C, cmd::ToggleShuffle>) {
                queue.set_shuffle(!queue.shuffle(), static_cast<uint64_t>(now_us));
                queue_changed();
                show_message(queue.shuffle() ? "Shuffle on" : "Shuffle off", now_us);
            } else if constexpr (std::is_same_v<C, cmd::PlayQueueEntry>) {
                play_queue_item(host, c.entry_id);
            } else if constexpr (std::is_same_v<C, cmd::RemoveQueueEntry>) {
                remove_queue_entry(host, c.entry_id);
            } else if constexpr (std::is_same_v<C, cmd::MoveQueueEntry>) {
                queue.move_by(c.entry_id, c.places);
                queue_changed();
            } else if constexpr (std::is_same_v<C, cmd::ClearQueue>) {
                queue.clear();
                queue_changed();
                show_message("Playlist cleared", now_us);
            }
        },
        command);
}

void App::previous(HostState& host, int64_t now_us) {
    const bool several = queue.entries().size() >= 2;
    // With several entries, Previous goes back only within the first 3 s. At 5 s it restarts the
    // item instead. A single entry always restarts.
    if (session && (position(now_us) > previous_restarts_after_us || !several)) {
        session->seek(0);
        return;
    }
    // With no session and a single entry, there is nothing to do.
    if (!several) return;
    if (const auto id = queue.previous()) play_queue_item(host, *id);
}

void App::remove_queue_entry(HostState& host, uint32_t entry_id) {
    // remove() reports whether the removed entry was the current one; removing any other entry
    // only changes the queue.
    const bool was_current = queue.remove(entry_id);
    queue_changed();
    if (!was_current) return;
    // Plays whichever entry the queue made current after the removal.
    if (const QueueEntry* next = queue.current()) {
        play_queue_item(host, next->id);
        return;
    }
    session.reset();
    host.picture.rgba.clear();
    host.picture.width = 0;
    host.picture.height = 0;
    // With nothing left to play, the picture is emptied, and the serial is raised so the emptied
    // picture counts as a new one.
    ++host.picture.serial;
    layer_redraw = true;
    media_name.clear();
}

}  // namespace slx
