/*
 * Turns the command line's key press texts into timed key events. parse_key strips modifier
 * prefixes, then resolves a key name or a single typed character. parse_presses keeps the presses
 * that parse and have a number for a time, ordered by time. take_presses then drains the due
 * presses from the front of the run's list each frame, which only works while that list stays
 * sorted.
 */
#include <algorithm>
#include <cmath>

#include "core/ascii.hpp"
#include "core/utf8.hpp"
#include "desktop/script.hpp"

namespace slx::script {
namespace {

std::optional<Key> named_key(std::string_view name) {
    using K = Key::Kind;
    // Matched against lowered text, so only lower-case names appear; "return" and "esc" are
    // aliases of "enter" and "escape".
    static constexpr std::pair<std::string_view, K> kinds[] = {
        {"space", K::Space},    {"enter", K::Enter},    {"return", K::Enter},     {"esc", K::Escape},
        {"escape", K::Escape},  {"left", K::ArrowLeft}, {"right", K::ArrowRight}, {"up", K::ArrowUp},
        {"down", K::ArrowDown}, {"home", K::Home},      {"end", K::End},
    };
    for (const auto& [text, kind] : kinds) {
        if (name == text) return Key(kind);
    }
    // These keys have no Kind of their own and are built from their capitalised name.
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"tab", "Tab"},       {"pageup", "PageUp"},       {"pagedown", "PageDown"},
        {"delete", "Delete"}, {"backspace", "Backspace"},
    };
    for (const auto& [text, key_name] : names) {
        if (name == text) return Key::named(std::string(key_name));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<Key, Modifiers>> parse_key(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string lowered = ascii::lower(text);
    std::string_view rest = lowered;
    Modifiers modifiers;
    // Passes repeat until none strips anything, so prefixes may come in any order: for
    // "shift+ctrl+a" the first pass strips only shift+, and the second strips ctrl+.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const auto& [prefix, flag] : {std::pair{std::string_view("ctrl+"), &modifiers.ctrl},
                                           std::pair{std::string_view("shift+"), &modifiers.shift},
                                           std::pair{std::string_view("alt+"), &modifiers.alt}}) {
            if (rest.starts_with(prefix)) {
                rest.remove_prefix(prefix.size());
                *flag = true;
                stripped = true;
            }
        }
    }
    // A text of modifiers alone, such as "ctrl+", names no key.
    if (rest.empty()) return std::nullopt;
    if (auto key = named_key(rest)) return std::pair{std::move(*key), modifiers};
    // One character, in the case it was typed.
    const std::string_view typed = text.substr(text.size() - rest.size());
    size_t pos = 0;
    const char32_t c = utf8::next(typed, pos);
    // Rejects more than one character or invalid UTF-8: for "ab", pos stops at 1.
    if (pos != typed.size() || !utf8::is_valid(typed)) return std::nullopt;
    return std::pair{Key::character(c), modifiers};
}

std::vector<ScriptedPress> parse_presses(const std::vector<Press>& presses) {
    std::vector<ScriptedPress> out;
    for (const auto& press : presses) {
        // Only NaN is dropped; infinite times are kept and sort to either end.
        if (std::isnan(press.at_secs)) continue;
        if (auto parsed = parse_key(press.key))
            out.push_back({std::move(parsed->first), press.at_secs, parsed->second});
    }
    std::ranges::stable_sort(out, [](const ScriptedPress& a, const ScriptedPress& b) {
        // strong_order gives doubles a total order (-0 before +0), and stable_sort keeps the
        // command line's order among equal times.
        return std::strong_order(a.at_secs, b.at_secs) < 0;
    });
    return out;
}

std::vector<UiEvent> take_presses(ScriptedRun& run, double elapsed_secs) {
    std::vector<ScriptedPress>& presses = run.presses;
    std::vector<UiEvent> events;
    size_t due = 0;
    // Stops at the first press not yet due, so every later press waits as well.
    while (due < presses.size() && presses[due].at_secs <= elapsed_secs) {
        const ScriptedPress& press = presses[due++];
        events.emplace_back(input::KeyPressed{false, press.modifiers, press.key});
        events.emplace_back(input::KeyReleased{press.modifiers, press.key});
    }
    // Removes all due presses in one erase, shifting the rest only once.
    presses.erase(presses.begin(), presses.begin() + static_cast<std::ptrdiff_t>(due));
    return events;
}

}  // namespace slx::script
