#pragma once

// The host's source of fallback faces: installed fonts found through
// fontconfig, tried in a fixed order of families and then any regular face,
// for characters the built-in faces lack.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/fonts/font_source.hpp"

namespace slx {

struct FontDatabase;

class SystemFonts final : public FontLoader {
public:
    // Folders searched besides those the system's configuration names, in order.
    static constexpr std::array<const char*, 4> standard_extra_folders = {"/run/host/fonts", "/run/host/user-fonts",
                                                                          "/usr/share/fonts", "/usr/local/share/fonts"};
    // Once this many calls found nothing, every call answers nothing at once.
    static constexpr uint32_t miss_limit = 24;

    // locale holds the values of LC_ALL, LC_MESSAGES and LANG in that order
    // (empty when unset). Nothing is read before the first call.
    SystemFonts(std::vector<std::string> extra_folders, std::array<std::string, 3> locale);
    // The standard folders and the process's locale variables.
    static std::unique_ptr<SystemFonts> from_environment();
    ~SystemFonts() override;

    // fonts::load_system on this loader.
    std::optional<FallbackFont> load(char32_t ch) override;

    // Built on the first call (exposed for tests): the candidate faces'
    // family names, in order.
    std::vector<std::string> candidate_families() const;

private:
    std::vector<std::string> extra_folders_;
    std::array<std::string, 3> locale_;
    std::unique_ptr<FontDatabase> database_;
    uint32_t misses_ = 0;
};

namespace fonts {

// The preferred family for the locale values (LC_ALL, LC_MESSAGES, LANG):
// the first non-empty one decides; empty when it names no CJK language.
std::string preferred_family(const std::array<std::string, 3>& locale);

// The loader's call: the first candidate face covering ch, read whole.
std::optional<FallbackFont> load_system(SystemFonts& fonts, char32_t ch);

// Whether face `index` of the font data has a glyph for ch in one of its
// Unicode character maps.
bool covers(char32_t ch, uint32_t index, std::span<const uint8_t> data);

}  // namespace fonts
}  // namespace slx
