#pragma once

// The record a session shares with its jobs. Everything runs on the main
// thread; no reference into the record is kept across a poll.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/media_types.hpp"
#include "core/tags.hpp"
#include "subs/track.hpp"

namespace slx {

struct SessionShared {
    std::optional<int64_t> duration;
    std::optional<int64_t> seek_request;
    std::optional<int64_t> seek_landed;
    // Frame-start time of the first read error of the current run of errors.
    std::optional<int64_t> read_error_since;
    // No read before this frame-start time.
    int64_t read_retry_at = 0;
    std::optional<TrackInfo> audio_track;
    std::optional<TrackInfo> video_track;
    // Makes the item fail only while it is not ready.
    std::optional<MediaError> error;
    std::vector<SubtitleTrack> subtitle_tracks;
    // Rises whenever a side file's cues are installed.
    uint64_t subtitle_generation = 0;
    std::vector<Chapter> chapters;
    std::vector<TrackInfo> tracks;
    // Problems that do not stop the item. Selecting another audio track removes
    // the "audio disabled" texts, so the list can shrink.
    std::vector<std::string> warnings;
    std::deque<Packet> video_packets;
    std::deque<VideoFrame> frames;
    std::deque<Packet> audio_packets;
    std::deque<AudioChunk> pcm;
    MediaTags tags;
    std::optional<uint32_t> subtitle_track;
    // The target of the last seek.
    int64_t position = 0;
    // Duration of the chunks in `pcm`.
    int64_t buffered_us = 0;
    // Raised by a job whenever it made progress.
    uint64_t progress = 0;
    int64_t frame_start_us = 0;
    int64_t clock_us = 0;
    uint32_t next_subtitle_id = 0;
    uint32_t audio_generation = 0;
    uint32_t seek_generation = 0;
    bool ready = false;
    bool video_done = false;
    bool demux_done = false;
    bool audio_done = false;
    bool seek_pending = false;
    bool frame_budget = false;
    bool audio_hungry = false;
    // The audio job has finished (no track, or no decoder): a later track
    // choice needs a new one.
    bool audio_job_finished = false;

    // The next decoded chunk, cut where the audio track ends.
    std::optional<AudioChunk> pop_pcm();
};

// Whole frames of a chunk (a channel count of 0 counts as 1).
inline size_t chunk_frames(const AudioChunk& chunk) {
    return chunk.samples.size() / (chunk.channels == 0 ? 1 : chunk.channels);
}

// Duration of a chunk in whole microseconds.
int64_t chunk_duration_us(const AudioChunk& chunk);

}  // namespace slx
