/*
 * Opens an Ogg audio file by finding its first Vorbis, Opus or FLAC stream, turning that stream's
 * header packets into a track, and estimating the duration from granule positions near the end of
 * the file. When the end of the file shows a second stream, every page is walked so that each
 * chained link is recorded with its own codec state, start page and time offset. links_ holds the
 * links and link_at_ maps each start page to its index. select_link copies one link into the
 * current fields (serial_, codec_, sample_rate_, data_start_, time_offset_) that reading and
 * seeking use. During reading, enter_link_at switches to a link that is already known or adds a
 * new one.
 */
#include "demux/ogg/ogg.hpp"

#include <algorithm>

#include "core/arith.hpp"
#include "demux/sample_time.hpp"

namespace slx {

namespace {

// The tail scan first reads from 128 KiB before the end and moves its start back 1 MiB per retry.
// It gives up once the start lies more than 4 MiB before the end. max_chain_pages caps how many
// pages walk_chain reads.
constexpr uint64_t tail_window = 131072;
constexpr uint64_t tail_step = 1048576;
constexpr uint64_t max_tail_span = 4194304;
constexpr int max_chain_pages = 4'000'000;

}  // namespace

ReaderResult OggDemuxer::open(SourceReader reader) {
    std::unique_ptr<OggDemuxer> state(new OggDemuxer(std::move(reader)));
    if (auto done = state->read_headers_and_duration(); !done) return std::unexpected(std::move(done.error()));
    return state;
}

MediaResult<void> OggDemuxer::read_headers_and_duration() {
    // Passing seen_serials_ records the serial of every first page met here, so detect_chain can
    // later tell an unfamiliar stream at the tail from the streams seen at open.
    auto found = ogg::find_stream(source_, 0, &seen_serials_);
    if (!found) return std::unexpected(std::move(found.error()));
    // A stream cut before all its header packets arrive also lands here, because find_stream then
    // runs out of pages and returns nullopt.
    if (!*found) return fail_unsupported("no Vorbis, Opus or FLAC stream in the Ogg file");
    OggStreamHeaders& headers = **found;

    auto setup = ogg::codec_setup(headers.kind, headers.packets, info_.tags);
    if (!setup) return std::unexpected(std::move(setup.error()));
    codec_ = setup->state;
    sample_rate_ = setup->sample_rate;
    // data_start is the first byte after the last header page, or the start of the page holding
    // the first FLAC audio frame.
    data_start_ = read_pos_ = headers.data_start;
    serial_ = headers.serial;
    info_.tracks.push_back(TrackInfo::new_audio(setup->codec, std::move(setup->codec_data), setup->sample_rate,
                                                setup->channels, std::nullopt));

    // find_duration reads serial_, codec_, sample_rate_ and data_start_, so it must run after they
    // are set above. Its total_samples_ becomes the first link's sample count.
    find_duration();
    // The first link starts at page 0 with time offset 0.
    links_.push_back(OggLink{total_samples_, std::move(headers.packets), codec_, 0, data_start_, sample_rate_, 0,
                             serial_, headers.kind});
    // The walk over the whole file runs only when the tail shows a stream other than the first
    // one.
    if (detect_chain()) walk_chain();
    // Indexing links by start page lets enter_link_at reuse a link found here instead of searching
    // its headers again during playback.
    for (size_t i = 0; i < links_.size(); ++i) link_at_.emplace(links_[i].start_page, i);
    // select_link does not move read_pos_, so reading is pointed back at the first link's audio
    // afterwards.
    select_link(0);
    read_pos_ = data_start_;
    return {};
}

void OggDemuxer::find_duration() {
    const auto length = source_.reader.length();
    if (!length) return;
    // The window is clamped to data_start_, so header pages are never scanned. For example, a
    // 100000-byte file gives max(0, data_start_).
    uint64_t window = std::max(*length > tail_window ? *length - tail_window : 0, data_start_);
    for (;;) {
        std::optional<int64_t> last;
        for (uint64_t pos = window;;) {
            auto page = ogg::read_page(source_, pos);
            if (!page || !*page) break;
            // Only pages of the chosen serial with a granule count; pages whose granule is -1 or
            // 2^48 and above read as absent and are passed over.
            if ((*page)->serial == serial_ && (*page)->granule) last = (*page)->granule;
            pos = (*page)->end;
        }
        if (last) {
            // The last granule includes the Opus pre-skip. For example, a last granule of 48312
            // with pre-skip 312 gives 48000 samples, which is 1 s at 48 kHz. total_samples_ keeps
            // any negative result, but the duration clamps it to 0.
            total_samples_ = *last - static_cast<int64_t>(ogg::pre_skip(codec_));
            info_.duration = demux::sample_micros(std::max<int64_t>(*total_samples_, 0), sample_rate_);
            info_.tracks[0].duration = info_.duration;
            return;
        }
        // With a 10 MiB file, windows start 131072, 1179648, 2228224, 3276800 and 4325376 bytes
        // before the end. After the fifth scan finds nothing, the span passes 4194304 and the
        // search stops. Each scan reads to the end of the file.
        if (window <= data_start_ || *length - window > max_tail_span) return;
        window = std::max(window > tail_step ? window - tail_step : 0, data_start_);
    }
}

// Returns true at the first tail page whose serial was not seen at open, or at a first-flagged
// page after the audio start, which marks a stream restarted with a known serial. It returns false
// when the tail ends or a read fails.
bool OggDemuxer::detect_chain() {
    const auto length = source_.reader.length();
    if (!length) return false;
    for (uint64_t pos = std::max(*length > tail_window ? *length - tail_window : 0, data_start_);;) {
        auto page = ogg::read_page(source_, pos);
        if (!page || !*page) return false;
        const OggPage& p = **page;
        const bool known = std::find(seen_serials_.begin(), seen_serials_.end(), p.serial) != seen_serials_.end();
        if (!known || (p.first() && p.start > data_start_)) return true;
        pos = p.end;
    }
}

// The link's sample count is its last granule minus the Opus pre-skip, clamped to 0. It is left
// empty when the link showed no granule.
void OggDemuxer::close_link(OggLink& link, std::optional<int64_t> last_granule) const {
    link.total_samples.reset();
    if (last_granule)
        link.total_samples = std::max<int64_t>(*last_granule - static_cast<int64_t>(ogg::pre_skip(link.codec)), 0);
}

// Reads every page from the first link's audio. A first page whose stream has the same codec kind
// as the first link closes the current link and opens a new one, and the scan then jumps to that
// link's audio start, so its header pages are not read as audio. Links of another codec kind are
// not split off. Their pages differ in serial and are passed over.
void OggDemuxer::walk_chain() {
    std::vector<OggLink> walked{links_.front()};
    std::optional<int64_t> last_granule;
    uint64_t pos = walked.front().data_start;
    for (int n = 0; n < max_chain_pages; ++n) {
        auto read = ogg::read_page(source_, pos);
        if (!read || !*read) break;
        const OggPage& page = **read;
        pos = page.end;
        OggLink& current = walked.back();
        // page.start > current.data_start keeps first pages placed before the current link's
        // audio, such as other streams' first pages grouped at its start, from opening a link.
        if (page.first() && page.start > current.data_start && ogg::starts_codec(page)) {
            // search_budget_ is shared with enter_link_at, so all searches for later links'
            // headers together pass over a bounded number of pages.
            auto headers = ogg::find_stream(source_, page.start, nullptr, &search_budget_);
            if (headers && *headers) {
                // Tags of later links are parsed into a discarded set; the file's tags come only
                // from the first link.
                MediaTags scratch;
                auto setup = ogg::codec_setup((*headers)->kind, (*headers)->packets, scratch);
                if (setup && (*headers)->kind == walked.front().kind) {
                    close_link(current, last_granule);
                    // The new link's offset is the current offset plus the current link's length.
                    // For example, a first link of 48000 samples at 48 kHz with offset 0 gives the
                    // second link 1,000,000 µs. A link without a sample count adds 0.
                    const int64_t offset = sat_add(
                        current.time_offset,
                        current.total_samples ? demux::sample_micros(*current.total_samples, current.sample_rate) : 0);
                    walked.push_back(OggLink{std::nullopt, std::move((*headers)->packets), setup->state, page.start,
                                             (*headers)->data_start, setup->sample_rate, offset, (*headers)->serial,
                                             (*headers)->kind});
                    pos = walked.back().data_start;
                    last_granule.reset();
                    continue;
                }
            }
        }
        // Only the current link's own serial feeds its last granule.
        if (page.serial == current.serial && page.granule) last_granule = page.granule;
    }
    close_link(walked.back(), last_granule);
    // Only a chain replaces the tail-based duration, with the sum of every link's length; links
    // without a sample count add nothing.
    if (walked.size() > 1) {
        int64_t total = 0;
        for (const auto& link : walked)
            total = sat_add(total, demux::sample_micros(link.total_samples.value_or(0), link.sample_rate));
        info_.duration = total;
        info_.tracks[0].duration = total;
        // total_samples_ goes back to the first link's count because the tail scan may have read
        // the last link's granule.
        total_samples_ = walked.front().total_samples;
    }
    links_ = std::move(walked);
}

// Loads a link into the current fields and clears the running sample count and any partial packet,
// so timing restarts. Callers must set read_pos_ themselves.
void OggDemuxer::select_link(size_t index) {
    const OggLink& link = links_[index];
    link_index_ = index;
    serial_ = link.serial;
    codec_ = link.codec;
    total_samples_ = link.total_samples;
    time_offset_ = link.time_offset;
    sample_rate_ = link.sample_rate;
    data_start_ = link.data_start;
    running_sample_.reset();
    partial_.clear();
}

// Vorbis links queue all their header packets; Opus and FLAC links queue only the first. Each
// packet carries the link's time offset as pts. For an Opus link after the first, when requested,
// the packet's duration is the pre-skip at 48 kHz. For example, a pre-skip of 312 gives 6500 µs.
void OggDemuxer::queue_headers(bool pre_skip_request) {
    const OggLink& link = links_[link_index_];
    const size_t count = link.kind == OggCodecKind::Vorbis ? link.header_packets.size() : 1;
    for (size_t i = 0; i < count && i < link.header_packets.size(); ++i) {
        Packet p;
        p.data = link.header_packets[i];
        p.pts = p.dts = link.time_offset;
        p.track_id = 1;
        p.key_frame = true;
        if (link.kind == OggCodecKind::Opus && pre_skip_request && link_index_ > 0)
            p.duration = demux::sample_micros(static_cast<int64_t>(ogg::pre_skip(link.codec)), 48000);
        header_queue_.push_back(std::move(p));
    }
}

// Called by read_packet at a first page met after audio. A known start page selects its link and
// restarts at its audio. An unknown one is searched for headers. No headers on the current serial
// ends the stream, while no headers on another serial is ignored. A failed setup or a different
// codec kind ends the stream. Otherwise a new link is added.
MediaResult<void> OggDemuxer::enter_link_at(const OggPage& page) {
    if (const auto known = link_at_.find(page.start); known != link_at_.end()) {
        select_link(known->second);
        read_pos_ = data_start_;
        queue_headers(true);
        return {};
    }
    std::optional<OggStreamHeaders> headers;
    if (ogg::starts_codec(page)) {
        auto found = ogg::find_stream(source_, page.start, nullptr, &search_budget_);
        if (!found) return std::unexpected(std::move(found.error()));
        headers = std::move(*found);
    }
    if (!headers) {
        if (page.serial == serial_) ended_ = true;
        return {};
    }
    MediaTags scratch;
    auto setup = ogg::codec_setup(headers->kind, headers->packets, scratch);
    if (!setup || headers->kind != links_[link_index_].kind) {
        ended_ = true;
        return {};
    }
    // running_sample_ is set here, because read_packet calls this only when it is above 0. For
    // example, running 48312 with pre-skip 312 plays 48000 samples, adding 1 s at 48 kHz to the
    // offset.
    const int64_t played = std::max<int64_t>(sat_sub(*running_sample_, static_cast<int64_t>(ogg::pre_skip(codec_))), 0);
    const int64_t offset = sat_add(time_offset_, demux::sample_micros(played, sample_rate_));
    links_.push_back(OggLink{std::nullopt, std::move(headers->packets), setup->state, page.start, headers->data_start,
                             setup->sample_rate, offset, headers->serial, headers->kind});
    // Registering the page lets a later pass, such as after a seek back, reuse this link.
    link_at_.emplace(page.start, links_.size() - 1);
    select_link(links_.size() - 1);
    read_pos_ = data_start_;
    queue_headers(true);
    return {};
}

}  // namespace slx
