// Choosers run as programs: zenity and kdialog print the picked paths, one a
// line, and exit with status 1 when the user cancels.

#include <string>
#include <vector>

#include "core/spawn.hpp"
#include "host/file_chooser.hpp"

namespace slx {
namespace {

// The patterns of a filter: "*.mp4 *.mkv", or "*".
std::string patterns(const FileFilter& filter) {
    // {"mp4", "mkv"} gives "*.mp4 *.mkv". An empty extension list gives "".
    std::string out;
    for (const auto& extension : filter.extensions) {
        if (!out.empty()) out += ' ';
        out += extension == "*" ? "*" : "*." + extension;
    }
    return out;
}

ChooserAnswer run_program(const std::string& program, const std::vector<std::string>& args) {
    // Output is capped at max_chooser_output.
    auto finished = spawn::run(program, args, max_chooser_output);
    // When the program can't be run, the result is unavailable rather than cancelled, which leaves
    // room for another chooser.
    if (!finished) return ChooserAnswer::unavailable();
    // Any non-zero status counts as a cancel, not just status 1.
    if (finished->status != 0) return ChooserAnswer::cancelled();
    return ChooserAnswer::picked(chooser_lines(finished->output));
}

class Zenity final : public FileChooser {
public:
    ChooserAnswer choose(const ChooseRequest& request) const override {
        std::vector<std::string> args = {"--file-selection", "--title=" + request.title};
        switch (request.kind) {
            case ChooseRequest::Kind::OneFile: break;
            // The newline separator makes several picks come out one per line, which is the form
            // chooser_lines splits.
            case ChooseRequest::Kind::Files: args.insert(args.end(), {"--multiple", "--separator=\n"}); break;
            case ChooseRequest::Kind::Folder: args.push_back("--directory"); break;
            case ChooseRequest::Kind::Save:
                args.insert(args.end(), {"--save", "--confirm-overwrite", "--filename=" + request.default_name});
                break;
        }
        for (const auto& filter : request.filters)
            args.push_back("--file-filter=" + filter.name + " | " + patterns(filter));
        return run_program("zenity", args);
    }
};

class Kdialog final : public FileChooser {
public:
    ChooserAnswer choose(const ChooseRequest& request) const override {
        std::vector<std::string> args = {"--title", request.title};
        switch (request.kind) {
            case ChooseRequest::Kind::OneFile:
                // "." is the starting folder. The filter string follows as the next positional
                // argument.
                args.insert(args.end(), {"--getopenfilename", ".", filters(request)});
                break;
            case ChooseRequest::Kind::Files:
                args.insert(args.end(),
                            {"--getopenfilename", ".", filters(request), "--multiple", "--separate-output"});
                break;
            // Folder requests pass no filters.
            case ChooseRequest::Kind::Folder: args.insert(args.end(), {"--getexistingdirectory", "."}); break;
            case ChooseRequest::Kind::Save:
                // For saves, the default name takes the starting-folder slot.
                args.insert(args.end(), {"--getsavefilename", start_name(request.default_name), filters(request)});
                break;
        }
        return run_program("kdialog", args);
    }

private:
    // "Name (*.a *.b)|All files (*)".
    static std::string filters(const ChooseRequest& request) {
        // {Video: mp4 mkv} and {All files: *} give "Video (*.mp4 *.mkv)|All files (*)".
        std::string out;
        for (const auto& filter : request.filters) {
            if (!out.empty()) out += '|';
            out += filter.name + " (" + patterns(filter) + ")";
        }
        return out;
    }
    // A name that begins with "-" would be read as an option.
    static std::string start_name(const std::string& name) { return name.starts_with('-') ? "./" + name : name; }
};

}  // namespace

// Each factory returns a new chooser, and neither chooser holds any state.
std::unique_ptr<FileChooser> zenity_chooser() { return std::make_unique<Zenity>(); }
std::unique_ptr<FileChooser> kdialog_chooser() { return std::make_unique<Kdialog>(); }

}  // namespace slx
