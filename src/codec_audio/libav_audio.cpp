/*
 * Drives a libavcodec audio decoder through an API table loaded at run time by libav::api(). open
 * finds the decoder and allocates a context, a packet and a frame, each owned by a Free deleter
 * that calls back into that table; it then applies the rate, channels and padded extradata and
 * opens the decoder. decode copies one packet in, sends it, then drains every frame.
 * append_interleaved turns each frame into an interleaved float AudioChunk, whose pts is advanced
 * by the frames before it. Library error codes become MediaError values through
 * chain::map_decoder_error.
 */
#include <climits>
#include <cstring>
#include <string>

#include "codec_audio/libav_audio_impl.hpp"
#include "codec_audio/sample_convert_impl.hpp"
#include "core/arith.hpp"
#include "core/decoder/libav.hpp"

namespace slx {

namespace {

// Values outside the enum fall through to AV_CODEC_ID_NONE.
AVCodecID codec_id(LibavCodec codec) {
    switch (codec) {
        case LibavCodec::Aac: return AV_CODEC_ID_AAC;
        case LibavCodec::Mp1: return AV_CODEC_ID_MP1;
        case LibavCodec::Mp2: return AV_CODEC_ID_MP2;
        case LibavCodec::Mp3: return AV_CODEC_ID_MP3;
        case LibavCodec::Flac: return AV_CODEC_ID_FLAC;
        case LibavCodec::Vorbis: return AV_CODEC_ID_VORBIS;
    }
    return AV_CODEC_ID_NONE;
}

std::unexpected<MediaError> fail_code(int code) { return std::unexpected(chain::map_decoder_error(code)); }

// Every buffer the library reads from must be followed by zeroed padding: its
// bit readers look past the end.
uint8_t* padded_copy(const libav::Api& av, std::span<const uint8_t> data) {
    // av_mallocz zeroes the whole block, so the padding is zero; an empty span still gets a buffer
    // that holds only padding.
    auto* copy = static_cast<uint8_t*>(av.av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (copy && !data.empty()) std::memcpy(copy, data.data(), data.size());
    return copy;
}

// Keeps size plus padding within int, the type of extradata_size and of av_new_packet's size.
constexpr size_t max_buffer = INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE;

// The frame's samples of type T through `one`, interleaved. Stereo, the
// common layout, goes in one pass over both planes.
template <class T, class Convert>
void interleave(const libav::Api& av, const AVFrame& frame, size_t frames, size_t channels, float* dst, Convert one) {
    const auto at = [](const uint8_t* base, size_t i) { return sample::load<T>(base + i * sizeof(T)); };
    // Packed formats already hold the channels interleaved in plane 0, so the samples are
    // converted in order.
    if (!av.av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame.format))) {
        const uint8_t* src = frame.extended_data[0];
        for (size_t i = 0; i < frames * channels; ++i) dst[i] = one(at(src, i));
        return;
    }
    if (channels == 2) {
        const uint8_t* left = frame.extended_data[0];
        const uint8_t* right = frame.extended_data[1];
        for (size_t i = 0; i < frames; ++i) {
            dst[2 * i] = one(at(left, i));
            dst[2 * i + 1] = one(at(right, i));
        }
        return;
    }
    // Plane c fills every channels-th slot starting at c; with 3 channels, plane 1 goes to dst[1],
    // dst[4], dst[7] and so on.
    for (size_t c = 0; c < channels; ++c) {
        const uint8_t* src = frame.extended_data[c];
        for (size_t i = 0; i < frames; ++i) dst[i * channels + c] = one(at(src, i));
    }
}

}  // namespace

// The library's free functions take the pointer's address and null it; Free carries the table
// because these functions come from it.
void LibavAudio::Free::operator()(AVCodecContext* p) const { av->avcodec_free_context(&p); }
void LibavAudio::Free::operator()(AVPacket* p) const { av->av_packet_free(&p); }
void LibavAudio::Free::operator()(AVFrame* p) const { av->av_frame_free(&p); }

