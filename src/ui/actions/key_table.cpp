/*
 * Holds the fixed key table and reads it in both directions, from a pressed key to a Command and
 * from a Command to the text of its keys. A press is first reduced by lookup_key to a BoundKey,
 * with ASCII letters folded to lower case, plus a flag saying whether Shift matters.
 * command_for_key then returns the first row that matches, and command_for_press and quits add the
 * Quit and auto-repeat rules. binding_text and key_text name keys through key_name for menus and
 * hints.
 */
#include "ui/actions/key_table.hpp"

#include <array>

#include "core/utf8.hpp"

namespace slx::actions {

namespace {

using N = NamedKey;

// A row needs no modifiers unless shift or ctrl is passed.
KeyBinding row(Command command, BoundKey key, bool shift = false, bool ctrl = false) {
    return KeyBinding{command, key, shift, ctrl};
}
KeyBinding ctrl_row(Command command, BoundKey key) { return row(command, key, false, true); }

// Built once, on the first call. Row order matters: lookups return the first matching row, and
// key_text joins keys in row order, so PlayPause reads "Space / K". Rows bind lower-case letters
// only, since lookup_key folds upper case before comparing.
const std::array<KeyBinding, 43>& table() {
    static const std::array<KeyBinding, 43> rows{
        row(cmd::PlayPause{}, bound(N::Space)),
        row(cmd::PlayPause{}, bound(U'k')),
        row(cmd::SeekBy{-5000}, bound(N::ArrowLeft)),
        row(cmd::SeekBy{5000}, bound(N::ArrowRight)),
        row(cmd::SeekBy{-30000}, bound(N::ArrowLeft), true),
        row(cmd::SeekBy{30000}, bound(N::ArrowRight), true),
        row(cmd::SeekBy{-10000}, bound(U'j')),
        row(cmd::SeekBy{10000}, bound(U'l')),
        row(cmd::JumpToStart{}, bound(N::Home)),
        row(cmd::JumpToEnd{}, bound(N::End)),
        row(cmd::VolumeStep{5}, bound(N::ArrowUp)),
        row(cmd::VolumeStep{-5}, bound(N::ArrowDown)),
        row(cmd::ToggleMute{}, bound(U'm')),
        row(cmd::ToggleFullscreen{}, bound(U'f')),
        row(cmd::OpenFile{}, bound(U'o')),
        ctrl_row(cmd::OpenFile{}, bound(U'o')),
        row(cmd::SpeedStep{1}, bound(U']')),
        row(cmd::SpeedStep{-1}, bound(U'[')),
        row(cmd::SpeedNormal{}, bound(U'\\')),
        row(cmd::NextAudioTrack{}, bound(U'a')),
        row(cmd::NextSubtitles{}, bound(U's')),
        row(cmd::FrameStep{1}, bound(U'.')),
        row(cmd::FrameStep{-1}, bound(U',')),
        row(cmd::LoopMark{}, bound(U'i')),
        row(cmd::Next{}, bound(U'n')),
        row(cmd::Previous{}, bound(U'p')),
        row(cmd::CycleRepeat{}, bound(U'r')),
        row(cmd::ToggleShuffle{}, bound(U'z')),
        row(cmd::ShowQueue{}, bound(U'q')),
        row(cmd::ChapterStep{1}, bound(N::PageDown)),
        row(cmd::ChapterStep{-1}, bound(N::PageUp)),
        row(cmd::ToggleLibrary{}, bound(U'b')),
        row(cmd::ToggleVisualizer{}, bound(U'v')),
        row(cmd::OpenAudioSettings{}, bound(U'u')),
        row(cmd::ShowHelp{}, bound(U'h')),
        row(cmd::ShowHelp{}, bound(U'?')),
        ctrl_row(cmd::ToggleFavorite{}, bound(U'f')),
        ctrl_row(cmd::Quit{}, bound(U'q')),
        ctrl_row(cmd::OpenSettings{}, bound(U',')),
        ctrl_row(cmd::SeekBy{-5000}, bound(N::ArrowLeft)),
        ctrl_row(cmd::SeekBy{5000}, bound(N::ArrowRight)),
        ctrl_row(cmd::VolumeStep{5}, bound(N::ArrowUp)),
        ctrl_row(cmd::VolumeStep{-5}, bound(N::ArrowDown)),
    };
    return rows;
}

// The value a pressed key is compared on and whether Shift counts; none for
// keys no row can bind (Enter, Escape, most named keys).
struct Lookup {
    BoundKey key;
    bool shift_counts;
};

// Shift counts only for Left and Right, the one key pair with Shift rows. For every other key
// Shift is ignored, so Shift+L still finds the 'l' row.
std::optional<Lookup> lookup_key(const Key& key) {
    switch (key.kind()) {
        case Key::Kind::Character: {
            char32_t c = key.character();
            // Only ASCII letters are folded. Other characters such as 'é' or 'Ж' stay as they are
            // and match no row.
            if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
            return Lookup{bound(c), false};
        }
        case Key::Kind::Space: return Lookup{bound(N::Space), false};
        case Key::Kind::ArrowUp: return Lookup{bound(N::ArrowUp), false};
        case Key::Kind::ArrowDown: return Lookup{bound(N::ArrowDown), false};
        case Key::Kind::Home: return Lookup{bound(N::Home), false};
        case Key::Kind::End: return Lookup{bound(N::End), false};
        case Key::Kind::ArrowLeft: return Lookup{bound(N::ArrowLeft), true};
        case Key::Kind::ArrowRight: return Lookup{bound(N::ArrowRight), true};
        // Of all named keys only "PageUp" and "PageDown" map to a bound key; every other name, the
        // empty one included, binds nothing.
        case Key::Kind::Named:
            if (key.name() == "PageUp") return Lookup{bound(N::PageUp), false};
            if (key.name() == "PageDown") return Lookup{bound(N::PageDown), false};
            return std::nullopt;
        case Key::Kind::Enter:
        case Key::Kind::Escape: return std::nullopt;
    }
    return std::nullopt;
}

std::string key_name(BoundKey key) {
    // Named keys are indexed from first_named_key in NamedKey order, which the names array
    // follows. An index past the array gives an empty text.
    if (key >= first_named_key) {
        static constexpr std::array<const char*, 9> names{"Space", "Left", "Right",   "Up",       "Down",
                                                          "Home",  "End",  "Page Up", "Page Down"};
        const uint32_t index = key - first_named_key;
        return index < names.size() ? names[index] : "";
    }
    char32_t c = char32_t(key);
    // Letters are shown in upper case ("K"), and other characters are appended as their UTF-8
    // bytes.
    if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
    std::string text;
    utf8::append(text, c);
    return text;
}

}  // namespace

std::span<const KeyBinding> key_bindings() { return table(); }

std::optional<Command> command_for_key(const Key& key, const Modifiers& modifiers) {
    // Any Alt or Super press binds nothing, whatever the key.
    if (modifiers.alt || modifiers.super) return std::nullopt;
    const auto lookup = lookup_key(key);
    if (!lookup) return std::nullopt;
    for (const KeyBinding& binding : table()) {
        // Ctrl must match exactly, so Ctrl+K finds no row. With Shift counting, Shift+Ctrl+Right
        // also fails: the Shift row needs Ctrl up and the Ctrl row needs Shift up.
        if (binding.key != lookup->key || binding.ctrl != modifiers.ctrl) continue;
        if (lookup->shift_counts && binding.shift != modifiers.shift) continue;
        return binding.command;
    }
    return std::nullopt;
}

std::optional<Command> command_for_press(const input::KeyPressed& press, bool quit_offered) {
    std::optional<Command> c = command_for_key(press.key, press.modifiers);
    if (!c) return std::nullopt;
    // Quit is held back unless the screen offers it.
    if (std::holds_alternative<cmd::Quit>(*c) && !quit_offered) return std::nullopt;
    const bool steps = std::holds_alternative<cmd::SeekBy>(*c) || std::holds_alternative<cmd::VolumeStep>(*c) ||
                       std::holds_alternative<cmd::SpeedStep>(*c) || std::holds_alternative<cmd::FrameStep>(*c);
    // On an auto-repeat, only the four stepping commands pass, so holding Space toggles play once
    // while holding Left keeps seeking.
    if (press.repeat && !steps) return std::nullopt;
    return c;
}

bool quits(const input::KeyPressed& press, bool quit_offered) {
    // Goes through the same filters, so an auto-repeated Ctrl+Q never quits.
    const std::optional<Command> c = command_for_press(press, quit_offered);
    return c && std::holds_alternative<cmd::Quit>(*c);
}

std::string binding_text(const KeyBinding& binding) {
    // A row with both flags would read "Ctrl+Shift+...", with Ctrl first.
    std::string text = binding.shift ? "Shift+" + key_name(binding.key) : key_name(binding.key);
    return binding.ctrl ? "Ctrl+" + text : text;
}

// Commands are compared by value, so SeekBy{7000} matches no row and gives "".
std::string key_text(const Command& command) {
    bool plain_row = false;
    // The first pass only learns whether any plain row binds the command. The second pass then
    // drops Ctrl rows, so OpenFile reads "O" and SeekBy{-5000} reads "Left", while Quit, bound
    // only with Ctrl, reads "Ctrl+Q".
    for (const KeyBinding& binding : table()) plain_row |= binding.command == command && !binding.ctrl;
    std::string text;
    for (const KeyBinding& binding : table()) {
        if (!(binding.command == command) || (plain_row && binding.ctrl)) continue;
        if (!text.empty()) text += " / ";
        text += binding_text(binding);
    }
    return text;
}

}  // namespace slx::actions
