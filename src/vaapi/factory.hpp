#pragma once

// The host's VA-API provider: opens the display on first use and makes the
// HEVC decoders that decode on the GPU.

#include <memory>
#include <optional>
#include <string>

#include "core/decoder/hardware_provider.hpp"
#include "vaapi/display.hpp"
#include "vaapi/va_paths.hpp"

namespace slx::vaapi {

class VaapiFactory final : public HardwareVideoProvider {
public:
    VaapiFactory() = default;
    // Tests point the factory at a fake libva and stand-in render nodes.
    explicit VaapiFactory(VaPaths paths) : paths_(std::move(paths)) {}

    std::string name() const override { return "VA-API"; }
    std::optional<std::string> probe(const TrackInfo& track) override;
    MediaResult<std::unique_ptr<VideoDecoder>> create(const TrackInfo& track) override;

private:
    VaPaths paths_;
    DisplayCache cache_;
};

}  // namespace slx::vaapi