MediaResult<LibavAudio> LibavAudio::open(LibavCodec codec, const LibavParams& params) {
    // A failure to load the library is passed on unchanged.
    const auto loaded = libav::api();
    if (!loaded) return std::unexpected(loaded.error());
    const libav::Api& av = **loaded;
    const AVCodec* decoder = av.avcodec_find_decoder(codec_id(codec));
    if (!decoder) return fail_code(AVERROR_DECODER_NOT_FOUND);

    LibavAudio audio;
    audio.av_ = &av;
    audio.codec_ = codec;
    audio.context_ = {av.avcodec_alloc_context3(decoder), Free{&av}};
    audio.packet_ = {av.av_packet_alloc(), Free{&av}};
    audio.frame_ = {av.av_frame_alloc(), Free{&av}};
    // Any failed allocation is reported as ENOMEM, which map_decoder_error turns into InvalidData;
    // the deleters release whatever was allocated.
    if (!audio.context_ || !audio.packet_ || !audio.frame_) return fail_code(AVERROR(ENOMEM));

    AVCodecContext& ctx = *audio.context_;
    ctx.thread_count = 1;
    // Asks the library to verify checksums, so damaged frames come out as errors instead of audio.
    ctx.err_recognition |= AV_EF_CRCCHECK;
    // Trimming is the player's business, from the container's own fields.
    ctx.flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    // Zero means unknown and leaves the library's default; sat_int saturates instead of wrapping.
    if (params.sample_rate != 0) ctx.sample_rate = sat_int<int>(params.sample_rate);
    // Only the number of channels is known, so the default layout for that count is used.
    if (params.channels != 0) av.av_channel_layout_default(&ctx.ch_layout, params.channels);
    if (!params.extradata.empty()) {
        if (params.extradata.size() > max_buffer) return fail_code(AVERROR(EINVAL));
        ctx.extradata = padded_copy(av, params.extradata);
        if (!ctx.extradata) return fail_code(AVERROR(ENOMEM));
        ctx.extradata_size = static_cast<int>(params.extradata.size());
    }
    // If opening fails, the function returns and the deleters release the context, packet and
    // frame.
    if (const int rc = av.avcodec_open2(&ctx, decoder, nullptr); rc < 0) return fail_code(rc);
    return audio;
}

MediaResult<void> LibavAudio::decode(std::span<const uint8_t> data, int64_t pts, std::vector<AudioChunk>& out) {
    // An empty packet would tell the library that the stream has ended.
    if (data.empty()) return {};
    // The same int limit applies here as for extradata.
    if (data.size() > max_buffer) return fail_code(AVERROR(EINVAL));
    // An odd first byte marks a Vorbis header, never audio. The library
    // re-reads headers that arrive this way and, when a damaged one fails, is
    // left without a setup for the rest of the stream.
    if (codec_ == LibavCodec::Vorbis && (data[0] & 1) != 0) return fail_code(AVERROR_INVALIDDATA);
    AVPacket* packet = packet_.get();
    // av_new_packet gives a buffer of that size plus padding; pts travels with the packet.
    if (const int rc = av_->av_new_packet(packet, static_cast<int>(data.size())); rc < 0) return fail_code(rc);
    std::memcpy(packet->data, data.data(), data.size());
    packet->pts = pts;
    // The send result is checked only after draining, so frames the library has ready are still
    // taken out, then dropped with this call's chunks if sending failed.
    const int sent = av_->avcodec_send_packet(context_.get(), packet);
    // Unreffing right away leaves packet_ empty for the next call.
    av_->av_packet_unref(packet);

    std::vector<AudioChunk> chunks;
    // A packet may hold several frames (MPEG audio often does): each further
    // chunk starts where the ones before it end.
    int64_t frames_before = 0;
    AVFrame* frame = frame_.get();
    for (;;) {
        const int rc = av_->avcodec_receive_frame(context_.get(), frame);
        // EAGAIN means more input is needed and EOF means the decoder is drained; neither one is
        // an error.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) return fail_code(rc);
        AudioChunk chunk;
        // Samples, channel count and rate are read before av_frame_unref releases the frame's
        // buffers.
        const bool known = append_interleaved(*frame, chunk.samples);
        const int channels = frame->ch_layout.nb_channels;
        const int frame_count = frame->nb_samples;
        const int rate = frame->sample_rate;
        av_->av_frame_unref(frame);
        // An unknown sample layout, or more channels than uint16_t can hold, is invalid data.
        if (!known || std::cmp_greater(channels, UINT16_MAX)) return fail_code(AVERROR_INVALIDDATA);
        // A frame with no samples adds nothing and does not advance the time.
        if (frame_count <= 0) continue;
        // A rate outside 1..AudioParams::max_rate, such as the negative rate from a damaged Vorbis
        // header, fails the whole packet.
        if (rate < 1 || std::cmp_greater(rate, AudioParams::max_rate)) return fail_code(AVERROR_INVALIDDATA);
        chunk.sample_rate = static_cast<uint32_t>(rate);
        chunk.channels = sat_int<uint16_t>(channels);
        // For example, after a 1152-frame chunk at 44100 Hz the next chunk starts at pts +
        // 1152·1e6/44100 = pts + 26122 µs.
        chunk.pts = sat_add(pts, sat_mul(frames_before, int64_t{1'000'000}) / rate);
        frames_before = sat_add(frames_before, int64_t{frame_count});
        chunks.push_back(std::move(chunk));
    }
    if (sent < 0) return fail_code(sent);
    // Chunks move to out only when the whole packet has succeeded, so an error appends nothing.
    for (auto& chunk : chunks) out.push_back(std::move(chunk));
    return {};
}

