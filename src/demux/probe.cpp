/*
 * Identifies a media container by matching fixed byte signatures at the start of a buffer, tested
 * in a set order so the first match wins, and maps each container kind to a lower-case name.
 */
#include "demux/probe.hpp"

#include <cstring>

namespace slx {

std::string_view to_string(ContainerKind kind) {
    switch (kind) {
        case ContainerKind::Mp4: return "mp4";
        case ContainerKind::Matroska: return "matroska";
        case ContainerKind::Mpeg: return "mpeg";
        case ContainerKind::Flac: return "flac";
        case ContainerKind::Ogg: return "ogg";
        case ContainerKind::Wav: return "wav";
        case ContainerKind::Adts: return "adts";
        case ContainerKind::Unrecognised: return "unrecognised";
    }
    // Reached only for a value outside the enumerators, such as a cast from an unknown byte.
    return "unrecognised";
}

namespace demux {

namespace {

// True only when the whole tag fits at the offset. The tag length comes from strlen, so a tag must
// not contain a zero byte.
bool at(std::span<const uint8_t> b, size_t offset, const char* tag) {
    const size_t n = std::strlen(tag);
    return b.size() >= offset + n && std::memcmp(b.data() + offset, tag, n) == 0;
}

}  // namespace

ContainerKind probe(std::span<const uint8_t> b) {
    // Bytes past probe_size are dropped, so no signature is looked for beyond them.
    if (b.size() > probe_size) b = b.first(probe_size);
    // Checked first, so "ftyp" at offset 4 wins even when the file starts with another signature
    // such as "OggS".
    if (at(b, 4, "ftyp")) return ContainerKind::Mp4;
    if (at(b, 0, "\x1A\x45\xDF\xA3")) return ContainerKind::Matroska;
    if (b.size() >= 12 && (at(b, 0, "RIFF") || at(b, 0, "RF64") || at(b, 0, "BW64")) && at(b, 8, "WAVE"))
        return ContainerKind::Wav;
    if (at(b, 0, "fLaC")) return ContainerKind::Flac;
    if (at(b, 0, "OggS")) return ContainerKind::Ogg;
    if (at(b, 0, "ID3")) return ContainerKind::Mpeg;
    // 0xFF starts a frame sync. ADTS needs the top four bits of b[1] set and its two layer bits
    // zero: 0xF1 & 0xF6 is 0xF0. Otherwise MPEG audio needs the top three bits set and a nonzero
    // layer: 0xFB & 0x06 is 2, while 0xE1 gives layer 0 and stays unrecognised.
    if (b.size() >= 2 && b[0] == 0xFF) {
        if ((b[1] & 0xF6) == 0xF0) return ContainerKind::Adts;
        if (b[1] >= 0xE0 && (b[1] & 0x06) != 0) return ContainerKind::Mpeg;
    }
    return ContainerKind::Unrecognised;
}

}  // namespace demux
}  // namespace slx
