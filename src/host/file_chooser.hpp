#pragma once

// The desktop's file chooser behind four operations: one file, several
// files, a folder, or a place to save. Each chooser answers the paths picked,
// a cancel, or that it cannot run here, so the next one can be tried.

#include <memory>
#include <string>
#include <vector>

namespace slx {

struct FileFilter {
    std::string name;
    // Without the dot; "*" matches every file.
    std::vector<std::string> extensions;
};

struct ChooseRequest {
    enum class Kind { OneFile, Files, Folder, Save };
    Kind kind = Kind::OneFile;
    std::string title;
    std::vector<FileFilter> filters;
    // The file name a save starts with.
    std::string default_name;
};

struct ChooserAnswer {
    enum class Kind { Picked, Cancelled, Unavailable };
    Kind kind = Kind::Cancelled;
    // Picked: paths as bytes, in the chooser's order, never empty.
    std::vector<std::string> paths;

    static ChooserAnswer picked(std::vector<std::string> paths) {
        if (paths.empty()) return {};
        return {Kind::Picked, std::move(paths)};
    }
    static ChooserAnswer cancelled() { return {}; }
    static ChooserAnswer unavailable() { return {Kind::Unavailable, {}}; }
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Blocks the calling thread until the user answers.
    virtual ChooserAnswer choose(const ChooseRequest& request) const = 0;
};

// The desktop portal's FileChooser on the session bus.
std::unique_ptr<FileChooser> portal_chooser();
// The "zenity" program.
std::unique_ptr<FileChooser> zenity_chooser();
// The "kdialog" program.
std::unique_ptr<FileChooser> kdialog_chooser();
// The portal, then zenity, then kdialog: the first that can run answers.
std::shared_ptr<const FileChooser> system_chooser();

// The largest answer read from a chooser program.
inline constexpr size_t max_chooser_output = size_t{1} << 20;

// Lines of a chooser program's answer, empty ones left out.
std::vector<std::string> chooser_lines(const std::string& output);

}  // namespace slx
