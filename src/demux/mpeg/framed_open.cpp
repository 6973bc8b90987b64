/*
 * Opens a bare MPEG audio or ADTS stream. It reads ID3 tags at both ends, finds the first frame,
 * and takes the codec, rate, channels and extradata from that frame's header. It then works out
 * the duration. The data start and index_ are set before scan_frames runs, since the scan only
 * appends to index_ after entry 0.
 */
#include <algorithm>

#include "core/arith.hpp"
#include "demux/mpeg/framed.hpp"
#include "demux/mpeg/framed_xing.hpp"
#include "demux/sample_time.hpp"
#include "demux/tags/framed_id3.hpp"

namespace slx {

namespace {

constexpr size_t xing_bytes = 2048;
// Audio spanning more than 24 MiB is not scanned, which leaves the frame count empty.
constexpr uint64_t max_scan_bytes = 24 * 1024 * 1024;
constexpr uint32_t decoder_delay = 529;  // samples every layer III decoder adds in front

struct StreamParams {
    std::string codec;
    std::vector<uint8_t> extradata;
    uint32_t sample_rate = 0;
    uint16_t channels = 0;
    uint64_t bitrate = 0;  // bit/s, for the duration estimate
    std::optional<XingInfo> xing;
};

MediaResult<StreamParams> mpeg_params(FrameStream& stream, const FoundFrame& first) {
    auto view = io::tail_view(stream.buffer, stream.reader, first.pos,
                              static_cast<size_t>(std::min<uint64_t>(first.info.len, xing_bytes)));
    if (!view) return std::unexpected(std::move(view.error()));
    if (view->size() < framed::mpeg_header_size) return fail_eof();
    const auto b = *view;
    StreamParams p;
    p.sample_rate = framed::mpeg_sample_rate(b);
    p.bitrate = framed::mpeg_bitrate(b);
    p.channels = b[3] >= 0xC0 ? 1 : 2;
    const uint32_t layer_bits = (b[1] >> 1) & 3;
    p.codec = layer_bits == 3 ? "mp1" : layer_bits == 2 ? "mp2" : "mp3";
    if (p.codec == "mp3") p.xing = framed::parse_xing(b);
    return p;
}

MediaResult<StreamParams> adts_params(FrameStream& stream, const FoundFrame& first) {
    auto view = io::tail_view(stream.buffer, stream.reader, first.pos, framed::adts_header_size);
    if (!view) return std::unexpected(std::move(view.error()));
    if (view->size() < framed::adts_header_size) return fail_eof();
    const auto b = *view;
    const uint32_t profile = b[2] >> 6;
    const uint32_t sf = (b[2] >> 2) & 0xF;
    const uint32_t cfg = ((b[2] & 1u) << 2) | (b[3] >> 6);
    StreamParams p;
    p.codec = "aac";
    p.sample_rate = framed::adts_sample_rate(sf);
    p.channels = static_cast<uint16_t>(cfg == 7 ? 8 : cfg);
    // AudioSpecificConfig: object type, sampling index, channel configuration.
    const uint32_t asc = ((profile + 1) << 11) | (sf << 7) | (cfg << 3);
    p.extradata = {static_cast<uint8_t>(asc >> 8), static_cast<uint8_t>(asc)};
    // The bitrate comes from the first frame alone, e.g. 44100 * 300 * 8 / 1024 = 103359 bit/s.
    // The max keeps a zero sample count from dividing by zero.
    p.bitrate = uint64_t{p.sample_rate} * first.info.len * 8 / std::max<uint32_t>(first.info.samples, 1);
    return p;
}

}  // namespace

// Walks every frame once: the exact frame count and an index entry after
// every 16th frame.
MediaResult<void> FramedDemuxer::scan_frames() {
    const auto end = stream_.data_end ? stream_.data_end : stream_.reader.length();
    // With no known end, or too much data, the scan succeeds without a frame count, and open falls
    // back to an estimate.
    if (!end || (*end > data_start_ && *end - data_start_ > max_scan_bytes)) return {};
    uint64_t count = 0;
    uint64_t pos = data_start_;
    for (;;) {
        auto found = framed::next_frame(stream_, pos);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) break;
        const uint64_t frame_end = sat_add((*found)->pos, (*found)->info.len);
        if (frame_end > *end) break;
        ++count;
        pos = frame_end;
        // After 16·k counted frames, pos is where zero-based frame 16·k starts, which is index_
        // entry k.
        if (count % index_step == 0) index_.push_back(pos);
    }
    frame_count_ = count;
    return {};
}

