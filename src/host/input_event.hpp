#pragma once

// The input events the host queues for the screens. Screens never see the
// window shell's own types.

#include <cstdint>
#include <string>
#include <variant>

namespace slx {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;  // the logo key

    bool operator==(const Modifiers&) const = default;
};

// A pressed key as the screens see it.
class Key {
public:
    enum class Kind : uint8_t {
        Character,
        Space,
        Enter,
        Escape,
        ArrowLeft,
        ArrowRight,
        ArrowUp,
        ArrowDown,
        Home,
        End,
        Named
    };

    // A key without payload; Character and Named have their own makers.
    explicit Key(Kind kind) : kind_(kind) {}
    // A key whose text, with the modifiers held, is exactly this character.
    static Key character(char32_t c) {
        Key key(Kind::Character);
        key.character_ = c;
        return key;
    }
    // Every other key passed on, by name ("Tab", "PageDown", "F1"), or a key
    // whose text is not exactly one character, carrying that text.
    static Key named(std::string name) {
        Key key(Kind::Named);
        key.name_ = std::move(name);
        return key;
    }

    Kind kind() const { return kind_; }
    char32_t character() const { return character_; }
    const std::string& name() const { return name_; }

    // Kinds, then characters by code point and names by text.
    bool operator==(const Key& other) const {
        if (kind_ != other.kind_) return false;
        if (kind_ == Kind::Character) return character_ == other.character_;
        if (kind_ == Kind::Named) return name_ == other.name_;
        return true;
    }

private:
    Kind kind_;
    char32_t character_ = 0;
    std::string name_;
};

namespace input {

// A key goes down, or repeats while held.
struct KeyPressed {
    bool repeat = false;
    Modifiers modifiers;
    Key key;
};
struct KeyReleased {
    Modifiers modifiers;
    Key key;
};
// Positions are physical window pixels, the canvas's space.
struct PointerMoved {
    float x = 0, y = 0;
};
// Buttons: 0 left, 1 right, 2 middle, 3 back, 4 forward.
struct PointerPressed {
    uint8_t button = 0;
    float x = 0, y = 0;
};
struct PointerReleased {
    uint8_t button = 0;
    float x = 0, y = 0;
};
// Pixels, 40 per wheel line; a notch towards the user gives a positive dy.
struct Scroll {
    float dx = 0, dy = 0;
};
struct Resized {
    uint32_t width = 1, height = 1;  // at least 1
    float scale = 1.0f;
};
struct PointerLeft {};
struct Paste {
    std::string text;  // never empty
};
struct FileHover {
    bool hovering = false;
};
struct Focus {
    bool focused = false;
};

}  // namespace input

// The variant index is the event's tag: 0 KeyPressed … 10 Focus.
using UiEvent = std::variant<input::KeyPressed, input::KeyReleased, input::PointerMoved, input::PointerPressed,
                             input::PointerReleased, input::Scroll, input::Resized, input::PointerLeft, input::Paste,
                             input::FileHover, input::Focus>;

}  // namespace slx
