#include "demux/ogg/ogg_page.hpp"

#include <algorithm>
#include <cstring>

#include "core/arith.hpp"

namespace slx::ogg {

namespace {

constexpr size_t header_size = 27;
constexpr size_t max_header_size = header_size + 255;

bool is_capture(std::span<const uint8_t> b, size_t at) { return std::memcmp(b.data() + at, "OggS", 4) == 0; }

}  // namespace

MediaResult<std::optional<OggPage>> read_page(OggPageSource& source, uint64_t pos) {
    // A candidate that does not fit in the source is no page: a packet may
    // carry bytes that look like a page header, so the search goes on one
    // byte later, as it does after a bad capture pattern.
    for (;; pos = sat_add<uint64_t>(pos, 1)) {
        std::span<const uint8_t> head;
        for (;;) {
            auto view = io::fill_buffer(source.buffer, source.reader, pos, max_header_size);
            if (!view) return std::unexpected(std::move(view.error()));
            head = *view;
            if (head.size() < header_size) return std::nullopt;
            if (is_capture(head, 0) && head[4] == 0) break;
            size_t k = 1;
            while (k + 4 <= head.size() && !is_capture(head, k)) ++k;
            // Not found: step so that a pattern cut by the end of the view is met again.
            pos = sat_add<uint64_t>(pos, k + 4 <= head.size() ? k : head.size() - 3);
        }

        OggPage page;
        page.start = pos;
        page.flags = head[5];
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = (granule << 8) | head[6 + static_cast<size_t>(i)];
        if ((granule >> 48) == 0) page.granule = static_cast<int64_t>(granule);
        page.serial =
            uint32_t{head[14]} | (uint32_t{head[15]} << 8) | (uint32_t{head[16]} << 16) | (uint32_t{head[17]} << 24);
        const size_t segments = head[26];
        if (head.size() < header_size + segments) continue;
        page.lacing.assign(head.begin() + header_size, head.begin() + static_cast<ptrdiff_t>(header_size + segments));

        size_t body_size = 0;
        for (uint8_t v : page.lacing) body_size += v;
        const uint64_t body_start = sat_add<uint64_t>(pos, header_size + segments);
        auto body = io::fill_buffer(source.buffer, source.reader, body_start, body_size);
        if (!body) return std::unexpected(std::move(body.error()));
        if (body->size() < body_size) continue;
        page.body.assign(body->begin(), body->end());
        page.end = sat_add<uint64_t>(body_start, body_size);
        return page;
    }
}

std::vector<std::vector<uint8_t>> split_packets(std::vector<uint8_t>& partial, const OggPage& page) {
    if (!page.continued()) partial.clear();
    std::vector<std::vector<uint8_t>> packets;
    size_t offset = 0;
    for (uint8_t v : page.lacing) {
        const size_t take = std::min<size_t>(v, page.body.size() - offset);
        if (partial.size() + take > io::max_read) partial.clear();  // no audio packet is this large
        partial.insert(partial.end(), page.body.begin() + static_cast<ptrdiff_t>(offset),
                       page.body.begin() + static_cast<ptrdiff_t>(offset + take));
        offset += take;
        if (v < 255) packets.push_back(std::exchange(partial, {}));
    }
    return packets;
}

}  // namespace slx::ogg
