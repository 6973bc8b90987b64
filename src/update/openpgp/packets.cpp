/*
 * Splits OpenPGP data into tagged packets and reads multiprecision integers. split_packets decodes
 * each old- or new-format header into a tag and length, then takes that many bytes as the packet
 * body. Packet bodies and read_mpi results are spans into the input, so the input must outlive
 * them.
 */
#include "update/openpgp/packets.hpp"

namespace slx::openpgp {

std::expected<std::vector<Packet>, std::string> split_packets(std::span<const uint8_t> bytes) {
    std::vector<Packet> packets;
    ByteCursor cursor(bytes);
    while (!cursor.empty()) {
        // The loop runs only while bytes remain, so this read always succeeds.
        const uint8_t first = *cursor.read_u8();
        // Bit 7 must be set in every packet header.
        if ((first & 0x80) == 0) return std::unexpected(std::string("a packet header is not valid"));
        Packet packet;
        uint64_t length = 0;
        // New format: the tag is the low 6 bits. Lengths under 192 take one octet, 192..223 start
        // a two-octet length, and 255 starts a four-byte length.
        if (first & 0x40) {
            packet.tag = first & 0x3F;
            const auto octet = cursor.read_u8();
            if (!octet) return std::unexpected(truncated("a packet header"));
            if (*octet < 192) {
                length = *octet;
            } else if (*octet < 224) {
                const auto second = cursor.read_u8();
                if (!second) return std::unexpected(truncated("a packet header"));
                // For example, octets 0xC5 0x10 give (197 - 192) * 256 + 16 + 192 = 1488.
                length = ((uint64_t{*octet} - 192) << 8) + *second + 192;
            } else if (*octet == 255) {
                const auto four = cursor.read_u32();
                if (!four) return std::unexpected(truncated("a packet header"));
                length = *four;
            } else {
                return std::unexpected(std::string("partial packet lengths are not accepted"));
            }
        } else {
            // Old format: the tag is in bits 5..2, and the low two bits choose a 1-, 2- or 4-byte
            // length; 3 means indeterminate and is refused.
            packet.tag = (first >> 2) & 0x0F;
            switch (first & 3) {
                case 0: {
                    const auto one = cursor.read_u8();
                    if (!one) return std::unexpected(truncated("a packet header"));
                    length = *one;
                    break;
                }
                case 1: {
                    const auto two = cursor.read_u16();
                    if (!two) return std::unexpected(truncated("a packet header"));
                    length = *two;
                    break;
                }
                case 2: {
                    const auto four = cursor.read_u32();
                    if (!four) return std::unexpected(truncated("a packet header"));
                    length = *four;
                    break;
                }
                default: return std::unexpected(std::string("packets of indeterminate length are not accepted"));
            }
        }
        const auto body = cursor.take(length);
        // A length that runs past the remaining bytes is refused rather than cut short.
        if (!body) return std::unexpected(std::string("a packet is longer than the data that holds it"));
        packet.body = *body;
        packets.push_back(packet);
    }
    return packets;
}

// The bit count is rounded up to whole bytes: 2048 bits give 256 bytes, 263 give 33, and 0 gives
// an empty span. Leading zero bytes are not checked.
std::expected<std::span<const uint8_t>, std::string> read_mpi(ByteCursor& cursor) {
    const auto bits = cursor.read_u16();
    if (!bits) return std::unexpected(truncated("a number"));
    const auto value = cursor.take((size_t{*bits} + 7) / 8);
    if (!value) return std::unexpected(std::string("a number is longer than the data that holds it"));
    return *value;
}

}  // namespace slx::openpgp
