#pragma once

// What the user is told when a folder scan ends, or when a folder could
// not be scanned.

#include <optional>
#include <string>

#include "library/work/library_work.hpp"

namespace slx::library_text {

// "Library is up to date: …" or "Library updated: … (… new, … changed, … gone)".
std::string scan_ended(const ScanSummary& summary);
// The files that could not be read, when there were any.
std::optional<std::string> unreadable(const ScanSummary& summary);
// What the scan left out, when it left out anything: the files that could
// not be read, those refused for lack of permission and the folders that
// could not be opened, naming the first of each kind.
std::optional<std::string> problems(const ScanSummary& summary);
// A walked folder that was missing, could not be opened or came back empty.
std::string unavailable(const std::string& folder_name);

}  // namespace slx::library_text
