#pragma once

// A decoder's VA-API context: the configuration, surfaces and context for the
// stream's size and depth, made at the first picture and again when these
// change, and the image pictures are read back through.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.hpp"
#include "hevc/params/sps.hpp"
#include "vaapi/display.hpp"
#include "vaapi/surfaces.hpp"

namespace slx::vaapi {

class VaDecoderState {
public:
    explicit VaDecoderState(std::shared_ptr<VaDisplay> display);
    VaDecoderState(const VaDecoderState&) = delete;
    VaDecoderState& operator=(const VaDecoderState&) = delete;
    // Destroys the image, the context, the surfaces and the configuration.
    ~VaDecoderState();

    // A context fitting the SPS (the current one when its size and profile
    // match) and a free surface of it for the next picture.
    MediaResult<std::shared_ptr<SurfaceLease>> setup_context(const hevc::HevcSps& sps);

    bool has_context() const { return surfaces_.has_value(); }
    const VaDisplay& display() const { return *display_; }
    uint32_t context() const { return context_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool ten_bit() const { return profile_ == profile_hevc_main10; }
    // The context's read-back image in the format `fourcc`, made at its
    // first use and kept while the context lives.
    MediaResult<VAImage> read_back_image(uint32_t fourcc);

private:
    enum class SetupFailure { Unsupported, Failed };
    std::expected<void, SetupFailure> build(const hevc::HevcSps& sps, int32_t profile, uint32_t rt_format);
    void tear_down();

    std::shared_ptr<VaDisplay> display_;
    std::shared_ptr<SurfacePool> pool_ = std::make_shared<SurfacePool>();
    std::optional<std::vector<VASurfaceID>> surfaces_;  // none: no context
    std::optional<VAImage> image_;
    VAConfigID config_ = VA_INVALID_ID;
    VAContextID context_ = VA_INVALID_ID;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    int32_t profile_ = 0;
};

// The first image format of the driver with this fourcc; none when it has
// none, an error when the driver cannot be asked.
MediaResult<std::optional<VAImageFormat>> find_image_format(const VaDisplay& display, uint32_t fourcc);

// The image format a picture of this depth is read back in: P010 or NV12.
inline uint32_t read_back_fourcc(const hevc::HevcSps& sps) {
    return sps.bit_depth_luma == 10 ? VA_FOURCC_P010 : VA_FOURCC_NV12;
}

}  // namespace slx::vaapi
