/*
 * Turns SDL events into UI events, pushing each onto host.events and waking frame pacing. A
 * key-down that may type text is held in pending_key_ until the next event. If that event is
 * SDL_TEXTINPUT, it supplies the key's text. Any other event flushes the key without text and
 * records the character it would type in KeyTextEchoes, so the late text event is recognised and
 * dropped. A named key goes out at once and makes the next text event be ignored. Pointer
 * positions are scaled by host.scale, and a resize is clamped to at least 1 by 1.
 */
#include "desktop/input.hpp"

#include <algorithm>
#include <utility>

#include "core/utf8.hpp"
#include "desktop/desktop_app.hpp"

namespace slx::desktop {
namespace {

// Keys listed here never wait for text, since may_take_text is their negation. F11 becomes the
// character f, the same key Alt+Enter is turned into in key_event.
std::optional<Key> named_key(SDL_Keycode keycode) {
    switch (keycode) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key(Key::Kind::Enter);
        case SDLK_TAB: return Key::named("Tab");
        case SDLK_SPACE: return Key(Key::Kind::Space);
        case SDLK_DOWN: return Key(Key::Kind::ArrowDown);
        case SDLK_LEFT: return Key(Key::Kind::ArrowLeft);
        case SDLK_RIGHT: return Key(Key::Kind::ArrowRight);
        case SDLK_UP: return Key(Key::Kind::ArrowUp);
        case SDLK_END: return Key(Key::Kind::End);
        case SDLK_HOME: return Key(Key::Kind::Home);
        case SDLK_PAGEDOWN: return Key::named("PageDown");
        case SDLK_PAGEUP: return Key::named("PageUp");
        case SDLK_BACKSPACE: return Key::named("Backspace");
        case SDLK_DELETE: return Key::named("Delete");
        case SDLK_APPLICATION: return Key::named("ContextMenu");
        case SDLK_ESCAPE: return Key(Key::Kind::Escape);
        case SDLK_F1: return Key::named("F1");
        case SDLK_F10: return Key::named("F10");
        case SDLK_F11: return Key::character(U'f');
        default: return std::nullopt;
    }
}

// SDL's keycode of a key that types a character is that character.
bool is_character_keycode(SDL_Keycode keycode) {
    // Starts above space, which is named, and excludes DEL, the C1 range 0x80 to 0x9F, keycodes
    // with the scancode mask, and values beyond Unicode. For example, 'a' (0x61) passes, while a
    // key built from a scancode fails on the mask.
    return keycode > 0x20 && keycode != 0x7F && (keycode & SDLK_SCANCODE_MASK) == 0 && keycode <= 0x10FFFF &&
           !(keycode >= 0x80 && keycode < 0xA0);
}

// Maps SDL buttons to 0 to 4. Any other button gets nullopt, and window_event drops it.
std::optional<uint8_t> button_number(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return std::nullopt;
    }
}

}  // namespace

// A string holding exactly one code point becomes a character key; for example, "é" is two bytes,
// yet utf8::next leaves pos at the end. An empty or longer string becomes a named key, and a
// keycode goes through named_key.
std::optional<Key> key_name(const LogicalKey& key) {
    if (const auto* text = std::get_if<std::string>(&key)) {
        size_t pos = 0;
        if (!text->empty()) {
            const char32_t c = utf8::next(*text, pos);
            if (pos == text->size()) return Key::character(c);
        }
        return Key::named(*text);
    }
    return named_key(std::get<SDL_Keycode>(key));
}

bool may_take_text(SDL_Keycode keycode) { return !named_key(keycode); }

