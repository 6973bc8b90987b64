#pragma once

// The one services dialog the App shows at a time (the Settings list, the
// theme dialog and the dialogs reached from them): what is open, why, and the
// action behind every button and check row of the model last built.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog_model.hpp"

namespace slx {

class App;

enum class ServicesDialog : uint8_t {
    DefaultPlayer,
    DefaultPlayerOffer,
    Updates,
    AppMenuOffer,
    Settings,
    ThemeEntry,
    ClearHistory
};

// What a button does; the numbers are the values kept in the action list.
enum class DialogAction : uint8_t {
    CheckNow = 0,
    UpdateNow = 1,
    CancelDownload = 2,
    RestartNow = 3,
    Close = 4,
    SkipVersion = 5,
    AddToMenu = 6,
    NoThanks = 7,
    ConfirmClearHistory = 8,
    AudioSettings = 9,
    OpenTheme = 10,
    OpenDefaultPlayer = 11,
    ToggleMenuEntry = 12,
    OpenUpdates = 13,
    VisualizerOrder = 14,
    CycleTime = 15,
    SetDefault = 16,
    CheckAll = 17,
    PreviewTheme = 18,
    ApplyTheme = 19,
    ResetTheme = 20,
};

// What a check row flips; `file_kind` is the row's kind of file for FileKind.
struct DialogToggle {
    enum class Kind : uint8_t { AutoCheck, MenuEntry, Tooltips, VisualizerCycle, HistoryPaused, FileKind };
    Kind kind = Kind::Tooltips;
    uint8_t file_kind = 0;
    bool operator==(const DialogToggle&) const = default;
};

inline constexpr size_t file_kind_count = 10;

struct DialogState {
    std::optional<ServicesDialog> open;
    // When the Settings list is rebuilt, the focus starts on its button.
    std::optional<DialogAction> return_action;
    bool updates_from_settings = false;
    std::optional<std::string> message;  // the last action's result, shown in the dialog
    std::vector<DialogAction> actions;   // one per button of the model last built
    std::vector<DialogToggle> toggles;   // one per check row of the model last built
    std::array<bool, file_kind_count> file_kinds{};
};

// A model with the action behind each button and the toggle behind each row.
struct BuiltDialog {
    DialogModel model;
    std::vector<DialogAction> actions;
    std::vector<DialogToggle> toggles;
};

namespace services {

// The model of the open dialog; none when none is open. A dialog that needs
// the update service is closed while the host has none.
std::optional<BuiltDialog> build_dialog(App& app);

// The field shows the text itself up to 120 characters on one line, else
// "{n} characters pasted ({lines} lines)".
std::string entry_field_value(const std::string& text);

}  // namespace services
}  // namespace slx
