/*
 * Tests the worker pool. It checks that every index runs exactly once on the caller and on threads
 * named "slx-worker", and that one-worker, single-job, marked-thread and empty calls stay on the
 * calling thread in order. It also checks that nested calls complete, that concurrent callers each
 * get their own results, and that the default worker count lies in 2..8.
 */
#include "par/worker_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace slx::par {
namespace {

std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

struct Seen {
    std::mutex mutex;
    std::vector<size_t> indices;
    std::set<std::thread::id> threads;
    std::set<std::string> names;

    void note(size_t i) {
        std::lock_guard lock(mutex);
        indices.push_back(i);
        threads.insert(std::this_thread::get_id());
        // Only threads other than the caller add their names, so the set shows what the pool
        // threads are called.
        if (std::this_thread::get_id() != caller) names.insert(thread_name());
    }
    std::thread::id caller = std::this_thread::get_id();
};

// Waits until `count` calls have arrived, so that every one of them must be
// on a different thread; gives up after a while so a broken pool fails
// instead of hanging.
void rendezvous(std::atomic<size_t>& arrived, size_t count) {
    arrived.fetch_add(1);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (arrived.load() < count && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
}

TEST(WorkerPool, EveryIndexOnceOnPoolThreads) {
    WorkerPool pool(4);
    EXPECT_EQ(pool.workers(), 4u);
    Seen seen;
    std::atomic<size_t> arrived{0};
    pool.run_jobs(4, [&](size_t i) {
        // Each body waits for all four to arrive, which can only happen when four different
        // threads each hold one index.
        rendezvous(arrived, 4);
        seen.note(i);
    });
    // The caller and the three threads the first call starts.
    EXPECT_EQ(seen.threads.size(), 4u);
    EXPECT_EQ(seen.names, std::set<std::string>{"slx-worker"});

    Seen many;
    pool.run_jobs(1000, [&](size_t i) { many.note(i); });
    std::sort(many.indices.begin(), many.indices.end());
    ASSERT_EQ(many.indices.size(), 1000u);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(many.indices[i], i);
    EXPECT_LE(many.threads.size(), 4u);  // no further threads were started
}

TEST(WorkerPool, RunsOnTheCallerAlone) {
    struct Case {
        const char* name;
        size_t workers;
        size_t n;
        bool marked;
    };
    // No case has a helper to hand work to: one worker starts no thread, n = 1 and a marked thread
    // run inline, and n = 0 returns before any body runs.
    const Case cases[] = {
        {"one worker", 1, 50, false},
        {"single job", 4, 1, false},
        {"marked thread", 8, 50, true},
        {"nothing to do", 4, 0, false},
    };
    for (const auto& c : cases) {
        WorkerPool pool(c.workers);
        std::vector<size_t> order;
        bool all_on_caller = true;
        // A fresh thread, so that the inline mark stays with it.
        std::thread([&] {
            if (c.marked) mark_inline_thread();
            const auto caller = std::this_thread::get_id();
            pool.run_jobs(c.n, [&](size_t i) {
                // Once a body runs on another thread the flag stays false, and no further index is
                // recorded.
                all_on_caller = all_on_caller && std::this_thread::get_id() == caller;
                if (all_on_caller) order.push_back(i);
            });
        }).join();
        EXPECT_TRUE(all_on_caller) << c.name;
        ASSERT_EQ(order.size(), c.n) << c.name;
        for (size_t i = 0; i < c.n; ++i) EXPECT_EQ(order[i], i) << c.name;
    }
}

TEST(WorkerPool, NestedJobsFinish) {
    WorkerPool pool(3);
    std::atomic<size_t> inner{0};
    // Nested calls from pool threads take part in their own job, so 8 × 8 = 64 inner increments
    // are expected.
    pool.run_jobs(8, [&](size_t) { pool.run_jobs(8, [&](size_t) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 64u);
}

TEST(WorkerPool, ConcurrentCallersStress) {
    WorkerPool pool(4);
    std::vector<std::thread> callers;
    std::atomic<size_t> total{0};
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                // Each caller has its own 37 counters, so a count other than 1 means an index ran
                // twice, ran not at all, or leaked between callers' jobs.
                std::vector<uint8_t> hits(37, 0);
                pool.run_jobs(hits.size(), [&](size_t i) { ++hits[i]; });
                for (uint8_t h : hits) ASSERT_EQ(h, 1);
                total.fetch_add(hits.size());
            }
        });
    }
    for (auto& c : callers) c.join();
    // 4 callers × 200 rounds × 37 indices = 29 600.
    EXPECT_EQ(total.load(), 4u * 200 * 37);
}

TEST(WorkerPool, DefaultWorkerCount) {
    const size_t w = WorkerPool::default_workers();
    EXPECT_GE(w, 2u);
    EXPECT_LE(w, 8u);
}

}  // namespace
}  // namespace slx::par
