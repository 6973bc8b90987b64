#pragma once

// A multi-producer channel from service threads to the main thread: senders
// may be copied to any thread, the one receiver takes values without ever
// waiting. When every sender is gone the receiver can tell an empty channel
// that will stay empty from one that is merely empty for now.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace slx {

template <typename T>
class Channel {
    struct Shared {
        std::mutex mutex;
        std::deque<T> values;
        size_t senders = 0;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { attach(); }
        Sender(const Sender& other) : shared_(other.shared_) { attach(); }
        // The moved-from sender no longer counts.
        Sender(Sender&& other) noexcept : shared_(std::move(other.shared_)) {}
        Sender& operator=(const Sender&) = delete;
        ~Sender() {
            if (!shared_) return;
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        void send(T value) const {
            std::lock_guard lock(shared_->mutex);
            shared_->values.push_back(std::move(value));
        }

    private:
        void attach() {
            std::lock_guard lock(shared_->mutex);
            ++shared_->senders;
        }
        std::shared_ptr<Shared> shared_;
    };

    enum class Take { Value, Empty, Closed };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        // The oldest value into `out`; Empty when none is waiting yet, Closed
        // when none is waiting and no sender is left.
        Take take(T& out) {
            std::lock_guard lock(shared_->mutex);
            if (shared_->values.empty()) return shared_->senders == 0 ? Take::Closed : Take::Empty;
            out = std::move(shared_->values.front());
            shared_->values.pop_front();
            return Take::Value;
        }
        std::optional<T> try_take() {
            T value{};
            if (take(value) != Take::Value) return std::nullopt;
            return value;
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    // A connected pair: one sender (copy it for more) and the receiver.
    static std::pair<Sender, Receiver> make() {
        auto shared = std::make_shared<Shared>();
        return {Sender(shared), Receiver(shared)};
    }
};

}  // namespace slx
