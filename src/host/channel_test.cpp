/*
 * Exercises the channel through its two ends only. Copies of one sender on four threads deliver
 * all their values with each thread's order kept. The receiver reports Empty while a sender is
 * alive, and it reports Closed once every sender has been destroyed and the queue has been read
 * dry.
 */
#include "host/channel.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace slx {
namespace {

TEST(Channel, ValuesFromManyThreadsArriveInEachSendersOrder) {
    auto [sender, receiver] = Channel<int>::make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread owns its own copy of the sender. Thread t sends t*1000 through t*1000+999,
        // so value/1000 names the sender and value%1000 gives its position.
        threads.emplace_back([t, copy = sender] {
            for (int i = 0; i < 1000; ++i) copy.send(t * 1000 + i);
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<int> last(4, -1);
    int count = 0;
    while (auto value = receiver.try_take()) {
        const int t = *value / 1000;
        EXPECT_GT(*value % 1000, last[t]);
        last[t] = *value % 1000;
        ++count;
    }
    EXPECT_EQ(count, 4000);
}

TEST(Channel, ClosedOnlyOnceEverySenderIsGoneAndNothingWaits) {
    auto [sender, receiver] = Channel<int>::make();
    int value = 0;
    EXPECT_EQ(receiver.take(value), Channel<int>::Take::Empty);
    // The only sender is moved into the thread, so the sender dies when the thread ends. After
    // that, the single queued 7 is all that is left before Closed.
    std::thread([last = std::move(sender)] { last.send(7); }).join();
    EXPECT_EQ(receiver.take(value), Channel<int>::Take::Value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(receiver.take(value), Channel<int>::Take::Closed);
}

TEST(Channel, SenderThatNeverSendsClosesTheChannel) {
    auto [sender, receiver] = Channel<int>::make();
    std::thread([gone = std::move(sender)] {}).join();
    int value = 0;
    EXPECT_EQ(receiver.take(value), Channel<int>::Take::Closed);
}

}  // namespace
}  // namespace slx
