/*
 * Runs the job list's passes: poll_all flags the list as polling so push stops the program, frees
 * each finished job's slot, and clears the list once nothing is pending.
 */
#include "player/jobs.hpp"

#include "core/panic.hpp"

namespace slx {

void JobList::push(std::unique_ptr<Job> job) {
    require(!polling_, "a job was added to a job list while it was being polled");
    slots_.push_back(std::move(job));
}

size_t jobs::poll_all(JobList& list) {
    list.polling_ = true;
    size_t pending = 0;
    for (auto& slot : list.slots_) {
        if (!slot) continue;
        if (slot->poll() == Poll::Pending) ++pending;
        else slot.reset();
    }
    list.polling_ = false;
    if (pending == 0) list.slots_.clear();
    return pending;
}

}  // namespace slx
