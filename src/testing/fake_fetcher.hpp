#pragma once

// Fetches without a network: answers the bodies or failures a test set for
// each URL; a URL without an answer stays pending.

#include <map>
#include <string>

#include "host/fetch.hpp"

namespace slx::test {

class FakeFetcher final : public Fetcher {
public:
    uint32_t start(std::string url) override {
        started[++last_id_] = std::move(url);
        return last_id_;
    }
    FetchStatus poll(uint32_t id) override {
        const auto request = started.find(id);
        if (request == started.end()) return FetchPending{};
        const auto answer = answers.find(request->second);
        if (answer == answers.end()) return FetchPending{};
        started.erase(request);
        return std::visit([](const auto& result) -> FetchStatus { return result; }, answer->second);
    }

    // Answers by URL.
    std::map<std::string, FetchResult> answers;
    // Requests not yet answered, by number.
    std::map<uint32_t, std::string> started;

private:
    uint32_t last_id_ = 0;
};

}  // namespace slx::test
