#pragma once

#include <expected>
#include <functional>
#include <string>

#include "core/media_types.hpp"
#include "demux/demuxer.hpp"

namespace slx::tools {

// Opens a media file and its demuxer; answers the reason when either fails.
std::expected<Demuxer, std::string> open_demuxer(const std::string& path);

// Opens a media file, decodes its first audio track and hands every chunk to
// `use`, in order. Answers the track, or the reason it stopped.
std::expected<TrackInfo, std::string> decode_first_audio_track(const std::string& path,
                                                               const std::function<void(const AudioChunk&)>& use);

}  // namespace slx::tools
