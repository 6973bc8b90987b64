#include "testing/video_fixture.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/byte_cursor.hpp"
#include "core/plane_copy.hpp"
#include "core/time.hpp"

namespace slx::test {

namespace {

[[noreturn]] void die(const std::string& path, const char* what) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), what);
    std::abort();
}

}  // namespace

std::vector<Packet> read_ivf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die(path, "cannot open");
    const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ByteCursor c(data);
    auto magic = c.take(4);
    if (!magic || std::string(magic->begin(), magic->end()) != "DKIF") die(path, "not an IVF file");
    (void)c.skip(4 + 4 + 4);
    const auto den = c.read_u32_le();
    const auto num = c.read_u32_le();
    if (!den || !num || *den == 0 || !c.skip(8)) die(path, "bad IVF header");
    const TimeBase tb{*num, *den};
    std::vector<Packet> packets;
    while (!c.empty()) {
        const auto size = c.read_u32_le();
        const auto ticks = c.read_u64_le();
        if (!size || !ticks) die(path, "truncated frame header");
        const auto bytes = c.take(*size);
        if (!bytes) die(path, "truncated frame");
        Packet p;
        p.data.assign(bytes->begin(), bytes->end());
        p.pts = p.dts = time::to_micros(tb, static_cast<int64_t>(*ticks));
        p.track_id = 1;
        p.key_frame = packets.empty();
        packets.push_back(std::move(p));
    }
    return packets;
}

std::string frame_md5(const VideoFrame& frame) {
    const auto bytes = pack_planes(frame);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

Decoded decode_all(VideoDecoder& decoder, const std::vector<Packet>& packets) {
    Decoded out;
    auto collect = [&] {
        while (auto frame = decoder.receive_frame()) out.frames.push_back(std::move(*frame));
    };
    for (const Packet& p : packets) {
        if (auto r = decoder.send_packet(p); !r) out.errors.push_back(r.error());
        collect();
    }
    if (auto r = decoder.drain(); !r) out.errors.push_back(r.error());
    while (decoder.queued() > 0) {
        collect();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    collect();
    return out;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) die(path, "cannot open");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace slx::test
