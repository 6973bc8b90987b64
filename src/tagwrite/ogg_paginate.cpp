// Header packets laid out on new pages.

#include "core/byte_append.hpp"
#include "tagwrite/ogg_impl.hpp"

namespace slx::ogg {

namespace {

constexpr size_t max_lacing = 255;

class PageWriter {
public:
    PageWriter(Pagination& out, uint32_t serial) : out_(out), serial_(serial) {}

    void start(uint8_t header_type) {
        header_type_ = header_type;
        lacing_.clear();
        body_.clear();
        packet_ended_ = false;
    }

    // Lays one packet out, starting new pages as the current one fills.
    void add_packet(ByteView packet) {
        // One value per full 255 bytes plus a last one below 255, which is 0 for a multiple of
        // 255: 510 bytes give 255, 255, 0 and 300 bytes give 255, 45.
        const size_t values = packet.size() / 255 + 1;
        for (size_t i = 0; i < values; ++i) {
            // A page holds at most 255 lacing values; a page cut inside a packet makes the next
            // one continued.
            if (lacing_.size() == max_lacing) {
                finish();
                start(i > 0 ? flag_continued : 0);
            }
            const size_t size = i + 1 < values ? 255 : packet.size() % 255;
            lacing_.push_back(static_cast<uint8_t>(size));
            tagwrite::append(body_, packet.subspan(i * 255, size));
        }
        packet_ended_ = true;
    }

    void finish() {
        const size_t page_start = out_.pages.size();
        tagwrite::append(out_.pages, "OggS");
        out_.pages.push_back(0);
        out_.pages.push_back(header_type_);
        // The granule field is all ones on a page where no packet ends and 0 otherwise.
        append_le(out_.pages, packet_ended_ ? 0 : UINT64_MAX, 8);
        append_le(out_.pages, serial_, 4);
        append_le(out_.pages, out_.page_count++, 4);
        // The CRC field stays zero until store_crc fills it over the finished page.
        append_le(out_.pages, 0, 4);
        out_.pages.push_back(static_cast<uint8_t>(lacing_.size()));
        tagwrite::append(out_.pages, lacing_);
        tagwrite::append(out_.pages, body_);
        store_crc(std::span(out_.pages).subspan(page_start));
    }

private:
    Pagination& out_;
    uint32_t serial_;
    uint8_t header_type_ = 0;
    Bytes lacing_;
    Bytes body_;
    bool packet_ended_ = false;
};

}  // namespace

Pagination paginate(const std::vector<Bytes>& packets, uint32_t serial) {
    Pagination out;
    size_t total = 0;
    for (const Bytes& p : packets) total += p.size() + p.size() / 255 + 1;
    out.pages.reserve(total + 27 * (total / (255 * 255) + 3));
    PageWriter writer(out, serial);
    for (size_t i = 0; i < packets.size(); ++i) {
        // The first packet gets a page of its own with the first-page flag; from the second on
        // packets share pages, a new page starting only when one fills.
        if (i < 2) {
            if (i == 1) writer.finish();
            writer.start(i == 0 ? flag_first : 0);
        }
        writer.add_packet(packets[i]);
    }
    // No packets give no pages and a page count of 0.
    if (!packets.empty()) writer.finish();
    return out;
}

}  // namespace slx::ogg
