#pragma once

// Opening a shared library and resolving its functions at run time.

#include <expected>
#include <string>

namespace slx::vaapi {

using LibraryHandle = void*;

// dlopen of the first name, else the second, both with RTLD_NOW; when neither
// loads, "{first} is not installed". The handle is never closed.
std::expected<LibraryHandle, std::string> dlopen(const std::string& first, const std::string& second);

// The address of `name` in the library, else "libva has no {name}".
std::expected<void*, std::string> load_symbol(LibraryHandle library, const char* name);

}  // namespace slx::vaapi
