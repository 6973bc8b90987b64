#pragma once

// The theme import's state as the theme dialog shows it and its buttons
// change it: the report lines, the theme being previewed and the fetches
// still running.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/theming/theme.hpp"

namespace slx {

struct PendingFetch {
    std::string link;
    uint64_t depth = 0;  // 0: the link the user gave
    uint32_t handle = 0;
};

// Pasted CSS that only imports other sheets, and the https links it names.
struct PendingImports {
    std::string css;
    std::vector<std::string> links;
};

struct ThemeImport {
    std::vector<std::string> messages;
    std::optional<Theme> preview;
    std::vector<PendingFetch> pending_fetches;
    std::vector<std::pair<uint64_t, std::string>> fetched_sheets;  // depth, sheet text
    std::string link;  // the link (or first imported link) the sheets came from; names the theme
    std::optional<PendingImports> pending_imports;
    bool too_many_sheets = false;
};

}  // namespace slx
