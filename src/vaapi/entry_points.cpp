/*
 * Fills a VaEntryPoints table by looking up each libva function by name. vaGetDisplayDRM comes
 * from libva-drm and every other entry from libva. The lookups run in a fixed order and stop at
 * the first failure, whose text becomes the result, so a partly filled table is never returned.
 */
#include "vaapi/entry_points.hpp"

namespace slx::vaapi {

namespace {

// Looks up one symbol and casts it to the slot's function-pointer type. On failure the slot keeps
// its null value and the lookup error is passed on.
template <class Function>
std::expected<void, std::string> resolve(LibraryHandle library, const char* name, Function& slot) {
    auto symbol = load_symbol(library, name);
    if (!symbol) return std::unexpected(symbol.error());
    slot = reinterpret_cast<Function>(*symbol);
    return {};
}

}  // namespace

std::expected<VaEntryPoints, std::string> load_entry_points(LibraryHandle libva, LibraryHandle libva_drm) {
    VaEntryPoints va;
    std::expected<void, std::string> step = resolve(libva_drm, "vaGetDisplayDRM", va.vaGetDisplayDRM);
    // Once step holds an error, each later call does nothing, so later names are not looked up and
    // the first missing symbol's text survives to the end.
    const auto next = [&](const char* name, auto& slot) {
        if (step) step = resolve(libva, name, slot);
    };
    next("vaInitialize", va.vaInitialize);
    next("vaTerminate", va.vaTerminate);
    next("vaQueryConfigEntrypoints", va.vaQueryConfigEntrypoints);
    next("vaMaxNumEntrypoints", va.vaMaxNumEntrypoints);
    next("vaGetConfigAttributes", va.vaGetConfigAttributes);
    next("vaCreateConfig", va.vaCreateConfig);
    next("vaDestroyConfig", va.vaDestroyConfig);
    next("vaCreateSurfaces", va.vaCreateSurfaces);
    next("vaDestroySurfaces", va.vaDestroySurfaces);
    next("vaCreateContext", va.vaCreateContext);
    next("vaDestroyContext", va.vaDestroyContext);
    next("vaCreateBuffer", va.vaCreateBuffer);
    next("vaDestroyBuffer", va.vaDestroyBuffer);
    next("vaBeginPicture", va.vaBeginPicture);
    next("vaRenderPicture", va.vaRenderPicture);
    next("vaEndPicture", va.vaEndPicture);
    next("vaSyncSurface", va.vaSyncSurface);
    next("vaMaxNumImageFormats", va.vaMaxNumImageFormats);
    next("vaQueryImageFormats", va.vaQueryImageFormats);
    next("vaCreateImage", va.vaCreateImage);
    next("vaDestroyImage", va.vaDestroyImage);
    next("vaGetImage", va.vaGetImage);
    next("vaMapBuffer", va.vaMapBuffer);
    next("vaUnmapBuffer", va.vaUnmapBuffer);
    next("vaErrorStr", va.vaErrorStr);
    // Any failed lookup discards the whole table.
    if (!step) return std::unexpected(step.error());
    return va;
}

}  // namespace slx::vaapi
