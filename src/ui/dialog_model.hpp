#pragma once

// The model of the one modal card the application shows (settings, updates,
// theme entry, offers, confirmations). The application builds it and keeps
// the action behind every button and row by index; the screens draw it and
// answer with ApplySetting, ToggleDialogRow, CloseDialog, DialogBack,
// TypeText and EraseText.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slx {

struct DialogRow {
    std::string label;
    std::string note;  // may be empty
    bool checked = false;
    bool operator==(const DialogRow&) const = default;
};

// Made from a label and the primary flag, a button starts enabled.
struct DialogButton {
    std::string label;
    bool primary = false;  // the accented default button
    bool enabled = true;
    bool operator==(const DialogButton&) const = default;
};

struct DialogTextField {
    std::string label;
    std::string value;
    std::string placeholder;
    bool operator==(const DialogTextField&) const = default;
};

struct DialogModel {
    std::optional<size_t> focus;  // the button focused when the card opens
    std::string title;
    std::vector<std::string> paragraphs;
    std::vector<DialogRow> rows;
    std::vector<DialogButton> buttons;
    std::optional<DialogTextField> text_field;
    std::optional<std::string> back_label;  // present: the card offers a way back ("Settings")
    std::optional<uint16_t> progress;       // per mille
    bool compact = false;                   // rows 34 units tall instead of 60
    bool operator==(const DialogModel&) const = default;
};

}  // namespace slx
