/*
 * Reads files for the scan in jobs polled on the main thread. HeadRead reads a whole file across
 * several polls, at most one slice each. PictureReadJob wraps it with the folder picture size
 * limit, and AudioReadJob reads tags and the first audio stream through the demuxer in a single
 * poll. Each job pushes exactly one record to a list it shares with the library step, then reports
 * Ready.
 */
#include "library/scanner/read_jobs.hpp"

#include <algorithm>

#include "demux/demuxer.hpp"
#include "library/scan/scan.hpp"

namespace slx::scan {
namespace {

// An absent number gives 0, and a larger one is clamped to the 16-bit maximum: 70000 becomes
// 65535.
uint16_t capped(const std::optional<uint32_t>& n) {
    return n ? static_cast<uint16_t>(std::min<uint32_t>(*n, 65535)) : 0;
}

}  // namespace

HeadRead::HeadRead(std::unique_ptr<MediaSource> source, uint64_t limit) : source_(std::move(source)), limit_(limit) {}

// The first call checks the size: an unknown size is a host error, and a size above the limit is
// refused as invalid before anything is read. Each call then fills up to one slice, looping over
// short reads. A 10 MiB file takes polls of 4, 4 and 2 MiB, and an empty file completes on its
// first poll.
std::optional<MediaResult<std::vector<uint8_t>>> HeadRead::poll() {
    if (!sized_) {
        sized_ = true;
        const std::optional<uint64_t> length = source_->length();
        if (!length) return std::unexpected(MediaError::host("the file's size is unknown"));
        if (*length > limit_) return std::unexpected(MediaError::invalid("file is too big"));
        bytes_.resize(static_cast<size_t>(*length));
    }
    const size_t end = std::min(bytes_.size(), filled_ + slice_bytes);
    while (filled_ < end) {
        const auto read = source_->read_at(filled_, std::span(bytes_).subspan(filled_, end - filled_));
        if (!read) return std::unexpected(MediaError::host(read.error()));
        // A read of zero bytes means the file ended early; the buffer shrinks to what arrived, and
        // that is returned as the whole file.
        if (*read == 0) {
            ended_early_ = true;
            bytes_.resize(filled_);
            break;
        }
        filled_ += *read;
    }
    if (filled_ < bytes_.size()) return std::nullopt;
    source_.reset();
    return std::move(bytes_);
}

HeadRead read_head(std::unique_ptr<MediaSource> source, uint64_t limit) { return HeadRead(std::move(source), limit); }

MediaResult<AudioInfo> read_audio_info(std::unique_ptr<MediaSource> source) {
    // Exact durations for MP3 files without a length header.
    auto demuxer = Demuxer::open(std::move(source), false);
    if (!demuxer) return std::unexpected(demuxer.error());
    const auto& tracks = demuxer->tracks();
    const auto audio = std::ranges::find(tracks, TrackKind::Audio, &TrackInfo::kind);
    if (audio == tracks.end()) return std::unexpected(MediaError::unsupported("no audio stream"));
    const MediaTags& tags = demuxer->tags();
    AudioInfo info;
    info.title = tags.title.value_or("");
    info.artist = tags.artist.value_or("");
    info.album_artist = tags.album_artist.value_or("");
    info.album = tags.album.value_or("");
    info.genre = tags.genre.value_or("");
    info.cover = tags.cover;
    info.track_loudness = tags.track_lufs;
    info.album_loudness = tags.album_lufs;
    info.track_peak = tags.track_peak;
    info.album_peak = tags.album_peak;
    info.year = tags.year && *tags.year > 0 ? static_cast<uint32_t>(*tags.year) : 0;
    info.track_no = capped(tags.track.number);
    info.track_total = capped(tags.track.total);
    info.disc_no = capped(tags.disc.number);
    info.disc_total = capped(tags.disc.total);
    info.codec = audio->codec;
    if (audio->audio) {
        info.sample_rate = audio->audio->sample_rate;
        info.channels = audio->audio->channels;
    }
    const std::optional<int64_t> duration = demuxer->duration() ? demuxer->duration() : audio->duration;
    info.duration = duration && *duration > 0 ? *duration : 0;
    return info;
}

// The whole read happens in this one poll, so the job is always Ready after it.
Poll AudioReadJob::poll() {
    results_->push_back({std::move(file_), root_, read_audio_info(std::move(source_))});
    return Poll::Ready;
}

PictureReadJob::PictureReadJob(std::unique_ptr<MediaSource> source, std::string folder, uint16_t root,
                               PictureResults results)
    : read_(std::move(source), max_picture_bytes),
      folder_(std::move(folder)),
      root_(root),
      results_(std::move(results)) {}

// Pending while HeadRead is still reading; any error becomes absent bytes, which set_folder_art
// stores as 0.
Poll PictureReadJob::poll() {
    auto read = read_.poll();
    if (!read) return Poll::Pending;
    std::optional<std::vector<uint8_t>> bytes;
    if (*read) bytes = std::move(**read);
    results_->push_back({std::move(folder_), root_, std::move(bytes)});
    return Poll::Ready;
}

}  // namespace slx::scan
