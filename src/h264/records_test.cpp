#include "h264/records.hpp"

#include <gtest/gtest.h>

#include "par/thread.hpp"

namespace slx::h264 {
namespace {

TEST(H264WaitHook, ParksTheCallerAndIsWokenEarly) {
    install_wait();
    const WaitFunction wait = wait_hook.load();
    ASSERT_NE(wait, nullptr);
    // An unpark that comes first makes the wait return at once.
    par::current_thread()->unpark();
    wait(60'000'000);
    wait(100);  // a plain bounded wait
}

}  // namespace
}  // namespace slx::h264
