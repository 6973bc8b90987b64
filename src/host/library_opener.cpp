/*
 * Adapts source::open_file to the scan's opener signature, turning a failed open into an
 * OpenFailure that records whether it was a permission refusal.
 */
#include "host/library_opener.hpp"

#include "host/file_source.hpp"

namespace slx {

scan::Opener library_opener() {
    return [](const std::string& path) -> std::expected<std::unique_ptr<MediaSource>, OpenFailure> {
        auto source = source::open_file(path);
        if (!source) {
            const bool denied = source::is_permission_refusal(source.error());
            return std::unexpected(OpenFailure{std::move(source.error()), denied});
        }
        return std::unique_ptr<MediaSource>(std::move(*source));
    };
}

}  // namespace slx
