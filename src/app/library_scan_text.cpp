#include "app/library_scan_text.hpp"

namespace slx::library_text {

using std::to_string;

std::string scan_ended(const ScanSummary& s) {
    if (s.added == 0 && s.updated == 0 && s.removed == 0)
        return "Library is up to date: " + to_string(s.tracks) + " tracks";
    return "Library updated: " + to_string(s.tracks) + " tracks (" + to_string(s.added) + " new, " +
           to_string(s.updated) + " changed, " + to_string(s.removed) + " gone)";
}

std::optional<std::string> unreadable(const ScanSummary& s) {
    if (s.unreadable == 0) return std::nullopt;
    const bool one = s.unreadable == 1;
    return to_string(s.unreadable) + (one ? " file" : " files") + " couldn't be read, so " +
           (one ? "it is" : "they are") +
           " not in your library. They may be damaged or in a format Solvane doesn't read; everything else was added.";
}

}  // namespace slx::library_text
