#pragma once

// An App harness for running commands: items are opened and made ready, the
// clock is held at a chosen position, and each command runs at the host's
// time with the on-screen message cleared first, so a test sees exactly what
// the command showed.

#include <optional>
#include <string>

#include "host/storage.hpp"
#include "testing/app_harness.hpp"

namespace slx::test {

class CommandHarness : public AppHarness {
public:
    int64_t now() const { return host.now_us(); }

    // Opens a fixture, steps it until ready and rebuilds the now-playing record.
    void load(const std::string& relative) {
        open(relative);
        ASSERT_TRUE(step_until([&] { return ready() || app.playback().session->status() == SessionStatus::Failed; }));
        refresh();
    }

    // Pauses with the clock held at `us`.
    void hold_at(int64_t us) {
        app.playback().session->pause(now());
        app.playback().session->seek(us);
        refresh();
    }

    void refresh() { app.refresh_now_playing(now()); }

    // Runs one command; answers the message it showed, if any.
    std::optional<std::string> run(const Command& command) {
        app.ui.toast.reset();
        app.handle_command(host, command, now());
        return app.ui.toast;
    }

    // Runs one command, then rebuilds the record as the frame would.
    std::optional<std::string> press(const Command& command) {
        std::optional<std::string> message = run(command);
        refresh();
        return message;
    }

    // The held clock's position: where the last seek went.
    int64_t target() const { return app.playback().session->clock_base; }

    std::optional<std::string> stored(std::string_view key) const {
        const auto bytes = storage::read(host.storage, key);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
};

}  // namespace slx::test
