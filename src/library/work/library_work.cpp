/*
 * Adds work items to a queue: a new queue takes the list as given, while an existing one appends
 * only ids it does not hold and counts them in queued.
 */
#include "library/work/library_work.hpp"

#include <algorithm>
#include <set>

namespace slx {

void LibraryWork::queue(std::optional<WorkQueue>& queue, std::vector<WorkItem> items) {
    if (!decoders || items.empty()) return;
    if (!queue) {
        queue.emplace();
        queue->queued = items.size();
        queue->items.assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        return;
    }
    // Appended ids join the set, so repeats within items are skipped too.
    std::set<uint32_t> held;
    for (const WorkItem& item : queue->items) held.insert(item.first);
    for (WorkItem& item : items) {
        if (!held.insert(item.first).second) continue;
        queue->items.push_back(std::move(item));
        ++queue->queued;
    }
}

}  // namespace slx
