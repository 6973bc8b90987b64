/*
 * Builds the sentences shown after a library scan from a `ScanSummary`: a count line, and one
 * problems message. That message joins the unreadable, denied and unlisted parts, in that order,
 * with single spaces. Each part is absent when its count is zero, and its wording turns singular
 * or plural on that count.
 */
#include "app/library_scan_text.hpp"

namespace slx::library_text {
namespace {

using std::to_string;

// " and 2 more files", or nothing for one.
std::string more(uint64_t count, const char* one, const char* many) {
    // The count includes the named first item, so 3 gives " and 2 more files" and 2 gives " and 1
    // more file" with the singular noun.
    if (count <= 1) return {};
    return " and " + to_string(count - 1) + " more " + (count == 2 ? one : many);
}

std::optional<std::string> denied(const ScanSummary& s) {
    if (s.denied == 0) return std::nullopt;
    const bool one = s.denied == 1;
    return "Solvane isn't allowed to read " + s.first_denied + more(s.denied, "file", "files") + ", so " +
           (one ? "it is" : "they are") + " not in your library. Check the " + (one ? "file's" : "files'") +
           " permissions.";
}

std::optional<std::string> unlisted(const ScanSummary& s) {
    if (s.unlisted.empty()) return std::nullopt;
    const bool one = s.unlisted.size() == 1;
    // Only the first unlisted folder is named; the rest are counted through `more`.
    return "Solvane couldn't open the folder " + s.unlisted.front() + more(s.unlisted.size(), "folder", "folders") +
           ", so " + (one ? "it wasn't" : "they weren't") + " scanned. Check that Solvane is allowed to read " +
           (one ? "it." : "them.");
}

}  // namespace

std::string scan_ended(const ScanSummary& s) {
    // "Up to date" depends only on the three change counts, so it is chosen even when tracks is 0.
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

std::optional<std::string> problems(const ScanSummary& s) {
    std::string text;
    // A fixed order keeps the joined message stable: unreadable, then denied, then unlisted.
    for (const auto& part : {unreadable(s), denied(s), unlisted(s)}) {
        if (!part) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    if (text.empty()) return std::nullopt;
    return text;
}

std::string unavailable(const std::string& folder_name) {
    return folder_name +
           " isn't available right now, so it wasn't scanned. Check that its drive is connected and that Solvane is "
           "allowed to read it.";
}

}  // namespace slx::library_text
