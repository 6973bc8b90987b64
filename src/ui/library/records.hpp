#pragma once

// The records the library screen's state, layout, view and input pass
// between them: what a point hits, the cached view of the current section
// with the key it was built for, the layout of one frame, the labelled
// buttons, the text prompt and the tag form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/control_kind.hpp"
#include "ui/gfx/rect.hpp"
#include "ui/library_command.hpp"

namespace slx {

// What a point of the library screen hits (the record's kind).
enum class HitKind : uint8_t {
    Nothing = 0,
    RailEntry = 1,   // sub = section
    ModeSwitch = 2,  // sub 1 library, 0 player
    AddFolder = 3,
    Settings = 4,
    About = 5,
    FolderRow = 6,  // index = folder index
    SearchBox = 7,
    SearchClear = 8,
    SortButton = 9,
    Column = 10,  // sub = column code
    BackButton = 11,
    MenuButton = 12,
    OutsideRail = 13,
    Row = 14,       // index = row index
    RowPlay = 15,   // index = row index
    RowHeart = 16,  // index = row index
    Scrollbar = 17,
    LabelButton = 18,  // sub = action code
    NowPlayingCard = 19,
    BarControl = 20,  // sub = control code
    SeekSlider = 21,
    VolumeSlider = 22,
    VizControl = 23,  // sub = control code
    UpNextRow = 24,   // index = position in the up-next list
    MenuHit = 25,     // index = menu, sub_index = row or no_row
    TagField = 26,    // index = field index
    TagButton = 27,   // sub = button code
    PromptConfirm = 28,
    PromptCancel = 29,
    MoreFolders = 30,  // the rail's "+N more" line
    None = 255,        // no press pending
};

struct LibHit {
    static constexpr uint64_t no_row = UINT64_MAX;
    HitKind kind = HitKind::Nothing;
    uint8_t sub = 0;
    uint64_t index = 0;
    uint64_t sub_index = 0;
    bool operator==(const LibHit&) const = default;
};

// Whether two hits name the same target: the fields that matter for the kind.
bool same_target(const LibHit& a, const LibHit& b);

// --- the cached view ------------------------------------------------------------

namespace line {
struct Hero {
    bool operator==(const Hero&) const = default;
};
struct Heading {
    std::string text;
    bool operator==(const Heading&) const = default;
};
struct Spacer {
    bool operator==(const Spacer&) const = default;
};
struct Rows {
    uint64_t first = 0;
    uint64_t end = 0;  // exclusive
    bool operator==(const Rows&) const = default;
};
struct EmptyState {
    std::string title;
    std::string body;
    bool operator==(const EmptyState&) const = default;
};
struct About {
    bool operator==(const About&) const = default;
};
}  // namespace line
using LineKind = std::variant<line::Hero, line::Heading, line::Spacer, line::Rows, line::EmptyState, line::About>;

struct ViewLine {
    LineKind kind;
    float y = 0;  // top, from the top of the content
    float height = 0;
    bool operator==(const ViewLine&) const = default;
};

namespace row {
struct Artist {
    uint64_t index = 0;  // into Library::artists
    bool operator==(const Artist&) const = default;
};
struct Album {
    uint64_t index = 0;  // into Library::albums
    bool operator==(const Album&) const = default;
};
struct Track {
    uint32_t id = 0;
    uint64_t position = 0;  // in item_ids
    bool operator==(const Track&) const = default;
};
struct Video {
    uint32_t id = 0;
    uint64_t position = 0;  // in item_ids
    bool operator==(const Video&) const = default;
};
struct QueueEntry {
    uint32_t entry_id = 0;
    bool operator==(const QueueEntry&) const = default;
};
struct Playlist {
    uint32_t id = 0;
    bool operator==(const Playlist&) const = default;
};
struct PlaylistItem {
    uint32_t playlist_id = 0;
    uint64_t item = 0;
    bool operator==(const PlaylistItem&) const = default;
};
}  // namespace row
using RowKind =
    std::variant<row::Artist, row::Album, row::Track, row::Video, row::QueueEntry, row::Playlist, row::PlaylistItem>;

struct ViewRow {
    RowKind kind;
    uint64_t line = 0;
    uint64_t column = 0;  // within a grid line; 0 for list rows
    bool operator==(const ViewRow&) const = default;
};

struct HistoryInfo {
    uint64_t entry = 0;  // the history entry's seq
    uint64_t played_at = 0;
    uint32_t plays = 0;
    bool operator==(const HistoryInfo&) const = default;
};

// Everything the view depends on; a view is rebuilt when any field differs.
struct ViewKey {
    std::string search;
    int32_t open_kind = -1;
    uint32_t open_id = 0;
    uint64_t library_changes = 0;
    uint64_t now_playing_changes = 0;
    uint32_t content_width = 0;  // pixels, saturated
    uint32_t scale_percent = 0;  // scale × 100, saturated
    uint8_t sort_key = 0;
    uint8_t sort_ascending = 1;
    uint8_t videos_as_list = 0;
    uint8_t video_order = 0;
    uint8_t video_ascending = 1;
    uint8_t start_face = 0;
    uint8_t section = 0;
    // The open item compares equal when nothing is open in both.
    bool operator==(const ViewKey& other) const;
};

// A length for the key: negative and NaN give 0, beyond 32 bits the maximum.
uint32_t saturate_u32(double value);

struct LibView {
    ViewKey key;
    std::vector<ViewLine> lines;
    std::vector<ViewRow> rows;
    std::vector<uint32_t> item_ids;
    std::map<uint64_t, HistoryInfo> history_info;
    float content_height = 0;
    bool videos_as_list = false;
};

// --- the layout of one frame -------------------------------------------------------

struct LabelButton {
    std::string label;  // empty for an icon-only button
    Rect rect;
    bool primary = false;
    uint8_t icon = 0;    // an Icon
    uint8_t action = 0;  // which button of its group
};

struct SectionRect {
    uint8_t section = 0;
    Rect rect;
};
struct FolderRect {
    uint64_t folder = 0;
    Rect rect;
};
struct CodeRect {
    uint8_t code = 0;
    Rect rect;
};
struct ControlRect {
    ControlKind kind = ControlKind::PlayPause;
    Rect rect;
};

struct LibGeometry {
    // The screen.
    float scale = 1;
    float width = 0;
    float height = 0;
    bool compact = false;
    bool narrow = false;
    float pad = 0;
    Rect rail;
    Rect bottom_bar;
    Rect header;
    Rect content;
    Rect scrollbar;
    // The side rail.
    std::vector<SectionRect> rail_entries;
    Rect library_switch;
    Rect player_switch;
    Rect add_folder_button;  // all zero without room for it
    Rect settings_button;
    Rect about_button;
    std::vector<FolderRect> folder_rows;
    uint64_t hidden_folders = 0;
    Rect more_folders;  // the "+N more" line; empty when it is not drawn
    // The header.
    std::optional<Rect> menu_button;
    std::optional<Rect> back_button;
    float title_x = 0;
    Rect search_box;
    Rect search_clear;
    bool search_collapsed = false;
    std::vector<LabelButton> header_buttons;
    std::optional<Rect> sort_button;
    bool list_header_shown = false;
    Rect list_header;
    std::vector<CodeRect> columns;
    // The bottom bar.
    std::vector<ControlRect> bar_controls;
    Rect cover;
    Rect now_playing_card;
    float title_y = 0;
    float artist_y = 0;
    float idle_text_y = 0;
    Rect seek_hit;
    Rect seek_track;
    float time_left_x = 0;
    float time_right_x = 0;
    float seek_line_y = 0;
    std::optional<Rect> volume_hit;
    Rect volume_track;
    // The visualizer's controls: 0 previous effect, 1 next effect, 2 next
    // colours, 3 names overlay, 4 pause, 5 automatic change.
    std::vector<CodeRect> viz_controls;
};

// --- overlays ------------------------------------------------------------------------

// The rename prompt's target: the playlist to rename.
struct RenameTarget {
    uint32_t playlist_id = 0;
    bool operator==(const RenameTarget&) const = default;
};

struct Prompt {
    std::string title;
    std::string text;  // at most 80 characters
    // The tracks of a new playlist (kind None: empty), or the playlist to rename.
    std::variant<LibraryTarget, RenameTarget> target;
    bool operator==(const Prompt&) const = default;
};

enum class TagFieldKind : uint8_t {
    Title = 0,
    Artist = 1,
    Album = 2,
    AlbumArtist = 3,
    Genre = 4,
    TrackNo = 5,
    TrackTotal = 6,
    DiscNo = 7,
    DiscTotal = 8,
    Year = 9,
};

// One field of the tag form as the application fills it.
struct FormField {
    std::string text;  // the starting text; empty when mixed
    TagFieldKind key = TagFieldKind::Title;
    bool mixed = false;  // an album's tracks disagree on it
    bool operator==(const FormField&) const = default;
};

// What the tag form opens with, filled by the application.
struct TagFormSpec {
    std::string heading;
    std::string subtitle;
    std::vector<FormField> fields;
    std::optional<std::string> save_block;  // why saving is not possible
    TagFormKind kind = TagFormKind::Track;
    uint32_t id = 0;         // the track's or the album's id
    uint64_t cover_key = 0;  // the cover shown; 0 for none
    bool operator==(const TagFormSpec&) const = default;
};

// The open tag form: its starting values and what the user changed.
struct TagForm {
    TagFormSpec spec;
    std::vector<std::string> edits;  // one text per field
    std::string chosen_cover;        // the name of the picture picked
    uint64_t focused = 0;
    CoverAction cover_action = CoverAction::Keep;
    bool operator==(const TagForm&) const = default;
};

}  // namespace slx
