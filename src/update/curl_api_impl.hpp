#pragma once

// libcurl opened at run time, on the first request: linked in, it and its
// twenty-odd dependencies would be mapped into every run of the program,
// one that never checks for updates included.

#include <curl/curl.h>

#include <expected>
#include <string>

namespace slx::update::curl {

// The entry points the HTTP fetcher uses.
#define SLX_CURL_FUNCTIONS(X) \
    X(curl_global_init)       \
    X(curl_easy_init)         \
    X(curl_easy_cleanup)      \
    X(curl_easy_setopt)       \
    X(curl_easy_getinfo)      \
    X(curl_easy_perform)      \
    X(curl_easy_strerror)

struct Api {
#define SLX_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    SLX_CURL_FUNCTIONS(SLX_CURL_MEMBER)
#undef SLX_CURL_MEMBER
};

// Opens `library` and binds every entry point: "{library} is not installed"
// when it cannot be opened, "{library} lacks {function}" when an entry point
// is missing.
std::expected<Api, std::string> bind(const char* library);

// "libcurl.so.4" bound and set up for the whole process once, on the first
// call from any thread; never closed, because fetch threads may still run
// when the program ends. Later calls answer what the first one found.
std::expected<const Api*, std::string> api();

}  // namespace slx::update::curl
