#pragma once

// Video decoder fixtures: the packets of a file's first video track, frame
// hashes, and a decode loop.

#include <string>
#include <vector>

#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx::test {

// The first video track of a media file and its packets. Aborts the test
// program when the file cannot be read.
struct VideoPackets {
    TrackInfo track;
    std::vector<Packet> packets;
};
VideoPackets read_video_packets(const std::string& path);

// The md5 column of a NAME.webm.frames.csv reference (pts_us,width,height,md5).
std::vector<std::string> read_frame_hashes(const std::string& path);

// The md5 of a frame's planes packed without padding, as lower-case hex: the
// hash that `ffmpeg -f framemd5` prints for the same picture.
std::string frame_md5(const VideoFrame& frame);
std::vector<std::string> frame_md5s(const std::vector<VideoFrame>& frames);

// A video track of the codec, with nothing else set.
TrackInfo video_track(std::string codec);

// What decoding a run of packets gave.
struct Decoded {
    std::vector<VideoFrame> frames;
    std::vector<MediaError> errors;  // of send_packet and drain, in order
};

// Sends every packet, collecting frames as they come, then drains and waits
// until no work is left on worker threads.
Decoded decode_all(VideoDecoder& decoder, const std::vector<Packet>& packets);

}  // namespace slx::test