// A named key keeps its keycode, and otherwise text from SDL wins. Failing both, the keycode
// itself is the character, with Shift raising only a to z: q with Shift gives "Q", while 1 with
// Shift stays "1".
LogicalKey logical_key(const SDL_Keysym& keysym, const char* text) {
    if (!may_take_text(keysym.sym)) return keysym.sym;
    if (text && *text) return utf8::decode_lossy(text);
    if (!is_character_keycode(keysym.sym)) return keysym.sym;
    char32_t c = static_cast<char32_t>(keysym.sym);
    if ((keysym.mod & KMOD_SHIFT) && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    std::string character;
    utf8::append(character, c);
    return character;
}

Modifiers modifiers_of(uint16_t mod) {
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

void KeyTextEchoes::typed(std::string text) {
    // Held only until the next text event; a few cover a fast typist.
    constexpr size_t kept = 16;
    // Bounded at 16 entries: the oldest is dropped to make room.
    if (texts_.size() == kept) texts_.pop_front();
    texts_.push_back(std::move(text));
}

// Only the oldest entry can match. A mismatch clears all of them, so stale echoes cannot swallow
// later text.
bool KeyTextEchoes::take_echo(std::string_view text) {
    if (next_is(text)) {
        texts_.pop_front();
        return true;
    }
    texts_.clear();
    return false;
}

// NUL bytes are removed before decoding, invalid UTF-8 is replaced by decode_lossy, and the result
// is cut with utf8::truncate at paste_limit. key_event pushes nothing when the result is empty.
std::string mend_paste(std::string_view text) {
    std::string kept(text);
    std::erase(kept, '\0');
    std::string mended = utf8::decode_lossy(kept);
    mended.resize(utf8::truncate(mended, paste_limit).size());
    return mended;
}

void DesktopApp::push_event(UiEvent event) {
    host.events.push_back(std::move(event));
    pacing_.wake = true;
}

void DesktopApp::window_event(const SDL_Event& event) {
    // The text SDL queues right after a key-down is that key's: a printable
    // key waits for it, a named key (Space) ignores it.
    const bool after_named_key = std::exchange(named_key_down_, false);
    if (pending_key_ && event.type == SDL_TEXTINPUT) {
        // An earlier key's late text comes before this key's own.
        if (key_echoes_.next_is(event.text.text)) {
            key_echoes_.take_echo(event.text.text);
            return;
        }
        // The held key goes out with this text as its own.
        const SDL_KeyboardEvent key = *pending_key_;
        pending_key_.reset();
        key_event(key, event.text.text);
        return;
    }
    // Any other event sends the held key first, so keys keep their order with everything after
    // them.
    flush_pending_key();
    switch (event.type) {
        case SDL_KEYDOWN:
            if (may_take_text(event.key.keysym.sym)) {
                pending_key_ = event.key;
            } else {
                key_event(event.key, nullptr);
                // Set after the key is sent, so a text event that follows at once is dropped
                // below.
                named_key_down_ = true;
            }
            break;
        case SDL_KEYUP: key_event(event.key, nullptr); break;
        case SDL_TEXTINPUT:
            if (!after_named_key) typed_text(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            pointer_at(event.motion.x, event.motion.y);
            // Sent in pixels, after pointer_at scaled the logical position.
            push_event(input::PointerMoved{window_state_.pointer_x, window_state_.pointer_y});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (const auto button = button_number(event.button.button)) {
                // A click acts where it happens, also when no motion told
                // of the pointer's place first.
                pointer_at(event.button.x, event.button.y);
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    push_event(input::PointerPressed{*button, window_state_.pointer_x, window_state_.pointer_y});
                } else {
                    push_event(input::PointerReleased{*button, window_state_.pointer_x, window_state_.pointer_y});
                }
            }
            break;
        case SDL_MOUSEWHEEL: {
            // Uses the precise values and undoes a flipped direction. Each notch is worth 40, so
            // one notch away from the user (y = 1) gives Scroll{0, -40}.
            float x = event.wheel.preciseX;
            float y = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            // A notch towards the user (y below 0 in SDL) scrolls down.
            push_event(input::Scroll{x * 40.0f, -y * 40.0f});
            break;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                // data1 and data2 are used only with no window; otherwise resized reads the
                // window's own pixel size.
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: resized(event.window.data1, event.window.data2); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: push_event(input::Focus{true}); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: push_event(input::Focus{false}); break;
                case SDL_WINDOWEVENT_CLOSE: request_quit(); break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: want_redraw(); break;
                default: break;
            }
            break;
        case SDL_QUIT: request_quit(); break;
        // SDL2 reports no drag over the window, only the drop: the hover
        // starts when the drop does, and the frame driver ends it.
        case SDL_DROPBEGIN:
            if (!window_state_.hovering) {
                window_state_.hovering = true;
                push_event(input::FileHover{true});
            }
            break;
        case SDL_DROPFILE:
            // A null file is skipped. No event is pushed here, because handle_events opens the
            // collected paths on the next frame.
            if (event.drop.file) window_state_.dropped.emplace_back(event.drop.file);
            pacing_.wake = true;
            break;
        default: break;
    }
}

// Sends the held key without text, then records the character it would type so that its late text
// is recognised as an echo.
void DesktopApp::flush_pending_key() {
    if (!pending_key_) return;
    const SDL_KeyboardEvent key = *pending_key_;
    pending_key_.reset();
    key_event(key, nullptr);
    // Keys held with ctrl, alt or super type nothing, so no text follows them.
    const Modifiers held = modifiers_of(key.keysym.mod);
    if (held.ctrl || held.alt || held.super) return;
    LogicalKey logical = logical_key(key.keysym, nullptr);
    if (auto* typed = std::get_if<std::string>(&logical)) key_echoes_.typed(std::move(*typed));
}

// Text that came without a key-down (an input method, a compose or dead key,
// a synthetic keyboard): each character is typed as a pressed key.
void DesktopApp::typed_text(const char* text) {
    // An echo of a flushed key is dropped. Other text gives each code point a KeyPressed with no
    // modifiers and no repeat, and no KeyReleased follows.
    if (key_echoes_.take_echo(text)) return;
    const std::string typed = utf8::decode_lossy(text);
    for (size_t pos = 0; pos < typed.size();) {
        const char32_t c = utf8::next(typed, pos);
        push_event(input::KeyPressed{false, Modifiers{}, Key::character(c)});
    }
}

void DesktopApp::key_event(const SDL_KeyboardEvent& event, const char* text) {
    const bool pressed = event.type == SDL_KEYDOWN;
    // A release never uses text, so logical_key falls back to the keycode.
    const LogicalKey logical = logical_key(event.keysym, pressed ? text : nullptr);
    std::optional<Key> key = key_name(logical);
    // Recorded even for a key with no name, which returns right after.
    window_state_.modifiers = modifiers_of(event.keysym.mod);
    if (!key) return;
    Modifiers held = window_state_.modifiers;
    // Alt+Enter toggles full screen like F11; both reach the bindings as a plain "f".
    if (key->kind() == Key::Kind::Enter && held.alt) key = Key::character(U'f');
    const bool named = std::holds_alternative<SDL_Keycode>(logical);
    // A named key that became f, from F11 or Alt+Enter, drops its modifiers so the bindings see a
    // plain f. A typed f keeps them.
    if (named && *key == Key::character(U'f')) {
        held = {};
    } else if (pressed && !event.repeat && (held.ctrl || held.super) &&
               (*key == Key::character(U'v') || *key == Key::character(U'V'))) {
        if (auto text = shell_.clipboard_text()) {
            std::string mended = mend_paste(*text);
            if (!mended.empty()) push_event(input::Paste{std::move(mended)});
        }
    }
    if (pressed) {
        push_event(input::KeyPressed{event.repeat != 0, held, std::move(*key)});
    } else {
        push_event(input::KeyReleased{held, std::move(*key)});
    }
}

void DesktopApp::pointer_at(int32_t logical_x, int32_t logical_y) {
    // Logical to pixel coordinates: at scale 2, logical (100, 50) becomes (200, 100).
    window_state_.pointer_x = static_cast<float>(logical_x) * host.scale;
    window_state_.pointer_y = static_cast<float>(logical_y) * host.scale;
}

void DesktopApp::resized(int32_t logical_width, int32_t logical_height) {
    // Negative sizes clamp to 0 here and then to 1 below, so host.width and host.height are never
    // 0.
    PixelSize size{static_cast<uint32_t>(std::max(logical_width, 0)),
                   static_cast<uint32_t>(std::max(logical_height, 0))};
    float scale = 1.0f;
    if (window_state_.window) {
        // The window's pixel size and scale override the event's logical numbers.
        size = window_state_.window->pixel_size();
        scale = window_state_.window->scale();
    }
    host.width = std::max(size.width, 1u);
    host.height = std::max(size.height, 1u);
    host.scale = scale;
    push_event(input::Resized{host.width, host.height, host.scale});
}

void DesktopApp::want_redraw() {
    // Redraws everything and wakes pacing without queuing an event.
    app.redraw_all();
    pacing_.wake = true;
}

}  // namespace slx::desktop
