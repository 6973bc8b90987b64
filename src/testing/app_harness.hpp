#pragma once

// An App over a temporary data folder, with a host whose sound goes to a
// memory output and whose clock moves only when the test steps it.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "host/file_source.hpp"
#include "host/walk.hpp"
#include "testing/core_support.hpp"
#include "testing/manual_clock.hpp"
#include "testing/memory_output.hpp"
#include "testing/scoped_env.hpp"
#include "testing/session_support.hpp"
#include "testing/temp_folder.hpp"

namespace slx::test {

class AppHarness {
public:
    explicit AppHarness(bool reduce_motion = false) : AppHarness(reduce_motion, std::string()) {}
    // An App over another harness's data folder, as after a restart.
    AppHarness(bool reduce_motion, std::string data_dir)
        : host(data_dir.empty() ? folder.path() : data_dir, clock), app(decoders, reduce_motion) {
        auto memory = std::make_unique<MemoryOutput>();
        output = memory.get();
        host.audio = std::move(memory);
        // A small window keeps drawn frames cheap.
        host.width = 160;
        host.height = 90;
    }

    // Plays a fixture file in a new session, named as the host names it.
    void open(const std::string& relative) {
        auto source = host::open_media(MediaPath{testdata(relative)});
        ASSERT_TRUE(source.has_value()) << source.error();
        app.playback().session.emplace(std::move(*source), app.playback().factory);
        app.playback().session->audio_settings = app.playback().audio_settings;
        app.playback().session->play();
        app.media_name = relative.substr(relative.rfind('/') + 1);
        app.warnings_shown = 0;
    }

    // One frame of the session, then 10 ms pass and the output takes what is due.
    void step() {
        FrameHost frame{*host.audio, host.picture, host.cue_deadline_us, [this] { return host.now_us(); }};
        app.playback().session->frame_step(frame, host.now_us());
        clock->advance(std::chrono::milliseconds(10));
        output->set_now(host.now_us());
        output->tick();
    }

    // Steps until `done` holds, for at most `steps` frames; answers whether it held.
    template <class Done>
    bool step_until(Done done, int steps = 3000) {
        for (int i = 0; i < steps && !done(); ++i) step();
        return done();
    }

    // One App frame, then 10 ms pass and the output takes what is due.
    void frame() {
        app.update(host);
        clock->advance(std::chrono::milliseconds(10));
        output->set_now(host.now_us());
        output->tick();
    }

    // App frames until `done` holds, for at most `frames`; answers whether it held.
    template <class Done>
    bool frame_until(Done done, int frames = 3000) {
        for (int i = 0; i < frames && !done(); ++i) frame();
        return done();
    }

    // Waits until every folder walk started has sent its result, which then
    // waits for the next frame: what a frame takes in does not hang on how
    // fast the walk threads ran.
    void wait_for_walks() {
        while (!host.pending_walks.empty()) {
            if (auto result = walk::next_result(host)) {
                host.walk_queue.push_front(std::move(*result));
            } else {
                std::this_thread::yield();
            }
        }
    }

    bool ready() const { return app.playback().session && app.playback().session->shared->ready; }

    TempFolder folder;
    // A home of its own, so a first run's default library folders are never
    // the machine's.
    ScopedEnv home{"HOME", folder.path().c_str()};
    ScopedEnv config_home{"XDG_CONFIG_HOME", nullptr};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    HostState host;
    MemoryOutput* output = nullptr;
    std::shared_ptr<TestDecoders> decoders = std::make_shared<TestDecoders>();
    App app;
};

}  // namespace slx::test
