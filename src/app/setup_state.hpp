#pragma once

// The first-run state: which screen was shown last and whether the first-run
// library-folder step has run, stored as the item "settings/setup".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace slx {

enum class Face : uint8_t { Unset, Player, Library };
enum class FolderStep : uint8_t { Todo, Done };

struct SetupState {
    Face face = Face::Unset;
    FolderStep folders = FolderStep::Todo;
    bool first_run = false;
    bool library_when_restored = false;  // go to the library once the stored queue is back
    bool dirty = false;                  // write the item at the end of this frame's setup step
    std::string note;                    // the host's note about the default library folders

    bool operator==(const SetupState&) const = default;
};

namespace setup {

inline constexpr std::string_view key = "settings/setup";

// None when the header line is not "slx-setup 1".
std::optional<SetupState> parse(std::string_view text);

// The three-line text; an unset face is written as the library.
std::string to_text(const SetupState& state);

}  // namespace setup
}  // namespace slx
