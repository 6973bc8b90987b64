#include "host/fetch.hpp"

#include <system_error>
#include <thread>

#include "core/utf8.hpp"
#include "host/build_info.hpp"
#include "update/user_agent.hpp"

namespace slx {

uint32_t HttpFetchRegistry::start(std::string url) {
    // Ids count up from 1, so consecutive starts get consecutive numbers.
    const uint32_t id = ++last_id_;
    auto [sender, receiver] = Channel<FetchResult>::make();
    pending_.insert_or_assign(id, std::move(receiver));
    try {
        // The thread owns the sender and its own share of the agent, and the registry keeps only
        // the receiver.
        std::thread(fetch::run, std::move(sender), std::move(url), agent_).detach();
    } catch (const std::system_error&) {
        // The sender is gone with the thread that never ran: the poll says
        // the fetch stopped.
    }
    return id;
}

FetchStatus HttpFetchRegistry::poll(uint32_t id) {
    const auto entry = pending_.find(id);
    if (entry == pending_.end()) return FetchPending{};
    FetchResult result;
    // Closed means the sender was destroyed without sending, as when the thread could not be
    // started.
    switch (entry->second.take(result)) {
        case Channel<FetchResult>::Take::Empty: return FetchPending{};
        case Channel<FetchResult>::Take::Closed: result = FetchFailed{"the fetch stopped unexpectedly"}; break;
        case Channel<FetchResult>::Take::Value: break;
    }
    pending_.erase(entry);
    // Widens the two-way FetchResult into FetchStatus, which adds Pending.
    return std::visit([](auto&& answer) -> FetchStatus { return std::move(answer); }, std::move(result));
}

void fetch::run(Channel<FetchResult>::Sender sender, std::string url, std::shared_ptr<const update::HttpAgent> agent) {
    if (!url.starts_with("https://")) {
        sender.send(FetchFailed{"only https links are fetched"});
        return;
    }
    const update::HttpFetcher fetcher(std::move(agent));
    auto body = update::fetch_capped(fetcher, url, fetch_cap_bytes);
    if (!body) {
        sender.send(FetchFailed{body.error().fmt()});
        return;
    }
    sender.send(
        Fetched{utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()))});
}

std::unique_ptr<Fetcher> update::host_state() {
    return std::make_unique<HttpFetchRegistry>(update::http_agent(update::user_agent(build::version)));
}

}  // namespace slx
