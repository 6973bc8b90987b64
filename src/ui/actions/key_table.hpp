#pragma once

// The fixed key-binding table: 43 rows that turn a pressed key into a Command,
// and the key text that menus, hints and the help page show beside a command.
// There is no remapping; the order of the rows decides lookups and texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/input_event.hpp"
#include "ui/command.hpp"

namespace slx::actions {

// The keys a row can name besides characters.
enum class NamedKey : uint8_t { Space, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Home, End, PageUp, PageDown };

// A character's code point, or a value past the last code point for a named key.
using BoundKey = uint32_t;
inline constexpr BoundKey first_named_key = 0x110000;
constexpr BoundKey bound(NamedKey key) { return first_named_key + uint32_t(key); }
constexpr BoundKey bound(char32_t character) { return uint32_t(character); }

struct KeyBinding {
    Command command;
    BoundKey key = 0;
    bool shift = false;  // Shift must be held
    bool ctrl = false;   // Ctrl must be held
};

// The 43 rows in table order.
std::span<const KeyBinding> key_bindings();

// The command bound to the key with these modifiers: Alt and Super bind
// nothing, letters match either case, Shift counts only for Left and Right.
std::optional<Command> command_for_key(const Key& key, const Modifiers& modifiers);

// The command a key press sends on a screen: Quit only while quitting is
// offered, and on an auto-repeat only the commands that keep stepping
// (seek, volume, speed, frame step).
std::optional<Command> command_for_press(const input::KeyPressed& press, bool quit_offered);

// Whether the press is the offered Quit, which an open menu does not hold back.
bool quits(const input::KeyPressed& press, bool quit_offered);

// One row's keys as the user reads them: "Shift+Left", "Ctrl+Q", "Page Down".
std::string binding_text(const KeyBinding& binding);

// Every key bound to the command, joined with " / " ("Space / K"); a Ctrl row
// is left out when a plain row binds the same command. Empty when unbound.
std::string key_text(const Command& command);

}  // namespace slx::actions
