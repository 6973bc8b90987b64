/*
 * Chains the desktop's file choosers into one. A request goes to the portal, then zenity, then
 * kdialog, and the first answer that is not Unavailable is returned, whether picked or cancelled.
 * Unavailable comes back only when none of the three can run. Also splits a chooser program's text
 * output into its non-empty lines.
 */
#include "host/file_chooser.hpp"

namespace slx {
namespace {

class ChooserChain final : public FileChooser {
public:
    ChooserChain() {
        choosers_.push_back(portal_chooser());
        choosers_.push_back(zenity_chooser());
        choosers_.push_back(kdialog_chooser());
    }

    ChooserAnswer choose(const ChooseRequest& request) const override {
        for (const auto& chooser : choosers_) {
            ChooserAnswer answer = chooser->choose(request);
            // A cancel ends the chain as well: only Unavailable passes the request on to the next
            // chooser.
            if (answer.kind != ChooserAnswer::Kind::Unavailable) return answer;
        }
        return ChooserAnswer::unavailable();
    }

private:
    std::vector<std::unique_ptr<FileChooser>> choosers_;
};

}  // namespace

std::shared_ptr<const FileChooser> system_chooser() { return std::make_shared<ChooserChain>(); }

std::vector<std::string> chooser_lines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        // Empty lines are skipped, so "a\n\nb\n" gives {"a", "b"} and a trailing newline adds
        // nothing.
        if (end > start) lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace slx
