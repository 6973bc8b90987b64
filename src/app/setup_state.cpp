/*
 * Reads and writes the first-run state as key-value text under the header slx-setup 1. Only the
 * face and folders entries are read back; other names are ignored.
 */
#include "app/setup_state.hpp"

#include "core/key_value_text.hpp"

namespace slx::setup {
namespace {

constexpr std::string_view header = "slx-setup 1";

}  // namespace

std::optional<SetupState> parse(std::string_view text) {
    const key_value::Text lines = key_value::split(text);
    if (lines.header != header) return std::nullopt;
    SetupState state;
    for (const auto& [name, value] : lines.entries) {
        if (name == "face") state.face = value == "player" ? Face::Player : Face::Library;
        else if (name == "folders" && value == "done") state.folders = FolderStep::Done;
    }
    return state;
}

std::string to_text(const SetupState& state) {
    std::string out(header);
    out += state.face == Face::Player ? "\nface=player" : "\nface=library";
    out += state.folders == FolderStep::Done ? "\nfolders=done\n" : "\nfolders=todo\n";
    return out;
}

}  // namespace slx::setup
