#pragma once

// The cooperative job executor. Long work on the main thread (demuxing,
// decoding, scans, tag writes) runs as jobs: state machines whose poll does
// one bounded step and reports through state shared with their owner. The
// owner polls its job list once or a few times a frame.

#include <cstddef>
#include <memory>
#include <vector>

namespace slx {

enum class Poll : unsigned char { Pending, Ready };

class Job {
public:
    virtual ~Job() = default;
    // One bounded step. Ready means the work is done: the job is destroyed at
    // once and never polled again.
    virtual Poll poll() = 0;
};

class JobList;

namespace jobs {

// Polls every job of the list once, in slot order, and answers how many are
// still pending. When none is, the list is cleared to length 0 and keeps its
// storage. A pass allocates nothing.
size_t poll_all(JobList& list);

}  // namespace jobs

// Slots that hold a job or are empty. New jobs go to the end; a slot emptied
// by a finished job is reused only after the whole list has been cleared.
// Dropping the list destroys the jobs still in it without polling them.
class JobList {
public:
    // Adding a job while jobs::poll_all runs on this list (from inside a
    // job's poll) is a programming error and stops the program.
    void push(std::unique_ptr<Job> job);

    // Slots, the empty ones included.
    size_t slot_count() const { return slots_.size(); }
    bool holds_job(size_t slot) const { return slot < slots_.size() && slots_[slot] != nullptr; }
    bool empty() const { return slots_.empty(); }

private:
    friend size_t jobs::poll_all(JobList& list);

    std::vector<std::unique_ptr<Job>> slots_;
    bool polling_ = false;
};

}  // namespace slx
