#include "core/decoder/libav.hpp"

#include <dlfcn.h>

#include <string>

namespace slx::libav {

namespace {

// The major version fixes the layout of the structures the decoders read.
constexpr const char* libavcodec_soname = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);

}  // namespace

MediaResult<Api> bind(const char* library) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return fail_unsupported(std::string(library) + " could not be loaded: " + ::dlerror());
    Api bound;
#define SLX_LIBAV_BIND(name)                                                     \
    bound.name = reinterpret_cast<decltype(bound.name)>(::dlsym(handle, #name)); \
    if (!bound.name) {                                                           \
        ::dlclose(handle);                                                       \
        return fail_unsupported(std::string(library) + " lacks " #name);         \
    }
    SLX_LIBAV_FUNCTIONS(SLX_LIBAV_BIND)
#undef SLX_LIBAV_BIND
    return bound;
}

MediaResult<const Api*> api() {
    // Decoder threads may still ask while the program ends: never destroyed.
    static const auto* loaded = [] {
        auto* bound = new MediaResult<Api>(bind(libavcodec_soname));
        if (*bound) (*bound)->av_log_set_level(AV_LOG_QUIET);
        return bound;
    }();
    if (!*loaded) return std::unexpected(loaded->error());
    return &**loaded;
}

}  // namespace slx::libav
