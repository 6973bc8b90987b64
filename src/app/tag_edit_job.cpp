#include "app/tag_edit_job.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "demux/demuxer.hpp"
#include "library/scanner/read_jobs.hpp"
#include "par/thread.hpp"

namespace slx {
namespace {

constexpr std::string_view no_read_back = "the edited file would not read back, so nothing was written";
constexpr size_t kind_head_bytes = 16;

std::string read_failure(const MediaError& error) {
    return "it could not be read, or it is bigger than the " + std::to_string(TagEditJob::max_file_bytes >> 20) +
           " MB that can be edited here (" + error.to_string() + ")";
}

// The tracks as the player would take them up: an edit may change their
// header bytes (a comment packet) but not what they are.
bool same_tracks(const std::vector<TrackInfo>& a, const std::vector<TrackInfo>& b) {
    return std::ranges::equal(a, b, [](const TrackInfo& x, const TrackInfo& y) {
        return x.id == y.id && x.kind == y.kind && x.codec == y.codec && x.audio == y.audio && x.video == y.video;
    });
}

bool same_packet(const Packet& a, const Packet& b) {
    return a.track_id == b.track_id && a.pts == b.pts && a.dts == b.dts && a.duration == b.duration &&
           a.trim_end == b.trim_end && a.key_frame == b.key_frame && a.data == b.data;
}

// Whether both readers give the same packets to the end, or the same damage.
bool same_packets(Demuxer& original, Demuxer& edited) {
    for (;;) {
        auto a = original.read_packet();
        auto b = edited.read_packet();
        // Damage the original already had must read the same in the copy.
        if (!a || !b) return !a && !b && a.error().to_string() == b.error().to_string();
        if (a->has_value() != b->has_value()) return false;
        if (!a->has_value()) return true;
        if (!same_packet(**a, **b)) return false;
    }
}

// The container's duration, else the first audio track's; none or negative is 0.
int64_t read_back_length(const Demuxer& demuxer) {
    std::optional<int64_t> length = demuxer.duration();
    if (!length) {
        const auto audio = std::ranges::find(demuxer.tracks(), TrackKind::Audio, &TrackInfo::kind);
        if (audio != demuxer.tracks().end()) length = audio->duration;
    }
    return std::max<int64_t>(length.value_or(0), 0);
}

struct EditWork {
    std::unique_ptr<MediaSource> source;
    std::string file_name;
    TagEdit edit;
    int64_t expected_duration;
    TagEditJob::Writer writer;
};

// The tags written into a copy, and the copy read back against the original.
TagEditJob::Outcome edit_and_check(std::vector<uint8_t> file, const EditWork& work) {
    const auto head = std::span(file).first(std::min(file.size(), kind_head_bytes));
    const std::optional<TagFileKind> kind = tagwrite::detect_kind(work.file_name, head);
    if (!kind) return std::string(tagwrite::unknown_kind_text);
    auto written = work.writer(*kind, work.file_name, file, work.edit);
    if (!written) return tagwrite::error_text(written.error());
    auto edited_bytes = std::make_shared<std::vector<uint8_t>>(std::move(*written));
    {
        auto original = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(file)), true);
        auto edited = Demuxer::open_memory(edited_bytes, true);
        if (!original || !edited ||
            std::ranges::none_of(edited->tracks(), [](const TrackInfo& t) { return t.kind == TrackKind::Audio; }) ||
            !same_tracks(original->tracks(), edited->tracks()) || !same_packets(*original, *edited)) {
            return std::string(no_read_back);
        }
        if (!TagEditJob::length_agrees(work.expected_duration, read_back_length(*edited))) {
            return std::string("the edited file reads as a different length, so nothing was written");
        }
    }
    // The readers are gone, so nothing else holds the bytes.
    return std::move(*edited_bytes);
}

// The whole edit on a worker thread, which touches nothing but what it is given.
TagEditJob::Outcome read_and_edit(EditWork work) {
    scan::HeadRead read = scan::read_head(std::move(work.source), TagEditJob::max_file_bytes);
    std::optional<MediaResult<std::vector<uint8_t>>> file;
    do {
        file = read.poll();
    } while (!file);
    if (!*file) return read_failure(file->error());
    // A file still being written reads short; its copy would cut it.
    if (read.ended_early()) return std::string("it changed while it was being read");
    return edit_and_check(std::move(**file), work);
}

}  // namespace

TagEditJob::TagEditJob(std::unique_ptr<MediaSource> source, std::string file_name, TagEdit edit, TagResults results,
                       int64_t expected_duration, uint32_t track_id, Writer writer)
    : results_(std::move(results)), track_id_(track_id) {
    auto [sender, receiver] = Channel<Outcome>::make();
    edited_.emplace(std::move(receiver));
    par::spawn_worker(
        [work = EditWork{std::move(source), std::move(file_name), std::move(edit), expected_duration, writer},
         sender = std::move(sender)]() mutable { sender.send(read_and_edit(std::move(work))); });
}

Poll TagEditJob::poll() {
    Outcome outcome;
    switch (edited_->take(outcome)) {
        case Channel<Outcome>::Take::Empty: return Poll::Pending;
        case Channel<Outcome>::Take::Value: return finish(std::move(outcome));
        // The worker ended without an answer.
        case Channel<Outcome>::Take::Closed: return finish(std::string(no_read_back));
    }
    return Poll::Pending;
}

bool TagEditJob::length_agrees(int64_t expected_us, int64_t length_us) {
    if (expected_us <= 0 || length_us <= 0) return true;
    return std::abs(length_us - expected_us) <= expected_us / 50 + 100'000;
}

Poll TagEditJob::finish(Outcome outcome) {
    results_->push_back({track_id_, std::move(outcome)});
    results_.reset();
    edited_.reset();
    return Poll::Ready;
}

}  // namespace slx
