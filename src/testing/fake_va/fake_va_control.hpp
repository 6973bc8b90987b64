#pragma once

// The control face of the fake libva the VA-API tests load in place of the
// real one: what the "driver" offers, which call fails, and what it saw.
// The test opens the same library file with dlopen and asks it for this
// record through slx_fakeva_control().

#include <va/va.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace slx::test {

// The samples the fake decodes a picture of POC `poc` to: a pattern the
// read-back, its cropping and the output order can be checked against.
inline uint32_t fakeva_luma(int32_t poc, uint32_t x, uint32_t y, int bits) {
    return static_cast<uint32_t>(7 * poc + static_cast<int64_t>(x) + 3 * static_cast<int64_t>(y)) & ((1u << bits) - 1);
}
inline uint32_t fakeva_cb(int32_t poc, uint32_t x, uint32_t y, int bits) {
    return static_cast<uint32_t>(poc + static_cast<int64_t>(x) + 2 * static_cast<int64_t>(y)) & ((1u << bits) - 1);
}
inline uint32_t fakeva_cr(int32_t poc, uint32_t x, uint32_t y, int bits) {
    return static_cast<uint32_t>(5 * poc + 2 * static_cast<int64_t>(x) + static_cast<int64_t>(y)) & ((1u << bits) - 1);
}

struct FakeVaCall {
    std::string name;
    std::vector<int64_t> args;  // the main arguments, ids and sizes
};

// A buffer as the decoder created it, kept after it is destroyed.
struct FakeVaBuffer {
    uint32_t id = 0;
    int type = 0;
    uint32_t size = 0;
    uint32_t elements = 0;
    std::vector<uint8_t> bytes;
};

struct FakeVaSurface {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rt_format = 0;
    bool decoded = false;
    int32_t poc = 0;  // of the picture decoded into it; the pattern is made from it
};

// One picture as vaEndPicture saw it: its target and the buffers rendered.
struct FakeVaPicture {
    uint32_t surface = 0;
    std::vector<uint32_t> buffers;
};

struct FakeVaLive {
    int configs = 0;
    int contexts = 0;
    int surfaces = 0;
    int buffers = 0;
    int images = 0;
    int mappings = 0;
    int total() const { return configs + contexts + surfaces + buffers + images + mappings; }
};

struct FakeVaFailure {
    std::string call;
    int nth = 1;  // counted from 1 since the last reset
    VAStatus status = VA_STATUS_ERROR_OPERATION_FAILED;
};

struct FakeVaControl {
    // What the driver offers: entry points by profile, the render-target
    // formats of vaGetConfigAttributes, the image formats.
    std::map<int, std::vector<int>> entry_points;
    uint32_t rt_formats = VA_RT_FORMAT_YUV420 | VA_RT_FORMAT_YUV420_10;
    std::vector<uint32_t> image_fourccs{VA_FOURCC_NV12, VA_FOURCC_P010};
    // Image rows are this many bytes longer than the width needs; a
    // negative value makes them shorter.
    int pitch_padding = 64;
    uint32_t plane_gap = 0;  // bytes between the luma and the chroma plane

    std::vector<FakeVaFailure> failures;

    // What it saw.
    std::vector<FakeVaCall> calls;
    std::vector<FakeVaBuffer> created_buffers;
    std::vector<FakeVaPicture> pictures;
    std::map<uint32_t, FakeVaSurface> surfaces;  // live ones
    FakeVaLive live;
    // Surfaces named after they were destroyed (or never made): as target,
    // reference, or in a sync or read-back.
    int dead_surface_uses = 0;

    // Back to a driver offering Main and Main 10 with nothing seen.
    void reset() {
        *this = FakeVaControl{};
        entry_points = {{VAProfileHEVCMain, {VAEntrypointVLD}}, {VAProfileHEVCMain10, {VAEntrypointVLD}}};
    }

    size_t count(std::string_view name) const {
        size_t n = 0;
        for (const auto& call : calls) n += call.name == name;
        return n;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(call.name);
        return out;
    }
};

}  // namespace slx::test

extern "C" slx::test::FakeVaControl* slx_fakeva_control();
