#pragma once

// What the application asks of the desktop host during a frame. The host
// takes the whole list after the frame and carries the requests out in order;
// the variant's index is the number the host reads (0..9).

#include <string>
#include <variant>

#include "host/save_text.hpp"

namespace slx {

namespace host_request {

struct OpenMedia {};         // media dialog; the chosen files replace the queue
struct AddMedia {};          // media dialog; the chosen files join the queue
struct AddLibraryFolder {};  // folder dialog
struct ScanFolder {
    std::string folder_key;
};
struct FolderRemoved {
    std::string folder_key;
};
struct ImportPlaylist {};
struct ChooseCover {};
struct Quit {};
struct OpenLink {
    std::string target;
};
struct SaveFile {
    std::string suggested_name;
    std::string media_type;  // not used by the desktop host
    SaveText contents;
};

}  // namespace host_request

using HostRequest =
    std::variant<host_request::OpenMedia, host_request::AddMedia, host_request::AddLibraryFolder,
                 host_request::ScanFolder, host_request::FolderRemoved, host_request::ImportPlaylist,
                 host_request::ChooseCover, host_request::Quit, host_request::OpenLink, host_request::SaveFile>;

}  // namespace slx
