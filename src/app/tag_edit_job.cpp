#include "app/tag_edit_job.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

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

// The container's duration, else the first audio track's; none or negative is 0.
int64_t read_back_length(const Demuxer& demuxer) {
    std::optional<int64_t> length = demuxer.duration();
    if (!length) {
        const auto audio = std::ranges::find(demuxer.tracks(), TrackKind::Audio, &TrackInfo::kind);
        if (audio != demuxer.tracks().end()) length = audio->duration;
    }
    return std::max<int64_t>(length.value_or(0), 0);
}

}  // namespace

TagEditJob::TagEditJob(std::unique_ptr<MediaSource> source, std::string file_name, TagEdit edit, TagResults results,
                       int64_t expected_duration, uint32_t track_id, Writer writer)
    : read_(scan::read_head(std::move(source), max_file_bytes)),
      file_name_(std::move(file_name)),
      edit_(std::move(edit)),
      results_(std::move(results)),
      expected_duration_(expected_duration),
      track_id_(track_id),
      writer_(writer) {}

Poll TagEditJob::poll() {
    if (stage_ == Stage::Reading) {
        auto read = read_.poll();
        if (!read) return Poll::Pending;
        if (!*read) return finish(read_failure(read->error()));
        // A file still being written reads short; its copy would cut it.
        if (read_.ended_early()) return finish(std::string("it changed while it was being read"));
        if (auto refused = edit(std::move(**read))) return finish(std::move(*refused));
        stage_ = Stage::Comparing;
        return Poll::Pending;
    }
    bool done = false;
    if (auto refused = compare_packets(done)) return finish(std::move(*refused));
    if (!done) return Poll::Pending;
    if (auto refused = check_length()) return finish(std::move(*refused));
    original_reader_.reset();
    edited_reader_.reset();
    // Nothing else holds the bytes once the readers are gone.
    std::vector<uint8_t> bytes = std::move(*edited_);
    edited_.reset();
    return finish(std::move(bytes));
}

std::optional<std::string> TagEditJob::edit(std::vector<uint8_t> file) {
    const auto head = std::span(file).first(std::min(file.size(), kind_head_bytes));
    const std::optional<TagFileKind> kind = tagwrite::detect_kind(file_name_, head);
    if (!kind) return std::string(tagwrite::unknown_kind_text);
    auto written = writer_(*kind, file, edit_);
    if (!written) return tagwrite::error_text(written.error());
    edited_ = std::make_shared<std::vector<uint8_t>>(std::move(*written));
    auto original = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(std::move(file)), true);
    auto edited = Demuxer::open_memory(edited_, true);
    if (!original || !edited ||
        std::ranges::none_of(edited->tracks(), [](const TrackInfo& t) { return t.kind == TrackKind::Audio; })) {
        return std::string(no_read_back);
    }
    if (!same_tracks(original->tracks(), edited->tracks())) return std::string(no_read_back);
    original_reader_.emplace(std::move(*original));
    edited_reader_.emplace(std::move(*edited));
    return std::nullopt;
}

std::optional<std::string> TagEditJob::compare_packets(bool& done) {
    const auto started = std::chrono::steady_clock::now();
    const auto budget = std::chrono::microseconds(compare_budget_us);
    for (int n = 0; n < packets_per_poll; ++n) {
        auto a = original_reader_->read_packet();
        auto b = edited_reader_->read_packet();
        if (!a || !b) {
            // Damage the original already had must read the same in the copy.
            if (a || b || a.error().to_string() != b.error().to_string()) return std::string(no_read_back);
            done = true;
            return std::nullopt;
        }
        if (a->has_value() != b->has_value()) return std::string(no_read_back);
        if (!a->has_value()) {
            done = true;
            return std::nullopt;
        }
        if (!same_packet(**a, **b)) return std::string(no_read_back);
        if (std::chrono::steady_clock::now() - started >= budget) break;
    }
    return std::nullopt;
}

bool TagEditJob::length_agrees(int64_t expected_us, int64_t length_us) {
    if (expected_us <= 0 || length_us <= 0) return true;
    return std::abs(length_us - expected_us) <= expected_us / 50 + 100'000;
}

std::optional<std::string> TagEditJob::check_length() const {
    if (length_agrees(expected_duration_, read_back_length(*edited_reader_))) return std::nullopt;
    return std::string("the edited file reads as a different length, so nothing was written");
}

Poll TagEditJob::finish(std::variant<std::vector<uint8_t>, std::string> outcome) {
    results_->push_back({track_id_, std::move(outcome)});
    results_.reset();
    original_reader_.reset();
    edited_reader_.reset();
    edited_.reset();
    return Poll::Ready;
}

}  // namespace slx