void LibavAudio::reset() { av_->avcodec_flush_buffers(context_.get()); }

bool append_interleaved(const AVFrame& frame, std::vector<float>& out) {
    const auto loaded = libav::api();
    // Without the library no format can be read, so the frame counts as unknown.
    if (!loaded) return false;
    const libav::Api& av = **loaded;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    // Formats the library does not know have no sample size.
    if (av.av_get_bytes_per_sample(format) <= 0) return false;
    // Negative counts clamp to 0, which makes the append empty.
    const size_t frames = frame.nb_samples > 0 ? static_cast<size_t>(frame.nb_samples) : 0;
    const size_t channels = frame.ch_layout.nb_channels > 0 ? static_cast<size_t>(frame.ch_layout.nb_channels) : 0;
    const size_t start = out.size();
    out.resize(start + frames * channels);
    float* dst = out.data() + start;
    // The packed form of a format picks the sample type, and interleave checks planarity itself,
    // so U8 and U8P share a case.
    switch (av.av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8: interleave<uint8_t>(av, frame, frames, channels, dst, sample::from_u8); return true;
        case AV_SAMPLE_FMT_S16: interleave<int16_t>(av, frame, frames, channels, dst, sample::from_s16); return true;
        case AV_SAMPLE_FMT_S32: interleave<int32_t>(av, frame, frames, channels, dst, sample::from_s32); return true;
        case AV_SAMPLE_FMT_S64: interleave<int64_t>(av, frame, frames, channels, dst, sample::from_s64); return true;
        case AV_SAMPLE_FMT_FLT:
            interleave<float>(av, frame, frames, channels, dst, [](float x) { return x; });
            return true;
        case AV_SAMPLE_FMT_DBL: interleave<double>(av, frame, frames, channels, dst, sample::from_f64); return true;
        // The space reserved above is given back, leaving out as it was.
        default: out.resize(start); return false;
    }
}

namespace chain {

MediaError map_decoder_error(int code) {
    // text stays zeroed when the library cannot be loaded, so the message then holds only the
    // prefix.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (const auto av = libav::api()) (*av)->av_strerror(code, text, sizeof text);
    std::string message = std::string("decoder: ") + text;
    // Only these three codes are Unsupported; every other code, ENOMEM included, is InvalidData.
    if (code == AVERROR_PATCHWELCOME || code == AVERROR(ENOSYS) || code == AVERROR_DECODER_NOT_FOUND)
        return MediaError::unsupported(std::move(message));
    return MediaError::invalid(std::move(message));
}

}  // namespace chain
}  // namespace slx
