/*
 * Turns packets of little-endian uncompressed audio into chunks of float samples. pcm_format looks
 * a codec name up in the table below, and PcmDecoder::decode converts each packet with one
 * per-format loader from sample_convert_impl. Each packet is cut to whole frames and queued as one
 * chunk, and next_chunk hands the chunks out in order until reset clears the queue.
 */
#include "codec_audio/pcm_decoder.hpp"

#include <array>
#include <vector>

#include "codec_audio/sample_convert_impl.hpp"

namespace slx {

namespace {

// pcm_format searches this table by name, so its order is free. Only little-endian names appear,
// so a name such as "pcm_s16be" gets nullopt.
constexpr std::array<std::pair<std::string_view, PcmFormat>, 6> formats = {{
    {"pcm_u8", PcmFormat::U8},
    {"pcm_s16le", PcmFormat::S16},
    {"pcm_s24le", PcmFormat::S24},
    {"pcm_s32le", PcmFormat::S32},
    {"pcm_f32le", PcmFormat::F32},
    {"pcm_f64le", PcmFormat::F64},
}};

constexpr size_t bytes_per_sample(PcmFormat format) {
    // Indexed by the enum's value, so the entries must follow its numbering U8=0 to F64=5. A new
    // format needs an entry here and one in the name table.
    constexpr std::array<size_t, 6> sizes = {1, 2, 3, 4, 4, 8};
    return sizes[static_cast<size_t>(format)];
}

// Converts `count` samples of `size` bytes each.
template <class Convert>
void convert(const uint8_t* src, size_t count, size_t size, float* dst, Convert one) {
    // Sample i starts at src + i * size. count is the number of samples over all channels, not
    // frames.
    for (size_t i = 0; i < count; ++i) dst[i] = one(src + i * size);
}

void convert_samples(PcmFormat format, const uint8_t* src, size_t count, float* dst) {
    const size_t size = bytes_per_sample(format);
    switch (format) {
        // U8 is offset binary: 0x80 is silence, 0x00 is -1 and 0xFF is 127/128.
        case PcmFormat::U8: return convert(src, count, size, dst, [](const uint8_t* p) { return sample::from_u8(*p); });
        case PcmFormat::S16:
            return convert(src, count, size, dst,
                           [](const uint8_t* p) { return sample::from_s16(sample::load<int16_t>(p)); });
        case PcmFormat::S24:
            return convert(src, count, size, dst, [](const uint8_t* p) {
                // Puts the three little-endian bytes in the low 24 bits. Shifting left by 8 and
                // arithmetically right by 8 copies bit 23 into the top byte, so FF FF FF becomes
                // -1 and then -2^-23.
                const uint32_t raw = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
                return sample::from_s24(static_cast<int32_t>(raw << 8) >> 8);
            });
        case PcmFormat::S32:
            return convert(src, count, size, dst,
                           [](const uint8_t* p) { return sample::from_s32(sample::load<int32_t>(p)); });
        case PcmFormat::F32:
            return convert(src, count, size, dst,
                           [](const uint8_t* p) { return sample::from_f32(sample::load<float>(p)); });
        case PcmFormat::F64:
            return convert(src, count, size, dst,
                           [](const uint8_t* p) { return sample::from_f64(sample::load<double>(p)); });
    }
}

}  // namespace

std::optional<PcmFormat> pcm_format(std::string_view codec) {
    for (const auto& [name, format] : formats)
        if (name == codec) return format;
    return std::nullopt;
}

MediaResult<void> PcmDecoder::decode(const Packet& packet) {
    // channels_ of 0 makes frame_size 0, which is caught before the division. Otherwise frames
    // rounds down: S16 stereo has 4-byte frames, so 7 bytes give 1 frame of 2 samples and the last
    // 3 bytes are dropped.
    const size_t frame_size = bytes_per_sample(format_) * channels_;
    const size_t frames = frame_size == 0 ? 0 : packet.data.size() / frame_size;
    // An empty or short packet queues no chunk at all.
    if (frames == 0) return {};
    AudioChunk chunk;
    chunk.samples.resize(frames * channels_);
    // Passes frames * channels samples, so only whole frames' bytes are read.
    convert_samples(format_, packet.data.data(), chunk.samples.size(), chunk.samples.data());
    chunk.sample_rate = sample_rate_;
    chunk.channels = channels_;
    chunk.pts = packet.pts;
    queue_.push(std::move(chunk));
    return {};
}

}  // namespace slx
