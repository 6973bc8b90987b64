#pragma once

// LibUi: what the library face of the window remembers from one frame to
// the next: the face shown, the section, the open album, artist or playlist
// and how the user got there, the search and visualizer return places, the
// selection and scroll, the cached view, the prompt and tag form, the
// requests for the application and the input handlers' bookkeeping. It lives
// inside UiState; the operations that close menus or ask for a redraw take
// the UiState that holds it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/browse/orders.hpp"
#include "ui/library/records.hpp"

namespace slx {

class Library;
class UiState;
struct NowPlaying;

enum class LibFace : uint8_t { Player = 0, Library = 1 };

enum class LibSection : uint8_t {
    NowPlaying = 0,
    Albums = 1,
    Artists = 2,
    Tracks = 3,
    Videos = 4,
    Favorites = 5,
    History = 6,
    Playlists = 7,
    Queue = 8,
    Search = 9,
    Visualizer = 10,
    About = 11,
};

enum class LibFocus : uint8_t { List = 0, Rail = 1, BottomBar = 2, SearchField = 3 };

enum class OpenItemKind : int32_t { None = -1, Album = 0, Artist = 1, Playlist = 2 };

struct OpenItem {
    OpenItemKind kind = OpenItemKind::None;
    uint32_t id = 0;
    bool operator==(const OpenItem&) const = default;
};

// One step of the navigation stack.
struct NavEntry {
    std::optional<uint64_t> selection;
    OpenItem open;
    float scroll = 0;
    LibSection section = LibSection::Albums;
    bool operator==(const NavEntry&) const = default;
};

// Where to land when search ends.
struct SearchReturn {
    LibSection section = LibSection::Albums;
    OpenItem open;
    bool operator==(const SearchReturn&) const = default;
};

// Where to land when the visualizer is left.
struct VisualizerReturn {
    std::optional<uint64_t> selection;
    OpenItem open;
    float scroll = 0;
    LibSection section = LibSection::Albums;
    std::vector<NavEntry> nav_stack;
    std::string search;
    std::optional<SearchReturn> search_return;
    LibFace face = LibFace::Library;
};

enum class LibDrag : uint8_t { Scrollbar = 0, Seek = 1, Volume = 2, MoveRow = 3, None = 255 };

// A button painted this frame (item page, About card, empty-state panel).
struct DrawnButton {
    Rect rect;
    uint8_t action = 0;
    std::string label;
};

struct RowClick {
    uint64_t row = 0;
    int64_t time = 0;
};

class LibUi {
public:
    explicit LibUi(bool reduce_motion) : viz_running(!reduce_motion) {}

    // --- navigation ------------------------------------------------------------

    // Shows the player or the library face.
    void set_mode(UiState& ui, LibFace face);
    // Goes to a top-level section.
    void show_section(UiState& ui, LibSection section);
    // Opens an album, artist or playlist, remembering the current place.
    void open_item(UiState& ui, OpenItemKind kind, uint32_t id);
    // Enters the Visualizer section, or leaves it when it shows.
    void toggle_visualizer(UiState& ui, const NowPlaying& np, const Library& lib);
    // Returns to the place saved on entering the visualizer.
    void leave_visualizer(UiState& ui, const NowPlaying& np, const Library& lib);
    // One step back.
    void go_back(UiState& ui, const NowPlaying& np, const Library& lib);
    // Follows a change of the search text.
    void sync_search(UiState& ui);
    // Ends search and returns to the remembered place.
    void leave_search(UiState& ui);

    // --- the cached view ---------------------------------------------------------

    // Makes the cached view current for the frame's layout, and keeps the
    // scroll and the selection inside it.
    void refresh_view(const Library& lib, const NowPlaying& np, const LibGeometry& g);
    // The current section has nothing to list.
    bool view_is_empty(const Library& lib) const;

    // --- play targets ------------------------------------------------------------

    // The track and video ids a target names now, possibly none.
    std::vector<uint32_t> target_tracks(LibraryTarget target, const Library& lib, const NowPlaying& np) const;

    // --- the text prompt ---------------------------------------------------------

    // Asks for the name of a new playlist of the target's tracks (kind None: empty).
    void prompt_playlist_name(UiState& ui, LibraryTarget target);
    // Asks for a playlist's new name, starting from its current one.
    void prompt_rename_playlist(UiState& ui, uint32_t playlist_id, std::string current_name);
    // Closes the prompt and leaves its request, the text trimmed.
    void confirm_prompt();

    // --- place and navigation ------------------------------------------------------
    LibFace face = LibFace::Player;
    LibSection section = LibSection::Albums;
    LibFocus focus = LibFocus::List;
    OpenItem open;
    std::optional<uint64_t> selection;
    float scroll = 0;
    std::vector<NavEntry> nav_stack;
    std::string search;
    std::optional<SearchReturn> search_return;  // none: nothing remembered
    std::optional<VisualizerReturn> viz_return;

    // --- list ordering ---------------------------------------------------------------
    SortMode sort_key = SortMode::Title;
    bool sort_ascending = true;
    bool videos_as_list = false;
    VideoSort video_order = VideoSort::Title;
    bool video_ascending = true;

    // --- cached view -----------------------------------------------------------------
    std::optional<LibView> view;

    // --- overlays -----------------------------------------------------------------------
    std::optional<Prompt> prompt;
    std::optional<TagForm> tag_form;
    std::vector<LibraryRequest> requests;

    // --- written by the drawing each frame ----------------------------------------------
    LibGeometry drawn_geometry;
    std::vector<std::pair<uint64_t, Rect>> visible_rows;
    std::vector<DrawnButton> drawn_buttons;
    std::vector<DrawnButton> panel_buttons;
    bool list_animating = false;
    std::optional<std::pair<std::string, std::string>> hint;  // key text, description
    std::string tag_form_snapshot;
    bool viz_running;
    bool title_overlay = true;
    bool start_face = false;      // nothing is loaded; set by the application
    int64_t animation_stamp = 0;  // when the tick last asked for a frame of moving marks
    bool caret_phase = false;     // the caret shows in this half of its blink

    // --- input bookkeeping ------------------------------------------------------------------
    LibHit hover;
    LibHit press{HitKind::None};
    LibDrag drag = LibDrag::None;
    bool drag_moved = false;
    float grab = 0;
    uint64_t drag_from = 0;
    uint64_t drag_to = 0;
    std::optional<RowClick> last_click;
    uint64_t rail_cursor = 0;
    uint64_t bar_cursor = 0;
    bool rail_overlay_open = false;
    float scroll_remainder = 0;
    LibHit hint_seen{HitKind::None};  // the element a hint would describe, as the tick saw it
    int64_t hint_seen_time = 0;       // since when

private:
    // Sets the face, closing the menu and the prompt and ending any drag.
    void close_overlays(UiState& ui, LibFace new_face);
    void land(LibSection new_section, OpenItem new_open);
    // Replaces any open prompt, closing the menu.
    void open_prompt(UiState& ui, Prompt new_prompt);
};

}  // namespace slx
