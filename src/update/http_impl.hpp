#pragma once

// The fetcher's request over a given libcurl, so that tests can hand it one
// that failed to load.

#include <expected>
#include <string>
#include <string_view>

#include "update/curl_api_impl.hpp"
#include "update/http.hpp"

namespace slx::update::http {

// HttpFetcher::get after its URL check; a library that did not load is Io
// with the loader's reason.
std::expected<void, UpdateError> get_over(const std::expected<const curl::Api*, std::string>& library,
                                          const HttpAgent& agent, std::string_view url, const BodySink& sink);

}  // namespace slx::update::http
