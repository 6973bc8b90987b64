// slx-draw viz DIR FILE [--scene N] [--palette P] [--window WxH] [--fps F] [--frames K] [--calm]
// decodes FILE's first audio track, analyses it as the session would, and
// renders the visualizer as the App paces it: the clock starts at the first
// analysis frame and steps 1/F s; before each picture the frames up to the
// clock go to update and the newest 2,048 mono samples up to it to render.
// Per picture it prints "frame=K t_us=T width=W height=H md5=M" and writes
// DIR/frame-K.png.

#include "viz.hpp"

#include <openssl/evp.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>

#include "../common/audio_track.hpp"
#include "core/arith.hpp"
#include "core/dsp/analyzer.hpp"
#include "host/png_write.hpp"
#include "viz/renderer.hpp"

namespace slx::draw {

namespace {

constexpr size_t samples_shown = 2'048;

struct Options {
    std::string dir, file;
    uint8_t scene = 0, palette = 0;
    uint32_t window_width = 1920, window_height = 1080;
    uint32_t fps = 33;
    uint64_t frames = 100;
    bool calm = false;
};

// The sound as the visualizer gets it: analysis frames, and mono samples
// with the media time of each.
struct Heard {
    std::vector<AnalysisFrame> frames;
    std::vector<float> mono;
    std::vector<int64_t> mono_time;
};

template <class T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> parse(const std::vector<std::string>& args, Options& o) {
    std::vector<std::string> places;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--calm") {
            o.calm = true;
            continue;
        }
        if (!a.starts_with("--")) {
            places.push_back(a);
            continue;
        }
        if (i + 1 == args.size()) return a + " needs a value";
        const std::string& v = args[++i];
        bool ok = true;
        if (a == "--scene") {
            const auto n = number<uint8_t>(v);
            ok = n && *n < viz::scene_count;
            o.scene = n.value_or(0);
        } else if (a == "--palette") {
            const auto n = number<uint8_t>(v);
            ok = n && *n < viz::palette_count;
            o.palette = n.value_or(0);
        } else if (a == "--window") {
            const size_t x = v.find('x');
            const auto w = number<uint32_t>(std::string_view(v).substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : number<uint32_t>(std::string_view(v).substr(x + 1));
            ok = w && h;
            o.window_width = w.value_or(0);
            o.window_height = h.value_or(0);
        } else if (a == "--fps") {
            const auto n = number<uint32_t>(v);
            ok = n && *n > 0;
            o.fps = n.value_or(1);
        } else if (a == "--frames") {
            const auto n = number<uint64_t>(v);
            ok = n.has_value();
            o.frames = n.value_or(0);
        } else {
            return "unknown option " + a;
        }
        if (!ok) return "bad value for " + a + ": " + v;
    }
    if (places.size() != 2) return "viz takes DIR FILE";
    o.dir = places[0];
    o.file = places[1];
    return std::nullopt;
}

// The clock of the last picture, `span_us` after the first analysis frame.
// Only the sound up to it is kept, so a long file costs no more memory than
// the pictures need.
std::expected<Heard, std::string> listen(const std::string& file, int64_t span_us) {
    Heard heard;
    std::optional<Analyzer> analyzer;
    uint32_t analyzer_rate = 0;
    std::optional<int64_t> last_us;
    const auto take = [&](const AudioChunk& chunk) {
        if (!analyzer || chunk.sample_rate != analyzer_rate) {
            analyzer.emplace(chunk.sample_rate);
            analyzer_rate = chunk.sample_rate;
        }
        // The first frame's time is the first chunk's.
        if (!last_us) last_us = sat_add(chunk.pts, span_us);
        analyzer->push(chunk.samples, chunk.channels, chunk.pts, heard.frames);
        while (!heard.frames.empty() && heard.frames.back().time_us > *last_us) heard.frames.pop_back();
        const size_t ch = std::max<size_t>(chunk.channels, 1);
        const uint32_t rate = std::max<uint32_t>(chunk.sample_rate, 1);
        for (size_t f = 0; f < chunk.samples.size() / ch; ++f) {
            const int64_t time = sat_add(chunk.pts, sat_i64(static_cast<__int128>(f) * 1'000'000 / rate));
            if (time > *last_us) break;
            float sum = 0.0f;
            for (size_t c = 0; c < ch; ++c) sum += analysable_sample(chunk.samples[f * ch + c]);
            heard.mono.push_back(ch < 2 ? sum : sum / static_cast<float>(ch));
            heard.mono_time.push_back(time);
        }
    };
    if (auto track = tools::decode_first_audio_track(file, take); !track) return std::unexpected(track.error());
    return heard;
}

std::string md5_hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace

int viz(const std::vector<std::string>& args) {
    Options o;
    if (auto reason = parse(args, o)) {
        std::cerr << "slx-draw: " << *reason << "\n";
        return 2;
    }
    const int64_t span_us = o.frames == 0 ? 0 : sat_i64(static_cast<__int128>(o.frames - 1) * 1'000'000 / o.fps);
    auto heard = listen(o.file, span_us);
    if (!heard) {
        std::cerr << "slx-draw: " << heard.error() << "\n";
        return 1;
    }
    VizRenderer renderer;
    renderer.set_scene(o.scene);
    renderer.set_palette(o.palette);
    const int64_t start = heard->frames.empty() ? 0 : heard->frames.front().time_us;
    size_t next_frame = 0, heard_samples = 0;
    for (uint64_t k = 0; k < o.frames; ++k) {
        const int64_t t = sat_add(start, sat_i64(static_cast<__int128>(k) * 1'000'000 / o.fps));
        for (; next_frame < heard->frames.size() && heard->frames[next_frame].time_us <= t; ++next_frame)
            renderer.update(heard->frames[next_frame], o.calm);
        while (heard_samples < heard->mono.size() && heard->mono_time[heard_samples] <= t) ++heard_samples;
        const size_t first = heard_samples - std::min(heard_samples, samples_shown);
        const std::span<const float> samples(heard->mono.data() + first, heard_samples - first);
        renderer.render(o.window_width, o.window_height, {samples, t, true, o.calm});
        const auto width = static_cast<uint32_t>(renderer.width()), height = static_cast<uint32_t>(renderer.height());
        std::printf("frame=%llu t_us=%lld width=%u height=%u md5=%s\n", static_cast<unsigned long long>(k),
                    static_cast<long long>(t), width, height, md5_hex(renderer.canvas()).c_str());
        const std::string path = o.dir + "/frame-" + std::to_string(k) + ".png";
        if (auto error = png::write_rgba(path, width, height, renderer.canvas())) {
            std::cerr << "slx-draw: could not write " << path << ": " << *error << "\n";
            return 1;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace slx::draw
