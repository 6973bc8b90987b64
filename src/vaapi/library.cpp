/*
 * Opens a shared library by trying a first and then a second name, each with RTLD_NOW, and looks
 * up symbols in it, reporting each failure as a message rather than null.
 */
#include "vaapi/library.hpp"

#include <dlfcn.h>

namespace slx::vaapi {

std::expected<LibraryHandle, std::string> dlopen(const std::string& first, const std::string& second) {
    if (void* handle = ::dlopen(first.c_str(), RTLD_NOW)) return handle;
    if (void* handle = ::dlopen(second.c_str(), RTLD_NOW)) return handle;
    return std::unexpected(first + " is not installed");
}

std::expected<void*, std::string> load_symbol(LibraryHandle library, const char* name) {
    if (void* symbol = ::dlsym(library, name)) return symbol;
    return std::unexpected(std::string("libva has no ") + name);
}

}  // namespace slx::vaapi
