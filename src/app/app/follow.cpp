// The App's follow-up of the session's frame step: the queue moves with the
// session, and the App words what happened and starts what comes next.

#include <utility>
#include <variant>

#include "app/app.hpp"
#include "app/messages.hpp"
#include "app/stored_position.hpp"
#include "player/queue_follow.hpp"

namespace slx {

namespace {

// Builds the toast for an entry the follower dropped. A problem that is not already a MediaError
// is wrapped by MediaError::host, so both kinds read through playback_problem_text; for example,
// "Skipped not-media.bin. " followed by that text.
std::string skipped_text(const SkippedEntry& skipped) {
    const MediaError error = std::visit(
        [](const auto& problem) {
            if constexpr (std::is_same_v<std::decay_t<decltype(problem)>, MediaError>) {
                return problem;
            } else {
                return MediaError::host(problem);
            }
        },
        skipped.problem);
    return "Skipped " + skipped.title + ". " + messages::playback_problem_text(error);
}

}  // namespace

// next_entry is copied into a QueueFollower and written back after follow, so an entry the
// follower has prepared carries over to later frames.
void App::follow_session(HostState& host, int64_t now) {
    if (!playback_.session) return;
    // Turns host::open_media's result into an owned MediaSource or the error text that the
    // follower expects.
    const MediaOpener open = [](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, std::string> {
        auto source = host::open_media(MediaPath{path});
        if (!source) return std::unexpected(source.error());
        return std::unique_ptr<MediaSource>(std::move(*source));
    };
    const EntryLoudness loudness = [this](const QueueEntry& entry) { return loudness_for_entry(entry.id); };

    QueueFollower follower{playback_.next_entry};
    const FollowOutcome outcome = follower.follow(playback_.queue, *playback_.session, now, open, loudness);
    playback_.next_entry = follower.next_entry;

    for (const SkippedEntry& skipped : outcome.skipped) show_message(skipped_text(skipped), now);
    // A new item drops both loop points, clears the warning count, keys the resume store on the
    // new entry's title and marks it checked as of now, then redraws and announces it.
    if (outcome.item_changed) {
        // The message names the entry as the queue shows it, not its file.
        if (const QueueEntry* entry = playback_.queue.entry(*outcome.item_changed)) media_name = entry->title;
        playback_.loop_a.reset();
        playback_.loop_b.reset();
        warnings_shown = 0;
        persistence_.resume_key = stored_position::resume_key(queue_entry_title(*outcome.item_changed));
        persistence_.resume_checked = true;
        persistence_.last_resume_store = now;
        composer_.redraw_layer();
        show_message("Now playing " + media_name, now);
    }
    // Starting the next entry comes last, after any changed item's state has been reset.
    if (outcome.start_entry) play_queue_item(host, *outcome.start_entry);
}

}  // namespace slx
