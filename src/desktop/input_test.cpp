/*
 * Tests how the desktop app turns SDL events into the UI events the screens read, and how
 * clipboard text is mended for a Paste. The helpers build zeroed SDL_Event values of each kind by
 * hand. The Input fixture hands a list of them to window_event as one loop turn, ends the turn
 * with an empty event, and reads back host.events, one line of text per event. The tables can
 * therefore compare whole sequences. Cases of one table run in order on the same app, and feed
 * empties the queue after each case.
 */
#include "desktop/input.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "core/utf8.hpp"

#include "desktop/desktop_app.hpp"
#include "testing/desktop_parts.hpp"
#include "testing/fake_window.hpp"
#include "testing/manual_clock.hpp"
#include "testing/temp_folder.hpp"

namespace slx::desktop {
namespace {

// Character keys print their code point re-encoded as UTF-8 between quotes, such as 'A'; Named
// keys print their name, and the other kinds print their kind. The "?" after the switch is reached
// only for a Kind value outside the listed cases.
std::string describe_key(const Key& key) {
    switch (key.kind()) {
        case Key::Kind::Character: {
            std::string text = "'";
            utf8::append(text, key.character());
            return text + "'";
        }
        case Key::Kind::Named: return "Named(" + key.name() + ")";
        case Key::Kind::Space: return "Space";
        case Key::Kind::Enter: return "Enter";
        case Key::Kind::Escape: return "Escape";
        case Key::Kind::ArrowLeft: return "ArrowLeft";
        case Key::Kind::ArrowRight: return "ArrowRight";
        case Key::Kind::ArrowUp: return "ArrowUp";
        case Key::Kind::ArrowDown: return "ArrowDown";
        case Key::Kind::Home: return "Home";
        case Key::Kind::End: return "End";
    }
    return "?";
}

// The suffix order is fixed as shift, ctrl, alt, super, whatever the order of the KMOD flags. So
// ctrl+shift+v reads "'V'+shift+ctrl".
std::string describe_mods(const Modifiers& m) {
    std::string text;
    if (m.shift) text += "+shift";
    if (m.ctrl) text += "+ctrl";
    if (m.alt) text += "+alt";
    if (m.super) text += "+super";
    return text;
}

// to_string prints six decimals. 20.0f gives "20.000000": erasing the trailing zeros leaves "20.",
// and dropping the dot leaves "20". 0.25f ends as "0.25". Adding 0.0f turns -0.0 into +0.0.
std::string number(float v) {
    std::string text = std::to_string(v + 0.0f);  // no "-0"
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    return text;
}

// One line per event, so a table lists what a sequence queues.
std::string describe(const UiEvent& event) {
    // The final else takes every alternative not matched above and reads `focused` from it, so
    // only the focus event may be left for that branch.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            // A KeyPressed with repeat set prints as "Repeat", so a held key's auto-repeat can be
            // told apart from its first press.
            if constexpr (std::is_same_v<T, input::KeyPressed>)
                return std::string(e.repeat ? "Repeat " : "Press ") + describe_key(e.key) + describe_mods(e.modifiers);
            else if constexpr (std::is_same_v<T, input::KeyReleased>)
                return "Release " + describe_key(e.key) + describe_mods(e.modifiers);
            else if constexpr (std::is_same_v<T, input::PointerMoved>)
                return "Moved " + number(e.x) + "," + number(e.y);
            else if constexpr (std::is_same_v<T, input::PointerPressed>)
                return "Pressed " + std::to_string(e.button) + " " + number(e.x) + "," + number(e.y);
            else if constexpr (std::is_same_v<T, input::PointerReleased>)
                return "Released " + std::to_string(e.button) + " " + number(e.x) + "," + number(e.y);
            else if constexpr (std::is_same_v<T, input::Scroll>) return "Scroll " + number(e.dx) + "," + number(e.dy);
            else if constexpr (std::is_same_v<T, input::Resized>)
                return "Resized " + std::to_string(e.width) + "x" + std::to_string(e.height) + "@" + number(e.scale);
            else if constexpr (std::is_same_v<T, input::PointerLeft>) return "Left";
            else if constexpr (std::is_same_v<T, input::Paste>) return "Paste " + e.text;
            else if constexpr (std::is_same_v<T, input::FileHover>)
                return std::string("Hover ") + (e.hovering ? "on" : "off");
            else return std::string("Focus ") + (e.focused ? "on" : "off");
        },
        event);
}

