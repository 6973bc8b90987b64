// Moving through the item: play and pause, seeks, frame steps and chapters.
// Every seek target is held between 0 and one millisecond before a known end.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/app.hpp"
#include "core/arith.hpp"

namespace slx {

namespace {

// Seeks stop 1 ms before a known end.
constexpr int64_t seek_end_margin_us = 1'000;
// Jump-to-end lands 250 ms before the end.
constexpr int64_t jump_to_end_margin_us = 250'000;
// The next chapter must start more than 0.5 s after the position.
constexpr int64_t chapter_skip_us = 500'000;
// Within 3 s of a chapter's start, stepping back goes to the chapter before it.
constexpr int64_t chapter_restart_window_us = 3'000'000;

}  // namespace

// The session clock clamped at 0, or 0 with no session.
int64_t App::position(int64_t now_us) const {
    return playback_.session ? std::max<int64_t>(playback_.session->clock_position(now_us), 0) : 0;
}

// Needs a session. Clamps the target to between 0 and duration minus 1 ms: with a 30 s duration,
// 31 s seeks to 29.999 s. An unknown or zero duration clamps only below.
void App::seek_clamped(int64_t target) {
    int64_t t = std::max<int64_t>(target, 0);
    const std::optional<int64_t> duration = playback_.session->shared->duration;
    if (duration && *duration > 0) t = std::min(t, std::max<int64_t>(sat_sub(*duration, seek_end_margin_us), 0));
    playback_.session->seek(t);
}

void App::seek_by(int32_t ms, int64_t now_us) {
    if (!playback_.session) return;
    // sat_add keeps a large jump from overflowing.
    seek_clamped(sat_add(position(now_us), int64_t{ms} * 1000));
    const int64_t whole_seconds = std::abs(int64_t{ms}) / 1000;
    // The message shows whole seconds, truncated: -1500 ms shows a minus sign, then "1 s".
    show_message(std::string(ms >= 0 ? "+" : "\u2212") + " " + std::to_string(whole_seconds) + " s", now_us);
}

void App::seek_to_fraction(float fraction) {
    // A fraction that is not finite is ignored, and others are clamped to 0–1. 0.5 of 30 s seeks
    // to 15 s, and 1.0 ends at 29.999 s through seek_clamped.
    if (!playback_.session || !std::isfinite(fraction)) return;
    const std::optional<int64_t> duration = playback_.session->shared->duration;
    if (!duration) return;
    const double f = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
    seek_clamped(sat_cast<int64_t>(static_cast<double>(*duration) * f));
}

void App::jump_to_end() {
    if (!playback_.session || !playback_.session->shared->duration) return;
    // This bypasses seek_clamped and lands 250 ms before the end: 29.75 s for 30 s. Items shorter
    // than 250 ms go to 0.
    playback_.session->seek(std::max<int64_t>(sat_sub(*playback_.session->shared->duration, jump_to_end_margin_us), 0));
}

void App::play_pause(HostState& host, int64_t now_us) {
    if (!playback_.session) return;
    const SessionStatus status = playback_.session->status();
    if (status == SessionStatus::Failed) return;
    // A sound device that failed stays silent until it is opened again.
    if (playback_.session->output_open && host.audio && host.audio->ring()->failed.load()) {
        // Reopening the output uses up this press; play state is not toggled.
        playback_.session->reopen_output(now_us);
        return;
    }
    switch (status) {
        case SessionStatus::Paused:
        case SessionStatus::Ended: playback_.session->play(); break;
        case SessionStatus::Starting:
        case SessionStatus::Playing: playback_.session->pause(now_us); break;
        // While loading, the shown playback state decides between pause and play.
        case SessionStatus::Loading:
            if (is_playing(now_playing.state)) {
                playback_.session->pause(now_us);
            } else {
                playback_.session->play();
            }
            break;
        case SessionStatus::Failed: break;
    }
}

void App::frame_step_request(int8_t direction, int64_t now_us) {
    if (!playback_.session) return;
    const SessionStatus status = playback_.session->status();
    // A running session is paused before the step request is queued; a paused one just takes the
    // request.
    if (status == SessionStatus::Starting || status == SessionStatus::Playing) playback_.session->pause(now_us);
    playback_.session->push_step_request(direction > 0);
}

void App::step_chapter(int8_t direction, int64_t now_us) {
    const std::vector<Chapter>& chapters = now_playing.chapters;
    if (chapters.empty()) {
        show_message("No chapters in this file.", now_us);
        return;
    }
    const int64_t p = position(now_us);
    size_t chosen = 0;
    // Forward picks the first chapter in list order that starts more than 0.5 s after the
    // position. With chapters at 0, 10 and 60 s and the position at 9.8 s, the limit is 10.3 s, so
    // it picks 60 s.
    if (direction > 0) {
        const int64_t after = sat_add(p, chapter_skip_us);
        const auto next = std::ranges::find_if(chapters, [&](const Chapter& c) { return c.start > after; });
        if (next == chapters.end()) {
            show_message("That was the last chapter.", now_us);
            return;
        }
        chosen = static_cast<size_t>(next - chapters.begin());
    } else {
        // Backward searches from the end for the last chapter in list order that has already
        // started.
        const auto last_started =
            std::ranges::find_if(chapters.rbegin(), chapters.rend(), [&](const Chapter& c) { return c.start <= p; });
        if (last_started != chapters.rend()) {
            // Converts the reverse iterator into an index.
            chosen = static_cast<size_t>(chapters.rend() - last_started) - 1;
            // Within 3 s of that chapter's start, it goes one further back. With chapters at 0 and
            // 60 s, 62 s goes to 0, but 70 s goes to 60. If no chapter has started, the first is
            // chosen.
            if (chosen > 0 && p <= sat_add(chapters[chosen].start, chapter_restart_window_us)) --chosen;
        }
    }
    const Chapter& chapter = chapters[chosen];
    // Without a session no seek happens, but the chapter message still shows.
    if (playback_.session) seek_clamped(chapter.start);
    show_message(chapter.title.empty() ? std::string("Chapter") : "Chapter: " + chapter.title, now_us);
}

}  // namespace slx
