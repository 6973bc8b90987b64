#pragma once

// Fetching web pages and style sheets as text for the theme import: a fetch
// starts at once, runs on a thread of its own and is asked every frame
// whether its answer has come.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "host/channel.hpp"
#include "update/http.hpp"

namespace slx {

// The largest page a fetch takes.
inline constexpr uint64_t fetch_cap_bytes = 2'097'152;

struct Fetched {
    // The body as UTF-8, invalid sequences replaced by U+FFFD.
    std::string text;
    bool operator==(const Fetched&) const = default;
};

struct FetchFailed {
    // A sentence for the user.
    std::string message;
    bool operator==(const FetchFailed&) const = default;
};

using FetchResult = std::variant<Fetched, FetchFailed>;

struct FetchPending {
    bool operator==(const FetchPending&) const = default;
};

using FetchStatus = std::variant<FetchPending, Fetched, FetchFailed>;

// The host's fetch registry, used on the main thread only.
class Fetcher {
public:
    virtual ~Fetcher() = default;
    // Starts fetching `url` and answers its request number at once.
    virtual uint32_t start(std::string url) = 0;
    // The answer of request `id` once, then Pending for ever after.
    virtual FetchStatus poll(uint32_t id) = 0;
};

// The registry over the HTTP agent.
class HttpFetchRegistry final : public Fetcher {
public:
    explicit HttpFetchRegistry(std::shared_ptr<const update::HttpAgent> agent) : agent_(std::move(agent)) {}

    uint32_t start(std::string url) override;
    FetchStatus poll(uint32_t id) override;

private:
    std::shared_ptr<const update::HttpAgent> agent_;
    std::unordered_map<uint32_t, Channel<FetchResult>::Receiver> pending_;
    uint32_t last_id_ = 0;
};

namespace fetch {

// A fetch thread's body: fetches `url` through `agent` and sends the one result.
void run(Channel<FetchResult>::Sender sender, std::string url, std::shared_ptr<const update::HttpAgent> agent);

}  // namespace fetch

namespace update {

// The host state's fetch registry: an agent of its own with the program's User-Agent.
std::unique_ptr<Fetcher> host_state();

}  // namespace update
}  // namespace slx
