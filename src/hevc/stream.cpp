/*
 * Parses the hvcC configuration record and splits length-prefixed packets into NAL-unit spans that
 * point into the caller's buffer, so that buffer must outlive the results. read_hvcc reads the
 * length-prefix size from the record, and split_packet needs that size for every packet.
 */
#include "hevc/stream.hpp"

#include <algorithm>

namespace slx::hevc::hevc_stream {

HvccRecord read_hvcc(std::span<const uint8_t> record) {
    HvccRecord out;
    if (record.size() < 23) return out;
    // The low two bits of byte 21 hold the prefix size minus one, so 0xFD gives 1 + 1 = 2.
    out.nal_length_size = (record[21] & 3) + 1u;
    const unsigned arrays = record[22];
    size_t offset = 23;
    for (unsigned a = 0; a < arrays; ++a) {
        // Each array header is a type byte and then a 16-bit big-endian unit count; a header that
        // does not fit ends the parse.
        if (offset + 3 > record.size()) break;
        const unsigned count = (record[offset + 1] << 8) | record[offset + 2];
        offset += 3;
        for (unsigned i = 0; i < count && offset + 2 <= record.size(); ++i) {
            const size_t length = (size_t{record[offset]} << 8) | record[offset + 1];
            offset += 2;
            // A unit that overruns the record is dropped, but offset still moves past it, so the
            // loop conditions then end the parse.
            if (offset + length <= record.size()) out.nal_units.push_back(record.subspan(offset, length));
            offset += length;
        }
    }
    return out;
}

std::vector<std::span<const uint8_t>> split_packet(std::span<const uint8_t> packet, size_t nal_length_size) {
    // A size of 0 is read as 1 and anything above 4 as 4, so the length always fits in 64 bits.
    const size_t n = nal_length_size == 0 ? 1 : std::min<size_t>(nal_length_size, 4);
    std::vector<std::span<const uint8_t>> units;
    size_t offset = 0;
    while (offset + n <= packet.size()) {
        uint64_t length = 0;
        for (size_t i = 0; i < n; ++i) length = (length << 8) | packet[offset + i];
        offset += n;
        // The length is clamped to the bytes left: a length of 9 with 3 bytes remaining takes 3. A
        // zero length adds no unit, but the prefix is still consumed.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(length, packet.size() - offset));
        if (take > 0) units.push_back(packet.subspan(offset, take));
        offset += take;
    }
    return units;
}

}  // namespace slx::hevc::hevc_stream