ReaderResult FramedDemuxer::open(SourceReader reader, FrameFormat format, bool fast_open) {
    MediaTags tags = MediaTags::empty();
    auto audio_start = framed::read_leading_id3v2(reader, tags);
    if (!audio_start) return std::unexpected(std::move(audio_start.error()));
    auto data_end = framed::read_trailing_id3v1(reader, tags);
    if (!data_end) return std::unexpected(std::move(data_end.error()));

    std::unique_ptr<FramedDemuxer> d(new FramedDemuxer(FrameStream{std::move(reader), {}, format, *data_end, 0}));
    FrameStream& stream = d->stream_;
    auto first = framed::first_frame(stream, *audio_start);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!*first) return fail_unsupported("no audio frames found");
    stream.key = (*first)->info.key;
    d->samples_per_frame_ = (*first)->info.samples;

    auto params = format == FrameFormat::Mpeg ? mpeg_params(stream, **first) : adts_params(stream, **first);
    if (!params) return std::unexpected(std::move(params.error()));
    d->sample_rate_ = params->sample_rate;
    // A rate of 0 from a reserved ADTS index is raised to 1, so the sample conversions never
    // divide by zero.
    const uint32_t rate = std::max<uint32_t>(d->sample_rate_, 1);
    const uint64_t spf = d->samples_per_frame_;

    // The tag frame carries no audio.
    d->data_start_ = params->xing ? sat_add((*first)->pos, (*first)->info.len) : (*first)->pos;
    d->next_pos_ = d->data_start_;
    d->index_ = {d->data_start_};

    std::optional<int64_t> duration;
    if (params->xing) {
        const XingInfo& x = *params->xing;
        // Gapless timing needs both delay and padding. Times move back by the delay plus the
        // 529-sample decoder delay. The real end removes delay and padding from all samples: 100
        // frames of 1152 with delay 576 and padding 1000 end at 113624 samples, and at 0 if the
        // cut exceeds the total.
        if (x.delay && x.padding) {
            d->time_offset_ = -demux::sample_micros(uint64_t{*x.delay} + decoder_delay, rate);
            if (x.frames) {
                const uint64_t all = uint64_t{*x.frames} * spf;
                const uint64_t cut = uint64_t{*x.delay} + *x.padding;
                d->gapless_end_ = demux::sample_micros(all > cut ? all - cut : 0, rate);
                duration = d->gapless_end_;
            }
        } else if (x.frames) {
            duration = demux::sample_micros(uint64_t{*x.frames} * spf, rate);
        }
    }

    if (!fast_open) {
        if (auto scanned = d->scan_frames(); !scanned) return std::unexpected(std::move(scanned.error()));
    }

    const auto end = stream.data_end ? stream.data_end : stream.reader.length();
    // Duration sources are tried in order: the tag, the scanned count, then the audio bytes over
    // the first frame's bitrate. For example, 1,000,000 bytes at 128000 bit/s is 62,500,000
    // microseconds. The 128-bit products cannot overflow.
    if (!duration && d->frame_count_) {
        duration = demux::sample_micros(static_cast<unsigned __int128>(*d->frame_count_) * spf, rate);
    } else if (!duration && params->bitrate >= 1 && end) {
        const uint64_t bytes = *end > d->data_start_ ? *end - d->data_start_ : 0;
        duration = sat_i64(static_cast<__int128>(bytes) * 8'000'000 / params->bitrate);
    }

    d->info_.tracks.push_back(TrackInfo::new_audio(std::move(params->codec), std::move(params->extradata),
                                                   d->sample_rate_, params->channels, duration));
    d->info_.duration = duration;
    d->info_.tags = std::move(tags);
    return d;
}

}  // namespace slx
