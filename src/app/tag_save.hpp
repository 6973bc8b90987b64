#pragma once

// A tag save under way: one work item per file of the edited track or
// album, carried out one file at a time over the frames by the App's
// tag-save runner, and the results its edit jobs hand back.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/folder_write.hpp"
#include "library/scan/scan.hpp"
#include "tagwrite/tag_edit.hpp"

namespace slx {

// Shown while a save runs, until its outcome replaces it.
inline constexpr std::string_view saving_tags_text = "Saving tags…";

// One file of a save.
struct TagWorkItem {
    std::string folder_key;         // the library folder's key
    std::string path;               // relative to the folder, as text
    std::string full_path;          // the bytes to open it by
    std::string file_name;          // the path's last part, named in the messages
    int64_t expected_duration = 0;  // µs, as the library recorded it; 0 unknown
    uint32_t track_id = 0;
};

// Where the runner stands with its current file.
enum class TagSaveStep : uint8_t {
    Idle,     // no file in hand
    Running,  // the file's edit job runs
    Writing,  // the host was handed the new bytes
};

struct TagEditBatch {
    std::deque<TagWorkItem> work;
    std::vector<std::pair<std::string, std::string>> failed;  // (file name, reason), in order
    TrackTagUpdate update;
    TagEdit edit;
    TagSaveStep step = TagSaveStep::Idle;
    // The file in hand while Running or Writing, the stamp it had when it
    // was opened, and the host's ticket while Writing.
    std::optional<TagWorkItem> current;
    std::optional<FileStamp> stamp;
    uint32_t ticket = 0;
    uint64_t saved = 0;
    std::set<std::string> folders;  // the folder keys of the work items
};

// What an edit job hands back: the edited file's bytes, or why not.
struct TagResult {
    uint32_t track_id = 0;
    std::variant<std::vector<uint8_t>, std::string> outcome;
};

using TagResults = std::shared_ptr<std::vector<TagResult>>;

}  // namespace slx
