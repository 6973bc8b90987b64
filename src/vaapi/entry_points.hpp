#pragma once

// The libva functions the decoder calls, typed from libva's published
// declarations and resolved by name from the libraries loaded at run time.

#include <va/va.h>
#include <va/va_drm.h>

#include <expected>
#include <string>

#include "vaapi/library.hpp"

namespace slx::vaapi {

struct VaEntryPoints {
    decltype(&::vaGetDisplayDRM) vaGetDisplayDRM = nullptr;
    decltype(&::vaInitialize) vaInitialize = nullptr;
    decltype(&::vaTerminate) vaTerminate = nullptr;
    decltype(&::vaQueryConfigEntrypoints) vaQueryConfigEntrypoints = nullptr;
    decltype(&::vaMaxNumEntrypoints) vaMaxNumEntrypoints = nullptr;
    decltype(&::vaGetConfigAttributes) vaGetConfigAttributes = nullptr;
    decltype(&::vaCreateConfig) vaCreateConfig = nullptr;
    decltype(&::vaDestroyConfig) vaDestroyConfig = nullptr;
    decltype(&::vaCreateSurfaces) vaCreateSurfaces = nullptr;
    decltype(&::vaDestroySurfaces) vaDestroySurfaces = nullptr;
    decltype(&::vaCreateContext) vaCreateContext = nullptr;
    decltype(&::vaDestroyContext) vaDestroyContext = nullptr;
    decltype(&::vaCreateBuffer) vaCreateBuffer = nullptr;
    decltype(&::vaDestroyBuffer) vaDestroyBuffer = nullptr;
    decltype(&::vaBeginPicture) vaBeginPicture = nullptr;
    decltype(&::vaRenderPicture) vaRenderPicture = nullptr;
    decltype(&::vaEndPicture) vaEndPicture = nullptr;
    decltype(&::vaSyncSurface) vaSyncSurface = nullptr;
    decltype(&::vaMaxNumImageFormats) vaMaxNumImageFormats = nullptr;
    decltype(&::vaQueryImageFormats) vaQueryImageFormats = nullptr;
    decltype(&::vaCreateImage) vaCreateImage = nullptr;
    decltype(&::vaDestroyImage) vaDestroyImage = nullptr;
    decltype(&::vaGetImage) vaGetImage = nullptr;
    decltype(&::vaMapBuffer) vaMapBuffer = nullptr;
    decltype(&::vaUnmapBuffer) vaUnmapBuffer = nullptr;
    decltype(&::vaErrorStr) vaErrorStr = nullptr;
};

// vaGetDisplayDRM from libva-drm, the others from libva, in the order above;
// the first missing one ends it with "libva has no {name}".
std::expected<VaEntryPoints, std::string> load_entry_points(LibraryHandle libva, LibraryHandle libva_drm);

}  // namespace slx::vaapi
