// Naming and renaming playlists: the prompt opens from the application's
// commands and, confirmed, leaves a request for it; it never touches the
// library itself.

#include "ui/library/prompt.hpp"

#include "core/utf8.hpp"
#include "ui/text_input.hpp"
#include "ui/ui_state.hpp"

namespace slx {

// Replaces any open prompt outright, so a rename opened over a half-typed name drops that text;
// open menus are cleared so they do not stay up over the prompt, and a redraw is requested.
void LibUi::open_prompt(UiState& ui, Prompt new_prompt) {
    prompt = std::move(new_prompt);
    ui.menus.clear();
    ui.redraw = true;
}

void LibUi::prompt_playlist_name(UiState& ui, LibraryTarget target) {
    // A new name starts empty and carries the library target that the create request will name.
    open_prompt(ui, Prompt{"Name your playlist", {}, target});
}

void LibUi::prompt_rename_playlist(UiState& ui, uint32_t playlist_id, std::string current_name) {
    // The field starts with the current name, so pressing Enter alone still queues a rename to
    // that same name.
    open_prompt(ui, Prompt{"Rename playlist", std::move(current_name), RenameTarget{playlist_id}});
}

void LibUi::confirm_prompt() {
    if (!prompt) return;
    // Moving the prompt out and resetting it closes it before anything is queued; a second confirm
    // then finds no prompt and does nothing.
    const Prompt taken = std::move(*prompt);
    prompt.reset();
    // Only surrounding whitespace is trimmed, and an all-space name is still requested, with an
    // empty name.
    std::string name(utf8::trim(taken.text));
    if (const auto* rename = std::get_if<RenameTarget>(&taken.target)) {
        requests.push_back(lib_request::RenamePlaylist{rename->playlist_id, std::move(name)});
    } else {
        // Any target that is not a rename is taken as the LibraryTarget to create from.
        requests.push_back(lib_request::CreatePlaylist{std::get<LibraryTarget>(taken.target), std::move(name)});
    }
}

namespace lib_ui {

PromptCard prompt_card(float width, float height, float s) {
    PromptCard p;
    // For 1280 by 720 at scale 1 the card is 460 by 210 at x (1280 - 460) / 2 = 410 and y (720 -
    // 210) * 0.4 = 204.
    p.card = {(width - 460 * s) / 2, (height - 210 * s) * 0.4f, 460 * s, 210 * s};
    // The buttons' top is 62 units above the card's bottom: 204 + 210 - 62 = 352 in that example.
    const float top = p.card.y + p.card.height - 62 * s;
    // Confirm sits 24 units in from the card's right edge: 410 + 460 - 24 - 120 = 726.
    p.confirm = {p.card.x + p.card.width - 24 * s - 120 * s, top, 120 * s, 40 * s};
    // Cancel sits 12 units left of confirm: 726 - 12 - 100 = 614.
    p.cancel = {p.confirm.x - 12 * s - 100 * s, top, 100 * s, 40 * s};
    return p;
}

void prompt_key(UiState& ui, const input::KeyPressed& e) {
    LibUi& st = ui.lib;
    if (!st.prompt) return;
    ui.redraw = true;
    std::string& text = st.prompt->text;
    // Ctrl or Alt blocks only typed characters; Space, Enter, Escape and Backspace act whatever
    // modifiers are held.
    const bool plain = !e.modifiers.ctrl && !e.modifiers.alt;
    switch (e.key.kind()) {
        case Key::Kind::Character:
            // type_char is given the 80-character cap, so the 81st character is refused.
            if (plain) text_input::type_char(text, e.key.character(), prompt_max_chars);
            return;
        case Key::Kind::Space: text_input::type_char(text, U' ', prompt_max_chars); return;
        case Key::Kind::Enter: st.confirm_prompt(); return;
        // Escape closes the prompt without queuing any request.
        case Key::Kind::Escape: st.prompt.reset(); return;
        case Key::Kind::Named:
            // Every case returns without passing the key on, so other named keys and arrows are
            // swallowed while the prompt is open.
            if (e.key.name() == "Backspace") text_input::erase_last(text);
            return;
        default: return;
    }
}

}  // namespace lib_ui
}  // namespace slx
