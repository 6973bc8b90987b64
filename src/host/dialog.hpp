#pragma once

// File dialogs: media to open or add, a library folder, play lists to
// import, a cover picture and a place to save a play list. Each runs on a
// "slx-dialog" thread of its own, at most one at a time, and hands back at
// most one result that the frame driver takes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/channel.hpp"
#include "host/file_chooser.hpp"
#include "host/save_text.hpp"

namespace slx {

namespace dialog {

struct Files {
    std::vector<std::string> paths;
    bool add = false;
    bool operator==(const Files&) const = default;
};
struct Folder {
    std::string path;
    bool operator==(const Folder&) const = default;
};
struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
};
struct Cover {
    // The file's name as UTF-8, empty when the path has none.
    std::string name;
    std::vector<uint8_t> bytes;
    bool operator==(const Cover&) const = default;
};

// The largest cover picture taken.
inline constexpr uint64_t max_cover_bytes = 8'388'608;

}  // namespace dialog

using DialogResult = std::variant<dialog::Files, dialog::Folder, dialog::Message, dialog::Cover>;

// The five dialogs as the desktop asks for them.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Media to play (add false) or to add to the queue (add true).
    virtual void open_media(bool add) = 0;
    virtual void add_folder() = 0;
    virtual void import_playlists() = 0;
    virtual void choose_cover() = 0;
    virtual void save_playlist(std::string suggested_name, SaveText text) = 0;
    // The oldest finished result; called until it answers none.
    virtual std::optional<DialogResult> take_result() = 0;
};

// The dialog record: the result channel and the dialog-open flag.
class DialogRecord final : public FileDialogs {
public:
    explicit DialogRecord(std::shared_ptr<const FileChooser> chooser = system_chooser());

    void open_media(bool add) override;
    void add_folder() override;
    void import_playlists() override;
    void choose_cover() override;
    void save_playlist(std::string suggested_name, SaveText text) override;
    std::optional<DialogResult> take_result() override { return receiver.try_take(); }

    Channel<DialogResult>::Sender sender;
    Channel<DialogResult>::Receiver receiver;
    std::shared_ptr<std::atomic<bool>> open;
    std::shared_ptr<const FileChooser> chooser;

private:
    DialogRecord(std::pair<Channel<DialogResult>::Sender, Channel<DialogResult>::Receiver> ends,
                 std::shared_ptr<const FileChooser> chooser);
};

// What a dialog thread owns. Releasing it, on every path, clears the flag.
struct DialogJob {
    explicit DialogJob(const DialogRecord& record)
        : sender(record.sender), open(record.open), chooser(record.chooser) {}
    DialogJob(DialogJob&&) = default;
    ~DialogJob() {
        if (open) open->store(false, std::memory_order_release);
    }

    Channel<DialogResult>::Sender sender;
    std::shared_ptr<std::atomic<bool>> open;
    std::shared_ptr<const FileChooser> chooser;
};

namespace dialog {

// The start operations: each drops its request while a dialog is open.
void spawn(DialogRecord& record, bool add);
void spawn_add_folder(DialogRecord& record);
void spawn_import(DialogRecord& record);
void spawn_cover(DialogRecord& record);
void spawn_save(DialogRecord& record, std::string suggested_name, SaveText text);

// The thread bodies.
void open_media(const DialogJob& job, bool add);
void add_folder(const DialogJob& job);
void import_playlist(const DialogJob& job);
void pick_cover(const DialogJob& job);
void save_playlist(const DialogJob& job, const std::string& suggested_name, const SaveText& text);

// The save filter's extension: the text after the suggested name's last
// ".", or "m3u8" for a name without one.
std::string save_extension(const std::string& suggested_name);

inline constexpr std::string_view no_chooser_message =
    "No file chooser is available here. Install xdg-desktop-portal, zenity or kdialog.";

}  // namespace dialog
}  // namespace slx
