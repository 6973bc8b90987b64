/*
 * Keeps the VA-API decode state for HEVC streams on a shared display: a config, a set of surfaces,
 * a decode context and at most one cached read-back image. setup_context reuses the existing
 * context when width, height and profile match; otherwise it tears the state down, builds a new
 * one and then leases a surface from pool_. build creates config, surfaces and context in that
 * order, undoes earlier steps when a later one fails, and stores members only when all succeed.
 * surfaces_ holding a value marks a live context, and read_back_image creates its image lazily
 * from that context's size.
 */
#include "vaapi/context.hpp"

#include <algorithm>

#include "vaapi/status.hpp"

namespace slx::vaapi {

MediaResult<std::optional<VAImageFormat>> find_image_format(const VaDisplay& display, uint32_t fourcc) {
    const VaEntryPoints& va = display.va();
    // The maximum reported by the driver may be zero or negative, so at least one slot is
    // allocated.
    const int capacity = std::max(va.vaMaxNumImageFormats(display.handle()), 1);
    std::vector<VAImageFormat> formats(static_cast<size_t>(capacity));
    int count = 0;
    if (auto s =
            check_status(va, "vaQueryImageFormats", va.vaQueryImageFormats(display.handle(), formats.data(), &count));
        !s)
        return std::unexpected(s.error());
    // A negative count is treated as zero, and the count is clamped to the buffer, so a driver
    // reporting more formats than it was given room for is never read past the end.
    const size_t listed = std::min(static_cast<size_t>(std::max(count, 0)), formats.size());
    for (size_t i = 0; i < listed; ++i)
        if (formats[i].fourcc == fourcc) return formats[i];
    return std::nullopt;
}

VaDecoderState::VaDecoderState(std::shared_ptr<VaDisplay> display) : display_(std::move(display)) {}

VaDecoderState::~VaDecoderState() { tear_down(); }

void VaDecoderState::tear_down() {
    if (!surfaces_) return;
    // surfaces_ is cleared before destroying anything, so a second call, such as from the
    // destructor, returns at once.
    std::vector<VASurfaceID> surfaces = std::move(*surfaces_);
    surfaces_.reset();
    // The pool is cleared before the surfaces it handed out are destroyed.
    pool_->clear();
    const VaEntryPoints& va = display_->va();
    VADisplay dpy = display_->handle();
    if (image_) va.vaDestroyImage(dpy, image_->image_id);
    image_.reset();
    // The context is destroyed before the surfaces it was created with, and the config last.
    va.vaDestroyContext(dpy, context_);
    va.vaDestroySurfaces(dpy, surfaces.data(), static_cast<int>(surfaces.size()));
    va.vaDestroyConfig(dpy, config_);
}

MediaResult<std::shared_ptr<SurfaceLease>> VaDecoderState::setup_context(const hevc::HevcSps& sps) {
    // A luma bit depth of 10 selects Main10 with 10-bit 4:2:0 surfaces; every other depth uses
    // Main with 8-bit 4:2:0.
    const bool ten_bit = sps.bit_depth_luma == 10;
    const int32_t profile = ten_bit ? profile_hevc_main10 : profile_hevc_main;
    const uint32_t rt_format = ten_bit ? VA_RT_FORMAT_YUV420_10 : VA_RT_FORMAT_YUV420;
    // A new SPS that only changes the picture size still forces a full rebuild, because width,
    // height and profile must all match.
    const bool fits = surfaces_ && width_ == sps.pic_width_in_luma_samples &&
                      height_ == sps.pic_height_in_luma_samples && profile_ == profile;
    if (!fits) {
        tear_down();
        if (auto built = build(sps, profile, rt_format); !built) {
            // Unsupported means the driver refuses this profile or format; any other failure is
            // reported as a setup error.
            if (built.error() == SetupFailure::Unsupported)
                return fail_unsupported("the GPU cannot decode this stream");
            return fail_invalid("the GPU decoder could not be set up");
        }
    }
    return pool_->lease();
}

std::expected<void, VaDecoderState::SetupFailure> VaDecoderState::build(const hevc::HevcSps& sps, int32_t profile,
                                                                        uint32_t rt_format) {
    const VaEntryPoints& va = display_->va();
    VADisplay dpy = display_->handle();
    const auto failed = std::unexpected(SetupFailure::Failed);
    const auto va_profile = static_cast<VAProfile>(profile);

    VAConfigAttrib attribute{VAConfigAttribRTFormat, 0};
    if (!check_status(va, "vaGetConfigAttributes",
                      va.vaGetConfigAttributes(dpy, va_profile, VAEntrypointVLD, &attribute, 1)))
        return failed;
    // The driver lists the render-target formats it supports as bits; a missing bit for the wanted
    // format means it cannot decode this stream.
    if ((attribute.value & rt_format) == 0) return std::unexpected(SetupFailure::Unsupported);
    // A driver that decodes the stream but cannot hand its pictures back
    // would fail every frame: it refuses the stream here instead.
    auto format = find_image_format(*display_, read_back_fourcc(sps));
    if (!format) return failed;
    // A query error counts as a failure, while a successful query with no matching format means
    // the stream is unsupported.
    if (!*format) return std::unexpected(SetupFailure::Unsupported);

    attribute.value = rt_format;
    VAConfigID config = VA_INVALID_ID;
    if (!check_status(va, "vaCreateConfig",
                      va.vaCreateConfig(dpy, va_profile, VAEntrypointVLD, &attribute, 1, &config)))
        return failed;
    // Example: dpb buffering minus 1 of 4 and 2 reorder pictures give 4 + 2 + 7 = 13 surfaces;
    // unsigned{} keeps the sum in unsigned arithmetic.
    const unsigned count = unsigned{sps.sps_max_dec_pic_buffering_minus1} + sps.sps_max_num_reorder_pics + 7;
    std::vector<VASurfaceID> surfaces(count, VA_INVALID_SURFACE);
    const uint32_t width = sps.pic_width_in_luma_samples;
    const uint32_t height = sps.pic_height_in_luma_samples;
    if (!check_status(va, "vaCreateSurfaces",
                      va.vaCreateSurfaces(dpy, rt_format, width, height, surfaces.data(), count, nullptr, 0))) {
        // Only the config exists at this point, so it is the one thing to undo.
        va.vaDestroyConfig(dpy, config);
        return failed;
    }
    VAContextID context = VA_INVALID_ID;
    if (!check_status(va, "vaCreateContext",
                      va.vaCreateContext(dpy, config, static_cast<int>(width), static_cast<int>(height), VA_PROGRESSIVE,
                                         surfaces.data(), static_cast<int>(count), &context))) {
        va.vaDestroySurfaces(dpy, surfaces.data(), static_cast<int>(count));
        va.vaDestroyConfig(dpy, config);
        return failed;
    }
    // Members are set only after every VA call has succeeded, so a failed build leaves surfaces_
    // empty after the tear_down done beforehand. Any old image is dropped because it belonged to
    // the previous size.
    pool_->refill(surfaces);
    surfaces_ = std::move(surfaces);
    config_ = config;
    context_ = context;
    width_ = width;
    height_ = height;
    profile_ = profile;
    image_.reset();
    return {};
}

MediaResult<VAImage> VaDecoderState::read_back_image(uint32_t fourcc) {
    if (!surfaces_) return fail_invalid("no context");
    // An image created earlier is returned as is until teardown or the next build clears it.
    if (image_) return *image_;
    HEVC_TRY(format, find_image_format(*display_, fourcc));
    if (!format) return fail_invalid("no image format");
    VAImage image{};
    const VaEntryPoints& va = display_->va();
    HEVC_CHECK(check_status(
        va, "vaCreateImage",
        va.vaCreateImage(display_->handle(), &*format, static_cast<int>(width_), static_cast<int>(height_), &image)));
    image_ = image;
    return image;
}

}  // namespace slx::vaapi
