/*
 * Hands out queued header packets first, then timed audio packets, and only when both queues are
 * empty reads the next page at read_pos_. Pages of other serials are skipped.
 */
#include "demux/ogg/ogg.hpp"

namespace slx {

MediaResult<std::optional<Packet>> OggDemuxer::read_packet() {
    for (;;) {
        if (!header_queue_.empty()) {
            Packet p = std::move(header_queue_.front());
            header_queue_.pop_front();
            return p;
        }
        if (!packets_.empty()) {
            Packet p = std::move(packets_.front());
            packets_.pop_front();
            return p;
        }
        if (ended_) return std::nullopt;
        auto read = ogg::read_page(source_, read_pos_);
        if (!read) return std::unexpected(std::move(read.error()));
        if (!*read) return std::nullopt;
        const OggPage& page = **read;
        read_pos_ = page.end;
        // A first page starts a new link only after this link has timed some samples, so first
        // pages met before any audio, such as other streams' first pages, are treated as ordinary
        // pages.
        if (page.first() && running_sample_ && *running_sample_ > 0) {
            if (auto entered = enter_link_at(page); !entered) return std::unexpected(std::move(entered.error()));
            continue;
        }
        if (page.serial != serial_) continue;
        time_packets(ogg::split_packets(partial_, page), page);
    }
}

}  // namespace slx
