/*
 * Opens one VA-API display for a decoder factory and wraps it in a shared VaDisplay. open_display
 * loads libva and libva-drm, resolves the entry points, then tries render nodes first_node to
 * first_node + node_count - 1 in turn and keeps the first whose DRM display initializes.
 * VaDisplay::open runs this through a DisplayCache, so it happens once per cache. The destructor
 * terminates the display before closing the node.
 */
#include "vaapi/display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace slx::vaapi {

namespace {

DisplayOutcome open_display(const VaPaths& paths) {
    // A library that fails to load ends the attempt before any node is opened.
    auto libva = vaapi::dlopen(paths.libva[0], paths.libva[1]);
    if (!libva) return std::unexpected(libva.error());
    auto libva_drm = vaapi::dlopen(paths.libva_drm[0], paths.libva_drm[1]);
    if (!libva_drm) return std::unexpected(libva_drm.error());
    auto va = load_entry_points(*libva, *libva_drm);
    if (!va) return std::unexpected(va.error());

    // Kept when no node opens or gives a display; a vaInitialize failure replaces it, so the text
    // reports the last node that got that far.
    std::string failure = "no GPU render node (/dev/dri/renderD*)";
    for (uint32_t i = 0; i < paths.node_count; ++i) {
        const std::string node = paths.render_node_prefix + std::to_string(paths.first_node + i);
        const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        VADisplay display = va->vaGetDisplayDRM(fd);
        if (!display) {
            ::close(fd);
            continue;
        }
        int major = 0;
        int minor = 0;
        if (const VAStatus status = va->vaInitialize(display, &major, &minor); status != VA_STATUS_SUCCESS) {
            // The display was never initialized, so there is nothing to terminate.
            failure = "the GPU driver did not start (VA-API status " + std::to_string(status) + ")";
            ::close(fd);
            continue;
        }
        return std::make_shared<VaDisplay>(*va, display, fd);
    }
    return std::unexpected(failure);
}

}  // namespace

DisplayOutcome VaDisplay::open(DisplayCache& cache, const VaPaths& paths) {
    return cache.answer([&] { return open_display(paths); });
}

// Both profiles are queried once here, so has_main and has_main10 only read stored flags.
VaDisplay::VaDisplay(VaEntryPoints va, VADisplay display, int fd) : va_(va), display_(display), fd_(fd) {
    has_main_ = has_vld(profile_hevc_main);
    has_main10_ = has_vld(profile_hevc_main10);
}

VaDisplay::~VaDisplay() {
    va_.vaTerminate(display_);
    ::close(fd_);
}

bool VaDisplay::has_vld(int32_t profile) const {
    // The buffer gets at least one slot, even if the driver reports a maximum of zero or less.
    const int capacity = std::max(va_.vaMaxNumEntrypoints(display_), 1);
    std::vector<VAEntrypoint> entry_points(static_cast<size_t>(capacity));
    int count = 0;
    if (va_.vaQueryConfigEntrypoints(display_, static_cast<VAProfile>(profile), entry_points.data(), &count) !=
        VA_STATUS_SUCCESS)
        return false;
    // The reported count is clamped into the buffer: a negative count lists nothing, and a count
    // of 5 with 3 slots reads only 3.
    const size_t listed = std::min(static_cast<size_t>(std::max(count, 0)), entry_points.size());
    for (size_t i = 0; i < listed; ++i)
        if (entry_points[i] == VAEntrypointVLD) return true;
    return false;
}

}  // namespace slx::vaapi
