// Moving about the library face: sections, open items, the navigation stack,
// search and the visualizer's return place.

#include "library/library.hpp"
#include "ui/library/lib_ui.hpp"
#include "ui/ui_state.hpp"

namespace slx {

namespace {

// An item of kind None counts as present, so an entry with nothing open survives pruning.
bool still_exists(const Library& lib, const OpenItem& item) {
    switch (item.kind) {
        case OpenItemKind::Album: return lib.find_album(item.id) != nullptr;
        case OpenItemKind::Artist: return lib.find_artist(item.id) != nullptr;
        case OpenItemKind::Playlist: return lib.find_playlist(item.id) != nullptr;
        case OpenItemKind::None: return true;
    }
    // Reached only for an OpenItemKind outside the listed values.
    return false;
}

// The place the visualizer falls back to: Albums with nothing open.
VisualizerReturn default_place(LibFace face) {
    VisualizerReturn place;
    place.face = face;
    return place;
}

}  // namespace

void LibUi::close_overlays(UiState& ui, LibFace new_face) {
    // Sets the face even when it is unchanged; set_mode is the caller that skips the same face.
    face = new_face;
    ui.menus.clear();
    // Only the menus, prompt and drag are dropped; tag_form is left as it is, which the navigation
    // tests rely on.
    prompt.reset();
    drag = LibDrag::None;
    ui.redraw = true;
}

void LibUi::set_mode(UiState& ui, LibFace new_face) {
    if (face != new_face) close_overlays(ui, new_face);
}

void LibUi::show_section(UiState& ui, LibSection s) {
    if (s == LibSection::Visualizer) {
        // Showing the visualizer while it is already shown in the library face changes nothing,
        // not even scroll.
        if (face == LibFace::Library && section == LibSection::Visualizer) return;
        if (section == LibSection::Visualizer) {
            // The player face over a visualizer section: nothing to return to.
            viz_return = default_place(face);
        } else {
            // The snapshot must be taken before the fields are reset below, and it includes search
            // and search_return so a search survives the round trip.
            viz_return = VisualizerReturn{selection, open, scroll, section, nav_stack, search, search_return, face};
        }
    } else {
        // Any other section forgets the visualizer's return place.
        viz_return.reset();
    }
    if (face == LibFace::Player) close_overlays(ui, LibFace::Library);
    // Leaving Search by any route clears the query.
    if (section == LibSection::Search && s != LibSection::Search) search.clear();
    if (section != LibSection::Search && s == LibSection::Search) {
        // search_return is saved only on entering Search; showing Search again from Search resets
        // it.
        search_return = SearchReturn{section, open};
    } else {
        search_return.reset();
    }
    section = s;
    open = {};
    nav_stack.clear();
    scroll = 0;
    selection.reset();
    view.reset();
    // Search puts the keyboard in its field; every other section focuses the list.
    focus = s == LibSection::Search ? LibFocus::SearchField : LibFocus::List;
    hover = {};
    ui.redraw = true;
}

void LibUi::open_item(UiState& ui, OpenItemKind kind, uint32_t id) {
    viz_return.reset();
    if (face == LibFace::Player) close_overlays(ui, LibFace::Library);
    // The current place is pushed before section may change, so go_back restores Queue, NowPlaying
    // or Visualizer exactly as they were.
    nav_stack.push_back(NavEntry{selection, open, scroll, section});
    // These sections cannot hold an item; it opens among the albums.
    if (section == LibSection::NowPlaying || section == LibSection::Queue || section == LibSection::Visualizer)
        section = LibSection::Albums;
    open = {kind, id};
    scroll = 0;
    selection.reset();
    view.reset();
    focus = LibFocus::List;
    ui.redraw = true;
}

void LibUi::toggle_visualizer(UiState& ui, const NowPlaying& np, const Library& lib) {
    if (face == LibFace::Library && section == LibSection::Visualizer) {
        leave_visualizer(ui, np, lib);
    } else {
        show_section(ui, LibSection::Visualizer);
    }
}

void LibUi::leave_visualizer(UiState& ui, const NowPlaying& np, const Library& lib) {
    // Moved out and reset so no path out of here leaves a stale return place behind.
    std::optional<VisualizerReturn> saved = std::move(viz_return);
    viz_return.reset();
    VisualizerReturn place = default_place(LibFace::Library);
    LibFace new_face = LibFace::Library;
    if (saved) {
        // Stack entries whose item was deleted meanwhile are dropped; the rest keep their order.
        std::erase_if(saved->nav_stack, [&](const NavEntry& e) { return !still_exists(lib, e.open); });
        // A vanished open item closes, but the saved section is kept.
        if (!still_exists(lib, saved->open)) {
            saved->open = {};
            saved->scroll = 0;
            saved->selection.reset();
        }
        // Any state other than Idle counts as something loaded.
        const bool loaded = np.state != PlaybackState::Idle;
        if (saved->face == LibFace::Library) {
            // A NowPlaying section with nothing loaded falls back to the default place, Albums, in
            // the library face.
            if (saved->section == LibSection::NowPlaying && !loaded) {
                // The default place in the library face.
            } else if (saved->section == LibSection::Queue && np.queue_rows->empty()) {
                // An empty queue also falls back to Albums; if something is loaded and
                // player_landing is set, the face switches to Player.
                if (loaded && np.player_landing) new_face = LibFace::Player;
            } else {
                place = std::move(*saved);
            }
        } else if (loaded) {
            place = std::move(*saved);
            new_face = LibFace::Player;
        }
    }
    ui.menus.clear();
    section = place.section;
    open = place.open;
    scroll = place.scroll;
    selection = place.selection;
    nav_stack = std::move(place.nav_stack);
    search = std::move(place.search);
    search_return = place.search_return;
    // An empty search lands focus in the field; anything else focuses the list.
    focus = section == LibSection::Search && search.empty() ? LibFocus::SearchField : LibFocus::List;
    view.reset();
    hover = {};
    drag = LibDrag::None;
    // Menus were cleared above already; close_overlays runs only when the face changes, which also
    // drops prompt and drag.
    if (face != new_face) close_overlays(ui, new_face);
    ui.redraw = true;
}

void LibUi::go_back(UiState& ui, const NowPlaying& np, const Library& lib) {
    if (section == LibSection::Visualizer) {
        leave_visualizer(ui, np, lib);
        return;
    }
    // Back order: pop the navigation stack, else close the open item, else leave Search, else do
    // nothing but reset view.
    if (!nav_stack.empty()) {
        const NavEntry entry = nav_stack.back();
        nav_stack.pop_back();
        section = entry.section;
        open = entry.open;
        scroll = entry.scroll;
        selection = entry.selection;
    } else if (open.kind != OpenItemKind::None) {
        open = {};
        scroll = 0;
        selection.reset();
    } else if (section == LibSection::Search) {
        leave_search(ui);
    }
    view.reset();
    ui.redraw = true;
}

// Sets no focus and no redraw; leave_search adds both.
void LibUi::land(LibSection new_section, OpenItem new_open) {
    section = new_section;
    open = new_open;
    scroll = 0;
    selection.reset();
    view.reset();
}

void LibUi::leave_search(UiState& ui) {
    search.clear();
    if (search_return) {
        land(search_return->section, search_return->open);
    } else {
        // Without a saved return, leaving Search goes to Albums with nothing open.
        land(LibSection::Albums, {});
    }
    search_return.reset();
    focus = LibFocus::List;
    ui.redraw = true;
}

void LibUi::sync_search(UiState& ui) {
    // A non-empty query outside Search switches to Search, saving where it came from and dropping
    // the stack; an emptied query stays in Search.
    if (!search.empty() && section != LibSection::Search) {
        search_return = SearchReturn{section, open};
        section = LibSection::Search;
        open = {};
        nav_stack.clear();
    }
    // Each call restarts the results at the top with no selection.
    scroll = 0;
    selection.reset();
    view.reset();
    ui.redraw = true;
}

}  // namespace slx
