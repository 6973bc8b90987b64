#include <cstdio>

#include "commands.hpp"
#include "host/source.hpp"

namespace slx::probe {

int fail(const std::string& message) {
    std::fprintf(stderr, "slx-probe: %s\n", message.c_str());
    return exit_failure;
}

int fail_usage(const std::string& message) {
    std::fprintf(stderr,
                 "slx-probe: %s\n"
                 "usage: slx-probe tracks FILE\n"
                 "       slx-probe packets FILE [--track ID] [--seek US]\n"
                 "       slx-probe loudness FILE\n"
                 "       slx-probe decode-audio FILE\n"
                 "       slx-probe decode-video FILE [--inline] [--threads N]\n",
                 message.c_str());
    return exit_usage;
}

const TrackInfo* first_track(const Demuxer& demuxer, TrackKind kind) {
    for (const auto& t : demuxer.tracks()) {
        if (t.kind == kind) return &t;
    }
    return nullptr;
}

std::optional<Demuxer> open_media(const std::string& path) {
    auto source = host::open_media(MediaPath{path});
    if (!source) {
        fail(source.error());
        return std::nullopt;
    }
    auto demuxer = Demuxer::open(std::move(*source), false);
    if (!demuxer) {
        fail(demuxer.error().to_string());
        return std::nullopt;
    }
    return std::move(*demuxer);
}

}  // namespace slx::probe
