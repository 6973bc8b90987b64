/*
 * Starts a body on a detached std::thread, turning a failure to create the thread into the
 * system_error's code value.
 */
#include "update/detached_thread.hpp"

#include <system_error>
#include <thread>

namespace slx::update {

std::expected<void, int> start_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(error.code().value());
    }
    return {};
}

}  // namespace slx::update
