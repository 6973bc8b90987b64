#pragma once

// How a folder scan's results follow the library folders removed while
// their reads were in flight.

#include <cstdint>
#include <optional>

#include "library/work/library_work.hpp"

namespace slx::scan {

// The index now of the folder a result named by its index when its read
// began; none when that folder has been removed since.
std::optional<uint16_t> root_now(const FolderScan& scan, uint16_t root_then);

// Once no read begun before a removal is in flight, moves the waiting
// results to the folders' indices now, drops those of removed folders and
// forgets the removals.
void settle_removals(FolderScan& scan);

}  // namespace slx::scan