// A key event with the scancode left at zero. `mod` takes KMOD flags such as KMOD_LSHIFT, and
// `repeat` marks an auto-repeated key-down.
SDL_Event key(SDL_Keycode keycode, uint16_t mod = KMOD_NONE, bool down = true, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = keycode;
    e.key.keysym.mod = mod;
    return e;
}

// A key release with the same keycode and modifiers.
SDL_Event key_up(SDL_Keycode keycode, uint16_t mod = KMOD_NONE) { return key(keycode, mod, false); }

// strncpy copies at most size minus one bytes, so the zeroed last byte always stays the
// terminator; longer text is cut.
SDL_Event text(const char* typed) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
    return e;
}

// data1 and data2 carry the new size for SIZE_CHANGED and the display index for DISPLAY_CHANGED,
// as the tests use them.
SDL_Event window_event(SDL_WindowEventID id, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

// Coordinates are in window points; the app scales them to pixels.
SDL_Event motion(int32_t x, int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// `which` is an SDL button number, starting at 1 for the left button.
SDL_Event button(uint8_t which, int32_t x, int32_t y, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Fractional wheel amounts go into the precise fields. With `flipped` the app reverses the
// direction.
SDL_Event wheel(float x, float y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

// The file pointer is not owned here: callers keep the name's storage alive until the event has
// been fed. It is null for DROPBEGIN and DROPCOMPLETE.
SDL_Event drop(Uint32 type, char* file = nullptr) {
    SDL_Event e{};
    e.type = type;
    e.drop.file = file;
    return e;
}

// A quit request as SDL sends it when the program is asked to end.
SDL_Event quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

// Builds one DesktopApp on a temporary data folder, a fake shell and a manual clock.
class Input : public ::testing::Test {
protected:
    // no_media_keys is set before resumed runs. The events resumed queues and its wake flag are
    // then cleared, so each test starts with an empty queue and can check that wake is raised
    // again.
    Input() : app(CommandLine{}, data.path(), shell, test::parts_with_clock(clock)) {
        app.command_line.no_media_keys = true;
        app.resumed();
        app.host.events.clear();
        app.pacing().wake = false;
    }

    // Hands the events over as one loop turn and lists what was queued.
    std::vector<std::string> feed(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& e : events) app.window_event(e);
        // A key-down that got no SDL_TEXTINPUT right after it is typed from its keycode only here,
        // at the end of the turn.
        app.window_event(SDL_Event{});  // the turn's end: a key without text is decided
        std::vector<std::string> queued;
        for (const UiEvent& e : app.host.events) queued.push_back(describe(e));
        app.host.events.clear();
        return queued;
    }

    test::TempFolder data;
    test::FakeShell shell;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    DesktopApp app;
};

using Lines = std::vector<std::string>;

TEST_F(Input, KeysAsTheScreensSeeThem) {
    // This is the text that ctrl+v, shift+ctrl+v and super+v paste in the cases below.
    shell.clipboard = "hello";
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
        Lines queued;
    } cases[] = {
        {"shift+a types A", {key('a', KMOD_LSHIFT), text("A")}, {"Press 'A'+shift"}},
        {"shift+a without text", {key('a', KMOD_LSHIFT)}, {"Press 'A'+shift"}},
        {"a released with shift", {key_up('a', KMOD_RSHIFT)}, {"Release 'A'+shift"}},
        {"layout text wins", {key('e'), text("\xC3\xA9")}, {"Press '\xC3\xA9'"}},
        {"several characters", {key('x'), text("ab")}, {"Press Named(ab)"}},
        {"ctrl+f keeps ctrl", {key('f', KMOD_LCTRL)}, {"Press 'f'+ctrl"}},
        {"F11 is a plain f", {key(SDLK_F11, KMOD_LCTRL | KMOD_LSHIFT)}, {"Press 'f'"}},
        {"alt+enter is a plain f", {key(SDLK_RETURN, KMOD_LALT)}, {"Press 'f'"}},
        {"alt+keypad enter", {key(SDLK_KP_ENTER, KMOD_RALT)}, {"Press 'f'"}},
        {"enter", {key(SDLK_RETURN)}, {"Press Enter"}},
        {"space ignores its text", {key(SDLK_SPACE), text(" ")}, {"Press Space"}},
        {"tab", {key(SDLK_TAB)}, {"Press Named(Tab)"}},
        {"menu key", {key(SDLK_APPLICATION)}, {"Press Named(ContextMenu)"}},
        {"page down", {key(SDLK_PAGEDOWN)}, {"Press Named(PageDown)"}},
        {"arrows", {key(SDLK_LEFT), key_up(SDLK_LEFT)}, {"Press ArrowLeft", "Release ArrowLeft"}},
        {"super+home", {key(SDLK_HOME, KMOD_LGUI)}, {"Press Home+super"}},
        {"insert", {key(SDLK_INSERT)}, {}},
        {"F5", {key(SDLK_F5), key_up(SDLK_F5)}, {}},
        {"dead key", {key(SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN))}, {}},
        {"shift alone", {key(SDLK_LSHIFT, KMOD_LSHIFT)}, {}},
        {"text without a key-down", {text("\xC3\xBC")}, {"Press '\xC3\xBC'"}},
        {"an input method's characters",
         {text("\xE6\x97\xA5\xE6\x9C\xAC")},
         {"Press '\xE6\x97\xA5'", "Press '\xE6\x9C\xAC'"}},
        {"a key's late text types once", {key('a'), key_up('a'), text("a")}, {"Press 'a'", "Release 'a'"}},
        {"late texts in order", {key('a'), key('b'), text("a"), text("b")}, {"Press 'a'", "Press 'b'"}},
        {"another late text is typed",
         {key('a'), key_up('a'), text("\xC3\xA1")},
         {"Press 'a'", "Release 'a'", "Press '\xC3\xA1'"}},
        {"ctrl keys wait for no text",
         {key('a', KMOD_LCTRL), key_up('a'), text("a")},
         {"Press 'a'+ctrl", "Release 'a'", "Press 'a'"}},
        {"ctrl+v pastes first", {key('v', KMOD_LCTRL)}, {"Paste hello", "Press 'v'+ctrl"}},
        {"ctrl+shift+v", {key('v', KMOD_LCTRL | KMOD_LSHIFT)}, {"Paste hello", "Press 'V'+shift+ctrl"}},
        {"super+v", {key('v', KMOD_LGUI)}, {"Paste hello", "Press 'v'+super"}},
        {"a held ctrl+v pastes once",
         {key('v', KMOD_LCTRL), key('v', KMOD_LCTRL, true, true), key_up('v', KMOD_LCTRL)},
         {"Paste hello", "Press 'v'+ctrl", "Repeat 'v'+ctrl", "Release 'v'+ctrl"}},
        {"alt+v is no paste", {key('v', KMOD_LALT)}, {"Press 'v'+alt"}},
    };
    // Each case name is printed on failure, because the cases share one loop.
    for (const auto& c : cases) EXPECT_EQ(feed(c.events), c.queued) << c.name;
}

// The first turn types 'a' from its keycode and remembers it. The second turn's text "a" is that
// key's echo and is dropped. The third "a" has nothing waiting for it, so it is typed.
TEST_F(Input, AKeysTextAcrossLoopTurnsTypesOnce) {
    EXPECT_EQ(feed({key('a')}), Lines{"Press 'a'"});
    EXPECT_EQ(feed({text("a")}), Lines{});
    EXPECT_EQ(feed({text("a")}), Lines{"Press 'a'"});
}

// handle_events passes the queued events to the screens. The ü arrives as text alone and is still
// typed between the Z and the r.
TEST_F(Input, TypedTextReachesTheSearchBox) {
    // "Zürich" as a synthetic keyboard types it: the "ü" has no key-down.
    const std::vector<std::vector<SDL_Event>> keys = {
        {key('/'), text("/")},
        {key(SDLK_LSHIFT, KMOD_LSHIFT), key('z', KMOD_LSHIFT), text("Z"), key_up(SDLK_LSHIFT)},
        {text("\xC3\xBC")},
        {key('r'), text("r")},
        {key('i'), key_up('i'), text("i")},
        {key('c'), text("c"), key('h'), text("h")},
    };
    // Every event goes in as one turn; only a single empty event closes it, at the end.
    for (const auto& events : keys)
        for (const SDL_Event& e : events) app.window_event(e);
    app.window_event(SDL_Event{});
    app.handle_events();
    EXPECT_EQ(app.app.ui.lib.search, "Z\xC3\xBCrich");
}

// With no clipboard text there is no Paste. "a\0b" loses its NUL and pastes "ab". A lone NUL mends
// to empty text, so again no Paste comes before the press.
TEST_F(Input, PasteNeedsClipboardText) {
    shell.clipboard.reset();
    EXPECT_EQ(feed({key('v', KMOD_LCTRL)}), Lines{"Press 'v'+ctrl"});
    shell.clipboard = std::string("a\0b", 3);
    EXPECT_EQ(feed({key('v', KMOD_LCTRL)}), (Lines{"Paste ab", "Press 'v'+ctrl"}));
    shell.clipboard = std::string(1, '\0');
    EXPECT_EQ(feed({key('v', KMOD_LCTRL)}), Lines{"Press 'v'+ctrl"});
}

// The NUL is dropped and the lone 0xFF becomes U+FFFD, whose UTF-8 form is EF BF BD.
TEST(MendPaste, ValidUtf8WithoutNulAndCut) {
    EXPECT_EQ(mend_paste("plain"), "plain");
    EXPECT_EQ(mend_paste(std::string("a\0\xFF"
                                     "b",
                                     4)),
              "a\xEF\xBF\xBD"
              "b");
    // 5 MiB of two-byte characters after one byte: the cut lands on a boundary.
    std::string big = "x";
    // The input is 1 + 2 × 2621440 bytes. The two-byte characters start at odd offsets, so a cut
    // at 4194304 bytes would split the character that starts at byte 4194303. The result stops one
    // byte short of paste_limit.
    for (size_t i = 0; i < (size_t{5} << 20) / 2; ++i) big += "\xC3\xA9";
    const std::string cut = mend_paste(big);
    EXPECT_EQ(cut.size(), paste_limit - 1);
    EXPECT_TRUE(utf8::is_valid(cut));
    std::string binary;
    // Because 7 and 256 share no factor, i*7 goes through every byte value, NULs and invalid lead
    // bytes among them.
    for (int i = 0; i < 1 << 16; ++i) binary += char(i * 7);
    const std::string mended = mend_paste(binary);
    EXPECT_TRUE(utf8::is_valid(mended));
    EXPECT_EQ(mended.find('\0'), std::string::npos);
}

// At a ratio and scale of 2, point (10,20) becomes pixel (20,40). SDL buttons left, right, middle,
// X1 and X2 come out as 0, 1, 2, 3 and 4, and button 6 is dropped. A wheel notch of y=-1 scrolls
// by +40; flipping reverses the sign, and x keeps its sign, so (0.5, 0.25) gives 20,-10.
TEST_F(Input, PointerWheelAndButtons) {
    shell.window->ratio = 2.0f;
    app.host.scale = 2.0f;
    const struct {
        const char* name;
        std::vector<SDL_Event> events;
        Lines queued;
    } cases[] = {
        {"motion scaled to pixels", {motion(10, 20)}, {"Moved 20,40"}},
        {"middle click at the pointer",
         {button(SDL_BUTTON_MIDDLE, 10, 20), button(SDL_BUTTON_MIDDLE, 10, 20, false)},
         {"Pressed 2 20,40", "Released 2 20,40"}},
        {"buttons 0 to 4",
         {button(SDL_BUTTON_LEFT, 10, 20), button(SDL_BUTTON_RIGHT, 10, 20), button(SDL_BUTTON_X1, 10, 20),
          button(SDL_BUTTON_X2, 10, 20)},
         {"Pressed 0 20,40", "Pressed 1 20,40", "Pressed 3 20,40", "Pressed 4 20,40"}},
        {"a click without motion, at its own place",
         {button(SDL_BUTTON_LEFT, 30, 5), button(SDL_BUTTON_LEFT, 31, 6, false)},
         {"Pressed 0 60,10", "Released 0 62,12"}},
        {"a sixth button", {button(6, 10, 20), button(6, 10, 20, false)}, {}},
        {"a notch towards the user", {wheel(0, -1)}, {"Scroll 0,40"}},
        {"a notch away, flipped", {wheel(0, 1, true)}, {"Scroll 0,40"}},
        {"sideways and fine", {wheel(0.5f, 0.25f)}, {"Scroll 20,-10"}},
    };
    for (const auto& c : cases) EXPECT_EQ(feed(c.events), c.queued) << c.name;
}

// A 0x0 window is reported as 1x1, and the host size follows. A display change reads the size back
// from the window. Moves, enter and leave queue nothing. EXPOSED queues nothing but sets wake so a
// frame gets drawn.
TEST_F(Input, WindowChanges) {
    shell.window->size = {0, 0};
    shell.window->ratio = 1.5f;
    EXPECT_EQ(feed({window_event(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 0)}), Lines{"Resized 1x1@1.5"});
    EXPECT_EQ(app.host.width, 1u);
    EXPECT_EQ(app.host.height, 1u);
    shell.window->size = {1920, 1080};
    EXPECT_EQ(feed({window_event(SDL_WINDOWEVENT_DISPLAY_CHANGED, 1)}), Lines{"Resized 1920x1080@1.5"});
    EXPECT_EQ(feed({window_event(SDL_WINDOWEVENT_FOCUS_LOST), window_event(SDL_WINDOWEVENT_FOCUS_GAINED)}),
              (Lines{"Focus off", "Focus on"}));
    EXPECT_EQ(feed({window_event(SDL_WINDOWEVENT_MOVED), window_event(SDL_WINDOWEVENT_ENTER),
                    window_event(SDL_WINDOWEVENT_LEAVE)}),
              Lines{});
    app.pacing().wake = false;
    EXPECT_EQ(feed({window_event(SDL_WINDOWEVENT_EXPOSED)}), Lines{});
    EXPECT_TRUE(app.pacing().wake);
}

// DROPBEGIN queues one hover. The file names collect in window_state().dropped, and DROPCOMPLETE
// adds no event. Only handle_events takes the names and ends the hover, after which a new drag
// raises a hover again.
TEST_F(Input, DropsWaitForTheFrame) {
    char names[3][8] = {"a.mkv", "b.mkv", "c.srt"};
    EXPECT_EQ(feed({drop(SDL_DROPBEGIN), drop(SDL_DROPFILE, names[0]), drop(SDL_DROPFILE, names[1]),
                    drop(SDL_DROPFILE, names[2]), drop(SDL_DROPCOMPLETE)}),
              Lines{"Hover on"});
    EXPECT_TRUE(app.window_state().hovering);
    EXPECT_EQ(app.window_state().dropped, (std::vector<std::string>{"a.mkv", "b.mkv", "c.srt"}));
    // A second drag before the frame raises no second hover.
    EXPECT_EQ(feed({drop(SDL_DROPBEGIN)}), Lines{});
    app.handle_events();
    EXPECT_TRUE(app.window_state().dropped.empty());
    EXPECT_FALSE(app.window_state().hovering);
    EXPECT_EQ(feed({drop(SDL_DROPBEGIN)}), Lines{"Hover on"});
}

TEST_F(Input, ManyDroppedFiles) {
    std::vector<std::string> names;
    // The 0xFF byte makes each name invalid UTF-8.
    for (int i = 0; i < 5000; ++i) names.push_back("/music/\xFF" + std::to_string(i) + ".flac");
    std::vector<SDL_Event> events{drop(SDL_DROPBEGIN)};
    // The pointers point into `names`, which outlives the feed.
    for (std::string& name : names) events.push_back(drop(SDL_DROPFILE, name.data()));
    feed(events);
    EXPECT_EQ(app.window_state().dropped, names);  // bytes kept as they are
}

// A quit after the window's close leaves the app closed.
TEST_F(Input, CloseAndQuitCloseOnce) {
    feed({window_event(SDL_WINDOWEVENT_CLOSE)});
    EXPECT_TRUE(app.run_state().closed);
    EXPECT_TRUE(app.pacing().exit_requested);
    feed({quit()});
    EXPECT_TRUE(app.run_state().closed);
}

// SDL_QUIT alone both closes the app and asks the loop to exit.
TEST_F(Input, QuitEventCloses) {
    feed({quit()});
    EXPECT_TRUE(app.run_state().closed);
    EXPECT_TRUE(app.pacing().exit_requested);
}

}  // namespace
}  // namespace slx::desktop
