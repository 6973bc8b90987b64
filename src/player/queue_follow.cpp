/*
 * Drains the session's queued events on each call, removing entries whose prepared next item
 * failed and moving the queue to an entry the session reports it started. It then decides whether
 * to open the following entry and hand it to `Session::prepare_next`. The entry is recorded in
 * `next_entry` so it is opened only once per item, and an entry that fails to open leaves the
 * queue. When the item has ended with nothing prepared, the queue advances and the outcome names
 * the entry to start.
 */
#include "player/queue_follow.hpp"

#include <algorithm>

#include "core/arith.hpp"

namespace slx {

namespace {

// An entry that is no longer in the queue yields an empty title.
std::string title_of(const PlayQueue& queue, uint32_t id) {
    const QueueEntry* entry = queue.entry(id);
    return entry ? entry->title : std::string();
}

// Whether the current item is close enough to its end to open its successor.
bool time_to_prepare(const Session& session, int64_t now) {
    const SessionShared& s = *session.shared;
    // A fully read file is prepared at once, whatever the clock says; otherwise an unknown
    // duration never prepares.
    if (s.demux_done) return true;
    if (!s.duration) return false;
    int64_t lead = QueueFollower::prepare_lead_us;
    // With a 5 s crossfade the lead is 17,000,000 µs, so a 60,000,000 µs item prepares once the
    // clock passes 43,000,000.
    if (session.audio_settings.crossfade) lead += int64_t{session.audio_settings.crossfade_secs} * 1'000'000;
    // A negative clock counts as 0; the comparison is strict, so exactly 12 s left does not yet
    // prepare.
    return sat_sub(*s.duration, std::max<int64_t>(0, session.clock_position(now))) < lead;
}

}  // namespace

FollowOutcome QueueFollower::follow(PlayQueue& queue, Session& session, int64_t now, const MediaOpener& open,
                                    const EntryLoudness& loudness) {
    FollowOutcome out;
    std::optional<uint32_t> started;
    // Every event is taken; subtitle-text events match neither branch and are dropped here.
    while (!session.events.empty()) {
        SessionEvent event = std::move(session.events.front());
        session.events.pop_front();
        if (const auto* s = std::get_if<SessionEvent::NextItemStarted>(&event.kind)) {
            started = s->entry_id;
        } else if (const auto* f = std::get_if<SessionEvent::NextItemFailed>(&event.kind)) {
            out.skipped.push_back({f->entry_id, title_of(queue, f->entry_id), f->error});
            queue.remove(f->entry_id);
            // Clearing the record lets the entry after the failed one be prepared in this same
            // call.
            next_entry.reset();
        }
    }
    // Only the last started entry counts; if the queue cannot follow to it, nothing is reported
    // and `next_entry` stays.
    if (started && queue.follow_to(*started)) {
        out.item_changed = started;
        next_entry.reset();
    }
    // A seek that called a hand-over off dropped the prepared item: it is
    // prepared again, or the item would end with nothing to follow it.
    if (next_entry && !session.next) next_entry.reset();

    const SessionShared& s = *session.shared;
    if (!session.next && !session.ended && s.ready && !next_entry && time_to_prepare(session, now)) {
        const std::optional<uint32_t> id = queue.peek_next();
        const QueueEntry* entry = id ? queue.entry(*id) : nullptr;
        // Under repeat-one the peeked entry can be the current one; an entry with an empty path is
        // never opened.
        if (queue.current() && entry && !entry->path.empty()) {
            auto source = open(entry->path);
            if (!source) {
                out.skipped.push_back({entry->id, entry->title, source.error()});
                // The next call peeks the entry after it; nothing is prepared in this call.
                queue.remove(entry->id);
            } else {
                session.prepare_next(std::move(*source), entry->id, loudness ? loudness(*entry) : std::nullopt);
                next_entry = entry->id;
            }
        }
    }

    // `advance` answers no entry at the end of the queue, so nothing is started then.
    if (s.ready && session.ended && !next_entry) out.start_entry = queue.advance();
    return out;
}

}  // namespace slx
