#pragma once

// File dialogs without a chooser: records which dialogs were asked for and
// answers the results a test scripts, one per request, in order.

#include <deque>
#include <string>
#include <vector>

#include "host/dialog.hpp"

namespace slx::test {

class FakeFileDialogs final : public FileDialogs {
public:
    struct Request {
        enum class Kind { OpenMedia, AddFolder, ImportPlaylists, ChooseCover, SavePlaylist };
        Kind kind;
        bool add = false;
        std::string suggested_name;
        std::string text;
        bool operator==(const Request&) const = default;
    };

    void open_media(bool add) override { ask({Request::Kind::OpenMedia, add, {}, {}}); }
    void add_folder() override { ask({Request::Kind::AddFolder, false, {}, {}}); }
    void import_playlists() override { ask({Request::Kind::ImportPlaylists, false, {}, {}}); }
    void choose_cover() override { ask({Request::Kind::ChooseCover, false, {}, {}}); }
    // The text is the one a save into `save_folder` writes.
    void save_playlist(std::string suggested_name, SaveText text) override {
        ask({Request::Kind::SavePlaylist, false, std::move(suggested_name), text(save_folder)});
    }
    std::optional<DialogResult> take_result() override {
        if (finished.empty()) return std::nullopt;
        DialogResult result = std::move(finished.front());
        finished.pop_front();
        return result;
    }

    std::vector<Request> requests;
    std::string save_folder = "/saved";
    // What the next requests answer; none is a cancel.
    std::deque<std::optional<DialogResult>> scripted;

private:
    void ask(Request request) {
        requests.push_back(std::move(request));
        if (scripted.empty()) return;
        if (scripted.front()) finished.push_back(std::move(*scripted.front()));
        scripted.pop_front();
    }
    std::deque<DialogResult> finished;
};

}  // namespace slx::test
