#pragma once

// Video decoder fixtures: packets from IVF files (the raw AV1/VP9 stream files
// that ffmpeg writes), frame hashes, and a decode loop.

#include <string>
#include <vector>

#include "core/media_types.hpp"
#include "core/video_decoder.hpp"

namespace slx::test {

// Every frame of the file as a packet timed in microseconds; the first is the
// key frame. Aborts the test program on a malformed file.
std::vector<Packet> read_ivf(const std::string& path);

// The md5 of a frame's planes packed without padding, as lower-case hex: the
// hash that `ffmpeg -f framemd5` prints for the same picture.
std::string frame_md5(const VideoFrame& frame);

// What decoding a run of packets gave.
struct Decoded {
    std::vector<VideoFrame> frames;
    std::vector<MediaError> errors;  // of send_packet and drain, in order
};

// Sends every packet, collecting frames as they come, then drains and waits
// until no work is left on worker threads.
Decoded decode_all(VideoDecoder& decoder, const std::vector<Packet>& packets);

// The lines of a text file.
std::vector<std::string> read_lines(const std::string& path);

}  // namespace slx::test
