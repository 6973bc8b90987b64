#pragma once

// HTTPS requests of the updater and of the application's fetches: one agent
// (a settings record shared by every thread) and a fetcher that makes one
// request per call over it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/update_error.hpp"

namespace slx::update {

struct HttpAgent {
    // An empty text sends no User-Agent header.
    std::string user_agent;
    long max_redirects = 4;
    std::chrono::seconds connect_timeout{15};
    // A transfer that moves no byte for this long fails, however long it has run.
    std::chrono::seconds stall_timeout{30};
    // Certificates trusted in place of the system's store when set; tests only.
    std::string extra_ca_file;
};

// The agent for update checks and fetches, sending `user_agent`.
std::shared_ptr<const HttpAgent> http_agent(std::string user_agent);

// Receives a response: its announced length first (when the server gave
// one), then the body in pieces. Either answers false to stop the transfer.
struct BodySink {
    std::function<bool(uint64_t length)> length;
    std::function<bool(std::span<const uint8_t> piece)> piece;
};

// The one door of the updater to the network; tests serve their own bytes
// through it.
class HttpFetcher {
public:
    explicit HttpFetcher(std::shared_ptr<const HttpAgent> agent) : agent_(std::move(agent)) {}
    virtual ~HttpFetcher() = default;

    // A GET of an "https://" URL (exactly these bytes) whose body goes to
    // `sink`. Other URLs are refused with NotHttps; a sink that stops the
    // transfer gives Io, which fetch_capped replaces with its own reason.
    virtual std::expected<void, UpdateError> get(std::string_view url, const BodySink& sink) const;

private:
    std::shared_ptr<const HttpAgent> agent_;
};

// The whole body of `url`, at most `limit` bytes; more, announced or
// received, is TooLarge. Nothing partial is ever answered.
std::expected<std::vector<uint8_t>, UpdateError> fetch_capped(const HttpFetcher& fetcher, std::string_view url,
                                                              uint64_t limit);

}  // namespace slx::update
