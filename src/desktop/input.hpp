#pragma once

// Keys as SDL delivers them, and the clipboard text as the screens take it.

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "host/input_event.hpp"

namespace slx::desktop {

// A key as the layout gives it: the text it types with the modifiers held,
// or a key SDL names.
using LogicalKey = std::variant<std::string, SDL_Keycode>;

// The key-name table: one character gives Character, other texts Named;
// named keys by their table row; every other key none.
std::optional<Key> key_name(const LogicalKey& key);

// Whether a pressed key's meaning may come from the SDL_TEXTINPUT that SDL
// queues right after it: every key but the named ones of the table.
bool may_take_text(SDL_Keycode keycode);

// The logical key of a key event: a named key of the table as such; else
// the text typed with it when there is one; else the keycode's character,
// upper-cased for a..z while Shift is held; else the keycode.
LogicalKey logical_key(const SDL_Keysym& keysym, const char* text);

// The four modifier flags of a key event.
Modifiers modifiers_of(uint16_t mod);

// Texts that key-downs typed from their keycodes because no text event came
// right after them. An input method may still send that text later, on its
// own: it is then the key's echo and is not typed twice.
class KeyTextEchoes {
public:
    // A key-down typed `text` without its text event.
    void typed(std::string text);
    // Whether `text` is the echo of the oldest such key-down; it is then
    // forgotten. Any other text forgets them all.
    bool take_echo(std::string_view text);
    // Whether `text` is the echo of the oldest such key-down.
    bool next_is(std::string_view text) const { return !texts_.empty() && texts_.front() == text; }

private:
    std::deque<std::string> texts_;
};

inline constexpr size_t paste_limit = size_t{4} << 20;

// Clipboard text as a Paste carries it: NUL bytes dropped, invalid UTF-8
// replaced by U+FFFD, cut at 4 MiB on a character boundary.
std::string mend_paste(std::string_view text);

}  // namespace slx::desktop
