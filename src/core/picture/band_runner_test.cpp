/*
 * Drives the band and item runners with no pool, a one-worker fake pool and a many-worker fake
 * pool. It checks the band layout, the order, which thread runs the work, and how often the pool
 * is called. The last test registers pools in a child process, since the registration is
 * process-wide.
 */
#include "core/picture/band_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "core/picture/band_runner_impl.hpp"
#include "testing/fake_pool.hpp"

namespace slx::par {
namespace {

struct Band {
    size_t index;
    size_t offset;
    size_t len;
    bool operator==(const Band&) const = default;
};

// The bands a call hands to the body, in call order, and whether every call
// ran on the calling thread.
struct Recorded {
    std::vector<Band> bands;
    bool all_on_caller = true;
};

// Records each band as its index, offset from the buffer start and length. A mutex guards the
// record because pooled bands may run concurrently.
Recorded record_bands(PoolHook* hook, size_t buffer_len, size_t band_len) {
    std::vector<uint8_t> buffer(buffer_len);
    Recorded out;
    std::mutex mutex;
    const auto caller = std::this_thread::get_id();
    detail::for_each_band_on(hook, buffer, band_len, [&](size_t index, std::span<uint8_t> band) {
        std::lock_guard lock(mutex);
        out.bands.push_back({index, static_cast<size_t>(band.data() - buffer.data()), band.size()});
        out.all_on_caller = out.all_on_caller && std::this_thread::get_id() == caller;
    });
    return out;
}

std::vector<Band> sorted(std::vector<Band> bands) {
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.index < b.index; });
    return bands;
}

TEST(ForEachBand, SplitsIntoConsecutiveBands) {
    struct Case {
        size_t buffer_len;
        size_t band_len;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        {0, 4, {}},
        {4, 4, {{0, 0, 4}}},
        {3, 4, {{0, 0, 3}}},
        {10, 4, {{0, 0, 4}, {1, 4, 4}, {2, 8, 2}}},
        {3, 0, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}}},
        {12, 4, {{0, 0, 4}, {1, 4, 4}, {2, 8, 4}}},
    };
    // A one-worker pool must act like no pool: the same order, the same thread, and the pool never
    // called.
    test::FakePool one(1);
    test::FakePool many(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buffer_len << " / " << c.band_len);
        // Inline paths keep index order on the caller's thread.
        for (PoolHook* hook : {static_cast<PoolHook*>(nullptr), static_cast<PoolHook*>(&one)}) {
            const auto got = record_bands(hook, c.buffer_len, c.band_len);
            EXPECT_EQ(got.bands, c.bands);
            EXPECT_TRUE(got.all_on_caller);
        }
        // With eight workers the order may vary, so bands are compared after sorting by index.
        EXPECT_EQ(sorted(record_bands(&many, c.buffer_len, c.band_len).bands), c.bands);
    }
    EXPECT_EQ(one.calls, 0u);
    // Only the buffers longer than one band reach the pool.
    EXPECT_EQ(many.calls, 3u);
}

TEST(ForEachBand, SingleBandStaysInlineWithAPool) {
    test::FakePool pool(8);
    const auto got = record_bands(&pool, 64, 64);
    EXPECT_EQ(got.bands, (std::vector<Band>{{0, 0, 64}}));
    EXPECT_TRUE(got.all_on_caller);
    EXPECT_EQ(pool.calls, 0u);
}

TEST(ForEachBand, EachBandRunsOnceEvenIfThePoolRepeatsJobs) {
    test::FakePool pool(4);
    pool.run_twice = true;
    std::vector<uint8_t> buffer(1000);
    detail::for_each_band_on(&pool, buffer, 7, [](size_t, std::span<uint8_t> band) {
        for (auto& b : band) ++b;
    });
    // The fake pool repeats each job index. One pool call over ceil(1000 / 7) = 143 jobs, with
    // every byte ending at 1, shows each band ran once.
    EXPECT_EQ(pool.calls, 1u);
    EXPECT_EQ(pool.jobs, 143u);
    for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 1) << i;
}

TEST(ForEachBand, MarkedThreadRunsInlineWithAPool) {
    test::FakePool pool(8);
    Recorded got;
    // The mark is set on this new thread only, so the test thread stays unmarked and all ten bands
    // run there in order.
    std::thread([&] {
        mark_inline_thread();
        EXPECT_TRUE(is_inline_thread());
        got = record_bands(&pool, 100, 10);
    }).join();
    EXPECT_FALSE(is_inline_thread());
    EXPECT_EQ(got.bands.size(), 10u);
    EXPECT_TRUE(got.all_on_caller);
    for (size_t i = 0; i < got.bands.size(); ++i) EXPECT_EQ(got.bands[i].index, i);
    EXPECT_EQ(pool.calls, 0u);
}

std::vector<size_t> record_items(PoolHook* hook, size_t count) {
    std::vector<size_t> seen;
    std::mutex mutex;
    detail::for_each_item_on(hook, count, [&](size_t i) {
        std::lock_guard lock(mutex);
        seen.push_back(i);
    });
    return seen;
}

TEST(ForEachItem, RunsEveryIndexOnce) {
    test::FakePool one(1);
    test::FakePool many(4);
    for (size_t count : {0u, 1u, 2u, 9u}) {
        SCOPED_TRACE(count);
        std::vector<size_t> expected(count);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(record_items(nullptr, count), expected);
        EXPECT_EQ(record_items(&one, count), expected);
        auto pooled = record_items(&many, count);
        std::sort(pooled.begin(), pooled.end());
        EXPECT_EQ(pooled, expected);
    }
    EXPECT_EQ(one.calls, 0u);
    // Counts 0 and 1 never reach the pool.
    EXPECT_EQ(many.calls, 2u);
    // Counts 2 and 9 reach the pool, giving 2 + 9 = 11 jobs.
    EXPECT_EQ(many.jobs, 11u);
}

// The registration is process-wide and other tests of this program register
// their own pool, so this one runs in a fresh process of its own.
TEST(InstallPool, FirstRegistrationWins) {
    // The threadsafe style re-runs the test binary for the death test, so the child starts with
    // nothing registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // first.calls must be 2, one for the three 10-byte bands and one for the five items, while the
    // second pool is ignored.
    EXPECT_EXIT(
        {
            static test::FakePool first(3);
            static test::FakePool second(6);
            install_pool(first);
            install_pool(second);
            std::vector<uint8_t> buffer(30);
            for_each_band(buffer, 10, [](size_t index, std::span<uint8_t> band) {
                // Each band is filled with its index plus one, so byte i must read i / 10 + 1.
                for (auto& b : band) b = static_cast<uint8_t>(index + 1);
            });
            for_each_item(5, [](size_t) {});
            bool bands_ok = true;
            for (size_t i = 0; i < buffer.size(); ++i) bands_ok = bands_ok && buffer[i] == i / 10 + 1;
            const bool ok = workers() == 3 && first.calls == 2 && second.calls == 0 && bands_ok;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace slx::par
