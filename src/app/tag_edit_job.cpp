/*
 * Runs a tag edit on a worker thread and hands its outcome back over a channel. The worker reads
 * the whole file up to a size limit, detects its kind from the name and first bytes, writes the
 * tags into a copy and reads that copy back. TagEditJob::poll takes the outcome once and pushes it
 * with the track id into the shared results. It then drops its results handle and receiver, so
 * poll must not be called again after it returns Ready.
 */
#include "app/tag_edit_job.hpp"

#include <algorithm>
#include <utility>

#include "library/scanner/read_jobs.hpp"
#include "par/thread.hpp"

namespace slx {
namespace {

// Sixteen bytes from the start are the most that detect_kind is given.
constexpr size_t kind_head_bytes = 16;

std::string read_failure(const MediaError& error) {
    // Shifting max_file_bytes right by 20 gives the limit in whole mebibytes; a limit of 1 << 26
    // bytes shows as 64.
    return "it could not be read, or it is bigger than the " + std::to_string(TagEditJob::max_file_bytes >> 20) +
           " MB that can be edited here (" + error.to_string() + ")";
}

struct EditWork {
    std::unique_ptr<MediaSource> source;
    std::string file_name;
    TagEdit edit;
    int64_t expected_duration;
    TagEditJob::Writer writer;
};

// The kind of file, then the tags written into a copy and the copy read back.
TagEditJob::Outcome edit_and_check(std::vector<uint8_t> file, const EditWork& work) {
    // A file shorter than sixteen bytes is passed whole.
    const auto head = std::span(file).first(std::min(file.size(), kind_head_bytes));
    const std::optional<TagFileKind> kind = tagwrite::detect_kind(work.file_name, head);
    if (!kind) return std::string(tagwrite::unknown_kind_text);
    auto edited = tagwrite::edit_and_read_back(*kind, work.file_name, std::move(file), work.edit,
                                               work.expected_duration, work.writer);
    if (!edited) return std::move(edited.error());
    return std::move(*edited);
}

// The whole edit on a worker thread, which touches nothing but what it is given.
TagEditJob::Outcome read_and_edit(EditWork work) {
    scan::HeadRead read = scan::read_head(std::move(work.source), TagEditJob::max_file_bytes);
    std::optional<MediaResult<std::vector<uint8_t>>> file;
    // The loop polls until the read has an answer, spinning on the worker thread rather than the
    // caller's.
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
    // The receiver stays with the job for poll, and the sender moves into the worker. If the
    // worker ends without sending, poll sees Closed.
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
        case Channel<Outcome>::Take::Closed: return finish(std::string(tagwrite::no_read_back_text));
    }
    return Poll::Pending;
}

bool TagEditJob::length_agrees(int64_t expected_us, int64_t length_us) {
    return tagwrite::length_agrees(expected_us, length_us);
}

Poll TagEditJob::finish(Outcome outcome) {
    results_->push_back({track_id_, std::move(outcome)});
    // Resetting results_ and edited_ releases the shared results handle and the receiver once the
    // single outcome is delivered.
    results_.reset();
    edited_.reset();
    return Poll::Ready;
}

}  // namespace slx
