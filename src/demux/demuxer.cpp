/*
 * Picks a container reader for a byte source and opens it. identify probes the first bytes. When
 * the probe answers MPEG and the bytes start with "ID3", it walks the chain of ID3v2 headers and
 * probes again behind them, so a file with leading tags can still reach the reader for its real
 * container. Demuxer::open hands the source to the reader for that kind, and open_memory does the
 * same over bytes in memory.
 */
#include "demux/demuxer.hpp"

#include <array>

#include "core/arith.hpp"
#include "demux/flac/flac.hpp"
#include "demux/io.hpp"
#include "demux/mkv/mkv.hpp"
#include "demux/mp4/mp4.hpp"
#include "demux/mpeg/framed.hpp"
#include "demux/ogg/ogg.hpp"
#include "demux/tags/id3v2_header.hpp"
#include "demux/wav/wav.hpp"

namespace slx {

namespace {

// Both framed formats share one reader type, told apart by FrameFormat, and only they receive
// fast_open; any other kind, Unrecognised included, fails as unsupported.
ReaderResult open_reader(ContainerKind kind, SourceReader reader, bool fast_open) {
    switch (kind) {
        case ContainerKind::Mp4: return Mp4Demuxer::open(std::move(reader));
        case ContainerKind::Matroska: return mkv::MkvDemuxer::open(std::move(reader));
        case ContainerKind::Mpeg: return FramedDemuxer::open(std::move(reader), FrameFormat::Mpeg, fast_open);
        case ContainerKind::Flac: return FlacDemuxer::open(std::move(reader));
        case ContainerKind::Ogg: return OggDemuxer::open(std::move(reader));
        case ContainerKind::Wav: return WavDemuxer::open(std::move(reader));
        case ContainerKind::Adts: return FramedDemuxer::open(std::move(reader), FrameFormat::Adts, fast_open);
        default: return fail_unsupported("unrecognised container");
    }
}

}  // namespace

namespace demux {

MediaResult<ContainerKind> identify(MediaSource& source) {
    std::array<uint8_t, demux::probe_size> head{};
    // A short file yields a short count, and the probe sees only the bytes actually read.
    auto count = io::read_full(source, head, 0);
    if (!count) return std::unexpected(std::move(count.error()));
    const auto kind = probe(std::span<const uint8_t>(head).first(*count));
    // Unread bytes of head stay zero, so a file shorter than three bytes cannot match "ID3".
    if (kind != ContainerKind::Mpeg || head[0] != 'I' || head[1] != 'D' || head[2] != '3') return kind;

    uint64_t skip = 0;
    for (;;) {
        // One read per header: a tag that claims more than the file holds
        // comes back short and leaves the file to the MPEG reader.
        std::array<uint8_t, Id3v2Header::size_bytes> header{};
        auto n = source.read_at(skip, header);
        if (!n) return fail_host(std::move(n.error()));
        if (*n < header.size()) return ContainerKind::Mpeg;
        const auto tag = Id3v2Header::parse(header);
        // A header that does not parse ends the chain, leaving skip at the first byte behind the
        // last tag, or at 0 if the first header fails.
        if (!tag) break;
        // A saturating add keeps a huge declared size from wrapping skip back into the file; e.g.
        // a v2.3 header declaring 30 bytes moves skip from 0 to 40.
        skip = sat_add(skip, tag->total_size());
    }
    // Cleared so bytes of the first probe do not linger past a short second read.
    head.fill(0);
    count = io::read_full(source, head, skip);
    if (!count) return std::unexpected(std::move(count.error()));
    const auto behind = probe(std::span<const uint8_t>(head).first(*count));
    // With nothing recognisable behind the tags, the file stays with the MPEG reader.
    return behind == ContainerKind::Unrecognised ? ContainerKind::Mpeg : behind;
}

}  // namespace demux

MediaResult<Demuxer> Demuxer::open(std::unique_ptr<MediaSource> source, bool fast_open) {
    auto kind = demux::identify(*source);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto reader = open_reader(*kind, SourceReader(std::move(source)), fast_open);
    if (!reader) return std::unexpected(std::move(reader.error()));
    return Demuxer(*kind, std::move(*reader));
}

MediaResult<Demuxer> Demuxer::open_memory(std::shared_ptr<const std::vector<uint8_t>> bytes, bool fast_open) {
    return open(std::make_unique<MemorySource>(std::move(bytes)), fast_open);
}

}  // namespace slx
