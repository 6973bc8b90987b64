#pragma once

// Where libva and the GPU's render nodes are looked for. The program always
// uses the defaults; only tests point them at a fake library and at plain
// files standing in for render nodes.

#include <array>
#include <cstdint>
#include <string>

namespace slx::vaapi {

struct VaPaths {
    // Each library is tried by its versioned name, then by its plain one.
    std::array<std::string, 2> libva{"libva.so.2", "libva.so"};
    std::array<std::string, 2> libva_drm{"libva-drm.so.2", "libva-drm.so"};
    // Node n is the prefix followed by n in decimal.
    std::string render_node_prefix = "/dev/dri/renderD";
    uint32_t first_node = 128;
    uint32_t node_count = 8;
};

}  // namespace slx::vaapi
