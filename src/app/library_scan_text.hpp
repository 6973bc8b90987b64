#pragma once

// What the user is told when a folder scan ends.

#include <optional>
#include <string>

#include "library/work/library_work.hpp"

namespace slx::library_text {

// "Library is up to date: …" or "Library updated: … (… new, … changed, … gone)".
std::string scan_ended(const ScanSummary& summary);
// The files that could not be read, when there were any.
std::optional<std::string> unreadable(const ScanSummary& summary);

}  // namespace slx::library_text
