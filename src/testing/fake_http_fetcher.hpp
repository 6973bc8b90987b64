#pragma once

// Serves the updater's requests from memory, in pieces of a chosen size,
// and counts them. A held fetcher keeps requests waiting until it is
// released, so a test can look at the updater while a thread is busy.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/http.hpp"

namespace slx::test {

class FakeHttpFetcher final : public update::HttpFetcher {
public:
    FakeHttpFetcher() : HttpFetcher(nullptr) {}

    void serve(const std::string& url, std::vector<uint8_t> body) {
        const std::lock_guard lock(mutex_);
        failures_.erase(url);
        bodies_[url] = std::move(body);
    }
    void serve(const std::string& url, std::string_view text) {
        serve(url, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Every later request of `url` fails with `error`.
    void fail(const std::string& url, UpdateError error) {
        const std::lock_guard lock(mutex_);
        bodies_.erase(url);
        failures_.insert_or_assign(url, std::move(error));
    }
    // Bytes handed to the sink at a time; the length is announced unless told not to.
    void set_piece_size(size_t bytes) { piece_size_ = bytes; }
    void set_announce_length(bool announce) { announce_length_ = announce; }

    // Requests of `url` wait until released; an empty `url` holds every request.
    void hold(std::string url = {}) {
        {
            const std::lock_guard lock(mutex_);
            held_ = std::move(url);
        }
        released_.notify_all();
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_.reset();
        }
        released_.notify_all();
    }
    // Waits until `count` requests have arrived (held or not).
    void wait_for_requests(size_t count) const {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return requests_ >= count; });
    }
    size_t requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    std::expected<void, UpdateError> get(std::string_view url, const update::BodySink& sink) const override {
        std::vector<uint8_t> body;
        {
            std::unique_lock lock(mutex_);
            ++requests_;
            arrived_.notify_all();
            const std::string key(url);
            released_.wait(lock, [&] { return !held_ || (!held_->empty() && *held_ != key); });
            if (const auto failure = failures_.find(key); failure != failures_.end()) {
                return std::unexpected(failure->second);
            }
            const auto found = bodies_.find(key);
            if (found == bodies_.end()) return std::unexpected(UpdateError::http_status(404));
            body = found->second;
        }
        if (announce_length_ && sink.length && !sink.length(body.size()))
            return std::unexpected(UpdateError::io("stopped"));
        for (size_t at = 0; at < body.size(); at += piece_size_) {
            const size_t count = std::min(piece_size_.load(), body.size() - at);
            if (!sink.piece(std::span(body).subspan(at, count))) return std::unexpected(UpdateError::io("stopped"));
        }
        return {};
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable std::condition_variable arrived_;
    std::map<std::string, std::vector<uint8_t>> bodies_;
    std::map<std::string, UpdateError> failures_;
    mutable size_t requests_ = 0;
    std::optional<std::string> held_;
    std::atomic<size_t> piece_size_{65536};
    std::atomic<bool> announce_length_{true};
};

}  // namespace slx::test
