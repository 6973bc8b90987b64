#include "player/jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts the allocations of the whole test program, so a test can show that
// a stretch of code allocates nothing.
namespace {
std::atomic<size_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The non-throwing form too (temporary buffers of stable sorts use it), so
// that every plain delete meets an allocation of its own family.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// The replaced operator new allocates with malloc, so free is its match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace slx {
namespace {

// What a test job went through.
struct Trace {
    int polls = 0;
    bool destroyed = false;
};

// Answers Pending until it has been polled `pending_polls` times, then Ready.
class ScriptedJob final : public Job {
public:
    ScriptedJob(Trace& trace, int pending_polls) : trace_(trace), pending_polls_(pending_polls) {}
    ~ScriptedJob() override { trace_.destroyed = true; }
    Poll poll() override { return ++trace_.polls > pending_polls_ ? Poll::Ready : Poll::Pending; }

private:
    Trace& trace_;
    int pending_polls_;
};

constexpr int forever = 1 << 30;

TEST(Jobs, EmptyListAnswersZeroAndStaysEmpty) {
    JobList list;
    EXPECT_EQ(jobs::poll_all(list), 0u);
    EXPECT_TRUE(list.empty());
}

TEST(Jobs, JobsReadyInOnePassAreDestroyedAndTheListCleared) {
    Trace t[3];
    JobList list;
    for (Trace& trace : t) list.push(std::make_unique<ScriptedJob>(trace, 0));
    EXPECT_EQ(jobs::poll_all(list), 0u);
    EXPECT_EQ(list.slot_count(), 0u);
    for (const Trace& trace : t) {
        EXPECT_EQ(trace.polls, 1);
        EXPECT_TRUE(trace.destroyed);
    }
}

TEST(Jobs, AFinishedJobLeavesAHoleUntilEveryJobHasFinished) {
    Trace a, b, c, d;
    JobList list;
    list.push(std::make_unique<ScriptedJob>(a, 1));
    list.push(std::make_unique<ScriptedJob>(b, 0));
    list.push(std::make_unique<ScriptedJob>(c, 1));
    EXPECT_EQ(jobs::poll_all(list), 2u);
    EXPECT_EQ(list.slot_count(), 3u);
    EXPECT_TRUE(list.holds_job(0));
    EXPECT_FALSE(list.holds_job(1));
    EXPECT_TRUE(list.holds_job(2));
    EXPECT_TRUE(b.destroyed);

    list.push(std::make_unique<ScriptedJob>(d, 0));
    EXPECT_EQ(list.slot_count(), 4u);
    EXPECT_TRUE(list.holds_job(3));

    EXPECT_EQ(jobs::poll_all(list), 0u);
    EXPECT_EQ(list.slot_count(), 0u);
    // The finished job was not polled on the second pass.
    EXPECT_EQ(b.polls, 1);
    EXPECT_EQ(a.polls, 2);
    EXPECT_EQ(c.polls, 2);
    EXPECT_EQ(d.polls, 1);
}

TEST(Jobs, DroppingAListDestroysPendingJobsWithoutPollingThem) {
    Trace t;
    {
        JobList list;
        list.push(std::make_unique<ScriptedJob>(t, forever));
        EXPECT_EQ(jobs::poll_all(list), 1u);
    }
    EXPECT_EQ(t.polls, 1);
    EXPECT_TRUE(t.destroyed);
}

TEST(Jobs, APassOverPendingJobsAllocatesNothing) {
    Trace t[8];
    JobList list;
    for (Trace& trace : t) list.push(std::make_unique<ScriptedJob>(trace, forever));
    const size_t before = allocations.load();
    for (int pass = 0; pass < 10; ++pass) EXPECT_EQ(jobs::poll_all(list), 8u);
    EXPECT_EQ(allocations.load(), before);
}

// A job that tries to add another job to the list that polls it.
class PushingJob final : public Job {
public:
    explicit PushingJob(JobList& list) : list_(list) {}
    Poll poll() override {
        static Trace unused;
        list_.push(std::make_unique<ScriptedJob>(unused, 0));
        return Poll::Ready;
    }

private:
    JobList& list_;
};

TEST(JobsDeathTest, AddingAJobDuringAPassStopsTheProgram) {
    JobList list;
    list.push(std::make_unique<PushingJob>(list));
    EXPECT_DEATH(jobs::poll_all(list), "while it was being polled");
}

}  // namespace
}  // namespace slx
