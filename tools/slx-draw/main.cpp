// slx-draw: a review aid for the drawing layer.
//   slx-draw card OUT.png [--theme FILE]   writes the 1280 x 720 test card
//   slx-draw fonts TEXT                    lists the face that draws each character
//   slx-draw import FILE...                imports style sheets as a theme
//   slx-draw player DIR [SCALE]            writes the sample player screens, the
//                                          help page, audio panel and Settings card among them
//   slx-draw viz DIR FILE [--scene N] [--palette P] [--window WxH] [--fps F] [--frames K] [--calm]
//                                          renders the visualizer over FILE's sound (see viz.cpp)

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "card.hpp"
#include "core/utf8.hpp"
#include "host/fonts/system_fonts.hpp"
#include "host/png_write.hpp"
#include "player.hpp"
#include "ui/font/fonts.hpp"
#include "ui/theming/palette.hpp"
#include "ui/theming/theme.hpp"
#include "ui/theming/token_import.hpp"
#include "viz.hpp"

namespace slx::draw {
namespace {

// Printed whole by usage_error whenever the arguments don't fit a command.
constexpr const char* usage =
    "usage: slx-draw card OUT.png [--theme FILE] | slx-draw fonts TEXT | slx-draw import FILE... |\n"
    "       slx-draw player DIR [SCALE] |\n"
    "       slx-draw viz DIR FILE [--scene N] [--palette P] [--window WxH] [--fps F] [--frames K] [--calm]\n";

// Runtime failures exit with 1; usage errors exit with 2.
int fail(const std::string& message) {
    std::cerr << "slx-draw: " << message << "\n";
    return 1;
}

int usage_error() {
    std::cerr << "slx-draw: " << usage;
    return 2;
}

// nullopt when the file can't be opened or a read error sets badbit; an empty file gives an empty
// string.
std::optional<std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return std::nullopt;
    return text;
}

// Used by the card and fonts commands.
Fonts fonts_with_system_fallback() {
    Fonts fonts = Fonts::load();
    fonts.set_fallback(SystemFonts::from_environment());
    return fonts;
}

int card(const std::vector<std::string>& args) {
    // Takes exactly OUT, or OUT --theme FILE; two arguments, or a different second word, is a
    // usage error.
    if (args.size() != 1 && !(args.size() == 3 && args[1] == "--theme")) return usage_error();
    if (args.size() == 3) {
        const auto text = read_text(args[2]);
        // An unreadable file and text that doesn't parse both end in "not a theme file".
        const auto theme = text ? Theme::parse_text(*text) : std::nullopt;
        if (!theme) return fail("not a theme file");
        // The theme is installed before fonts are loaded and anything is drawn, so the card's
        // colour lookups and radii see it.
        theme::install(*theme);
        theme::set_radius_scale(theme->radius);
    }
    Fonts fonts = fonts_with_system_fallback();
    // The cover comes from the test data directory given at build time by SLX_TESTDATA_DIR.
    const Canvas canvas = test_card(fonts, std::string(SLX_TESTDATA_DIR) + "/pictures/progressive.jpg");
    // write_rgba gives error text on failure and nothing on success.
    if (auto error = png::write_rgba(args[0], canvas.width(), canvas.height(), canvas.pixels()))
        return fail("could not write " + args[0] + ": " + *error);
    return 0;
}

// At least four upper-case hex digits: U+00E9, or U+1F600 for a wider code point.
std::string code_point(char32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

int list_fonts(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error();
    Fonts fonts = fonts_with_system_fallback();
    const std::string_view text = args[0];
    for (size_t pos = 0; pos < text.size();) {
        // utf8::next moves pos past the character, which is how the loop advances.
        const char32_t c = utf8::next(text, pos);
        fonts.glyph(0, c, 16.0f);  // asks the loader when no face has it
        const FaceChoice choice = fonts.face_for_char(0, c);
        std::cout << code_point(c);
        // One line per character: face 0, missing, or the fallback's number, family and source,
        // with an empty path shown as builtin.
        if (choice.kind == FaceChoice::Kind::Requested) {
            std::cout << " face=0\n";
        } else if (choice.kind == FaceChoice::Kind::None) {
            std::cout << " missing\n";
        } else {
            const FallbackInfo info = fonts.fallback_info(choice.fallback);
            std::cout << " fallback=" << choice.fallback << " family=\"" << info.family << "\" source=";
            if (info.path.empty()) std::cout << "builtin\n";
            else std::cout << info.path << " index=" << info.index << "\n";
        }
    }
    return 0;
}

int player(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage_error();
    // Text strtof can't read gives 0, which the range check below rejects.
    const float scale = args.size() == 2 ? std::strtof(args[1].c_str(), nullptr) : 1.0f;
    // Written as a negated range so a NaN scale fails too.
    if (!(scale >= 0.5f && scale <= 4.0f)) return fail("the scale must be 0.5 to 4");
    // A scale of 1.5 gives 1920 x 1080.
    const uint32_t w = uint32_t(1280 * scale);
    const uint32_t h = uint32_t(720 * scale);
    if (auto error = write_player_screens(args[0], w, h, scale)) return fail("could not write " + *error);
    return 0;
}

int import(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error();
    std::vector<std::string> sheets;
    for (const std::string& path : args) {
        auto text = read_text(path);
        if (!text) return fail("cannot read " + path);
        sheets.push_back(std::move(*text));
    }
    // The theme text goes to stdout and the adjustments and note to stderr, so stdout can be
    // redirected straight into a theme file.
    const auto theme = theme::import_tokens(sheets, "Pasted theme");
    if (!theme) {
        return fail(theme.error() == TokenImportError::NoTokens
                        ? "That has no design tokens in it (no custom properties like --background)."
                        : "I found tokens, but no page, text or accent colors I can use.");
    }
    std::cout << theme->to_text();
    for (const std::string& line : theme->adjustments) std::cerr << line << "\n";
    if (!theme->note.empty()) std::cerr << theme->note << "\n";
    return 0;
}

}  // namespace
}  // namespace slx::draw

// argv[1] picks the command and the rest are its arguments; no command, or an unknown one, is a
// usage error.
int main(int argc, char** argv) {
    using namespace slx::draw;
    if (argc < 2) return usage_error();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "card") return card(args);
    if (command == "fonts") return list_fonts(args);
    if (command == "import") return import(args);
    if (command == "player") return player(args);
    if (command == "viz") return viz(args);
    return usage_error();
}
