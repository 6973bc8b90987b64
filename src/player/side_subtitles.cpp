/*
 * Loads a subtitle side file through a job. Adding the file registers a placeholder track under a
 * fresh id right away. The job then reads the source in chunks, one per poll. When reading stops,
 * it decodes, parses and installs the cues, selects the track, and raises the subtitle generation
 * and progress counters.
 */
#include "player/side_subtitles.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "core/utf8.hpp"
#include "player/session.hpp"
#include "subs/cue.hpp"
#include "subs/side_file.hpp"

namespace slx {

namespace {

// Side-file ids are this base plus a per-session counter.
constexpr uint32_t side_file_ids = 0x1000'0000;

}  // namespace

SubtitleLoadJob::SubtitleLoadJob(std::unique_ptr<MediaSource> source, std::string name,
                                 std::shared_ptr<SessionShared> shared, uint32_t track_id)
    : source_(std::move(source)), name_(std::move(name)), shared_(std::move(shared)), track_id_(track_id) {}

Poll SubtitleLoadJob::poll() {
    const size_t old = data_.size();
    data_.resize(old + read_size);
    // Reads into the newly grown tail at the current end; a failed read counts as zero bytes,
    // which ends the load.
    const auto got = source_->read_at(old, std::span(data_).subspan(old));
    const size_t n = got ? std::min(*got, read_size) : 0;
    data_.resize(old + n);
    // Reading goes on while bytes arrive, until the total passes max_bytes. The chunk that crossed
    // the limit is kept and parsed too.
    if (n > 0 && data_.size() <= max_bytes) return Poll::Pending;
    store();
    return Poll::Ready;
}

void SubtitleLoadJob::store() {
    source_.reset();
    const std::string text =
        utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size()));
    // Swapping with an empty vector frees the raw buffer's memory.
    std::vector<uint8_t>().swap(data_);
    std::vector<Cue> cues = subs::parse_file(text);
    SessionShared& s = *shared_;
    const auto track = std::ranges::find(s.subtitle_tracks, track_id_, &SubtitleTrack::id);
    if (track != s.subtitle_tracks.end()) {
        if (cues.empty()) track->label = name_ + " (no cues)";
        track->cues = subs::finish_cues(std::move(cues));
    }
    // The id is selected even when its track was no longer in the list and no cues were installed.
    s.subtitle_track = track_id_;
    ++s.subtitle_generation;
    ++s.progress;
}

void Session::add_subtitle_file(std::unique_ptr<MediaSource> source, std::string name) {
    SessionShared& s = *shared;
    const uint32_t id = side_file_ids + s.next_subtitle_id;
    ++s.next_subtitle_id;
    SubtitleTrack track;
    track.codec = SubtitleCodec::SideFile;
    track.label = name;
    track.id = id;
    track.side_file = true;
    s.subtitle_tracks.push_back(std::move(track));
    jobs.push(std::make_unique<SubtitleLoadJob>(std::move(source), std::move(name), shared, id));
}

}  // namespace slx
