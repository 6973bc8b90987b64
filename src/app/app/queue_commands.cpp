// The queue's commands: moving through it, its modes and its entries. Every
// change of the entries, their order or the modes drops the item the session
// prepared as the next one.

#include <type_traits>

#include "app/app.hpp"

namespace slx {

namespace {

// Previous restarts the current item instead of going back once playback is more than 3 s in.
constexpr int64_t previous_restarts_after_us = 3'000'000;

// Toast text for a repeat mode. Off, and any value the switch does not name, give "Repeat off".
const char* repeat_text(RepeatMode mode) {
    switch (mode) {
        case RepeatMode::All: return "Repeat all";
        case RepeatMode::One: return "Repeat one";
        case RepeatMode::Off: break;
    }
    return "Repeat off";
}

}  // namespace

// Dispatches the queue's alternatives of the Command variant; other alternatives do nothing here.
// Each branch that changes the entries, their order or the modes calls queue_changed after the
// change.
void App::queue_command(HostState& host, const Command& command, int64_t now_us) {
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, cmd::Next>) {
                // When next() gives no id, nothing starts and the end-of-playlist message is
                // shown.
                if (const auto id = playback_.queue.next()) {
                    play_queue_item(host, *id);
                } else {
                    show_message("That's the end of the playlist.", now_us);
                }
            } else if constexpr (std::is_same_v<C, cmd::Previous>) {
                previous(host, now_us);
            } else if constexpr (std::is_same_v<C, cmd::CycleRepeat>) {
                playback_.queue.set_repeat(next_repeat_mode(playback_.queue.repeat()));
                playback_.queue.reshuffle();
                queue_changed();
                show_message(repeat_text(playback_.queue.repeat()), now_us);
            } else if constexpr (std::is_same_v<C, cmd::ToggleShuffle>) {
                // The current time seeds the shuffle.
                playback_.queue.set_shuffle(!playback_.queue.shuffle(), static_cast<uint64_t>(now_us));
                queue_changed();
                show_message(playback_.queue.shuffle() ? "Shuffle on" : "Shuffle off", now_us);
            } else if constexpr (std::is_same_v<C, cmd::PlayQueueEntry>) {
                play_queue_item(host, c.entry_id);
            } else if constexpr (std::is_same_v<C, cmd::RemoveQueueEntry>) {
                remove_queue_entry(host, c.entry_id);
            } else if constexpr (std::is_same_v<C, cmd::MoveQueueEntry>) {
                playback_.queue.move_by(c.entry_id, c.places);
                queue_changed();
            } else if constexpr (std::is_same_v<C, cmd::ClearQueue>) {
                playback_.queue.clear();
                queue_changed();
                show_message("Playlist cleared", now_us);
            }
        },
        command);
}

void App::previous(HostState& host, int64_t now_us) {
    const bool several = playback_.queue.entries().size() >= 2;
    // Past 3 s, or with a single entry, Previous seeks the session to 0 and keeps the entry. At 2
    // s into a two-entry queue it moves to the previous entry instead.
    if (playback_.session && (position(now_us) > previous_restarts_after_us || !several)) {
        playback_.session->seek(0);
        return;
    }
    // A single entry with no session: nothing to do.
    if (!several) return;
    if (const auto id = playback_.queue.previous()) play_queue_item(host, *id);
}

void App::remove_queue_entry(HostState& host, uint32_t entry_id) {
    // remove reports whether the removed entry was the current one; only then does playback
    // change.
    const bool was_current = playback_.queue.remove(entry_id);
    queue_changed();
    if (!was_current) return;
    // Plays whatever the queue now marks as current. If nothing is current, the session is dropped
    // and the picture is emptied.
    if (const QueueEntry* next = playback_.queue.current()) {
        play_queue_item(host, next->id);
        return;
    }
    playback_.session.reset();
    host.picture.rgba.clear();
    host.picture.width = 0;
    host.picture.height = 0;
    // The serial is bumped so the emptied picture counts as a new one.
    ++host.picture.serial;
    composer_.redraw_layer();
    media_name.clear();
}

}  // namespace slx
