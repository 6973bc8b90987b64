/*
 * Loads libcurl by name with dlopen and fills the Api table from SLX_CURL_FUNCTIONS; api() does
 * this once per process and keeps the result, success or error, for every later caller.
 */
#include "update/curl_api_impl.hpp"

#include <dlfcn.h>

namespace slx::update::curl {

std::expected<Api, std::string> bind(const char* library) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string(library) + " is not installed");
    Api bound;
// Stops at the first entry point dlsym cannot find, closes the library again and names that
// function.
#define SLX_CURL_BIND(name)                                                      \
    bound.name = reinterpret_cast<decltype(bound.name)>(::dlsym(handle, #name)); \
    if (!bound.name) {                                                           \
        ::dlclose(handle);                                                       \
        return std::unexpected(std::string(library) + " lacks " #name);          \
    }
    SLX_CURL_FUNCTIONS(SLX_CURL_BIND)
#undef SLX_CURL_BIND
    return bound;
}

std::expected<const Api*, std::string> api() {
    static const auto* loaded = [] {
        // Allocated and never freed, so the table outlives static destruction while detached fetch
        // threads may still call into it.
        auto* bound = new std::expected<Api, std::string>(bind("libcurl.so.4"));
        if (*bound && (*bound)->curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            *bound = std::unexpected(std::string("libcurl.so.4 could not be set up"));
        }
        return bound;
    }();
    if (!*loaded) return std::unexpected(loaded->error());
    return &**loaded;
}

}  // namespace slx::update::curl
