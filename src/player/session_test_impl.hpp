#pragma once

// Driving a session's jobs in tests.

#include <functional>

#include "player/jobs.hpp"
#include "player/session_shared.hpp"

namespace slx::test {

// Polls the list until `done` holds, at most `passes` times; answers whether it held.
inline bool poll_until(JobList& jobs, const std::function<bool()>& done, int passes = 10'000) {
    for (int i = 0; i < passes; ++i) {
        if (done()) return true;
        jobs::poll_all(jobs);
    }
    return done();
}

}  // namespace slx::test
