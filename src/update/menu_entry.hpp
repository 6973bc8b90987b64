#pragma once

// The app-menu entry of an AppImage copy: a desktop entry and six icons in
// the user's data home, marked as ours, told apart from entries of other
// programs (which are never touched), and removed again.

#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace slx {

// Runs a desktop tool and waits for it; its failures do not matter.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual void run(const std::string& program, const std::vector<std::string>& args) = 0;
};

// The desktop's runner: streams on the null device, a missing program ignored.
class SpawnRunner final : public CommandRunner {
public:
    void run(const std::string& program, const std::vector<std::string>& args) override;
};

struct MenuEntryStatus {
    struct Absent {};
    struct Current {};
    // Ours, recording another AppImage path (empty when it records none).
    struct Stale {
        std::string recorded;
    };
    struct Foreign {};
    std::variant<Absent, Current, Stale, Foreign> state;
};

namespace menu_entry {

inline constexpr int icon_sizes[] = {16, 32, 48, 64, 128, 256};

// XDG_DATA_HOME when absolute, else HOME's ".local/share", else none.
std::optional<std::string> data_home();
std::string desktop_path(const std::string& data_home);
std::string icon_path(const std::string& data_home, int size);

// `text` quoted for an Exec value, with the value's own escape applied.
std::string quote_exec_arg(std::string_view text);
std::string desktop_file_text(std::string_view appimage);
// Replaces `path` whole through a fresh temporary file; the error is an errno.
std::expected<void, int> write_via_temp(const std::string& path, std::string_view bytes);

MenuEntryStatus status(const std::string& data_home, std::string_view appimage);
// The errors are the texts the user reads.
std::expected<void, std::string> add(const std::string& data_home, std::string_view appimage, CommandRunner& runner);
std::expected<void, std::string> remove(const std::string& data_home, CommandRunner& runner);
void refresh_caches(const std::string& data_home, CommandRunner& runner);

}  // namespace menu_entry
}  // namespace slx
