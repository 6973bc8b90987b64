/*
 * Decides whether a font file's face has a glyph for a character, as the last check before a
 * fallback face is used. A fresh FreeType library opens the face from the given bytes, each
 * Unicode character map in turn is selected and asked for the character, and the face and library
 * are freed before the answer is returned.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "host/fonts/system_fonts.hpp"

namespace slx::fonts {
namespace {

// Unicode maps only: platform Unicode, or Windows with encoding 1 (BMP), or
// encoding 10 (full repertoire) in the segmented-coverage (12) and
// many-to-one (13) formats.
bool unicode_map(FT_CharMap map) {
    if (map->platform_id == TT_PLATFORM_APPLE_UNICODE) return true;
    if (map->platform_id != TT_PLATFORM_MICROSOFT) return false;
    if (map->encoding_id == TT_MS_ID_UNICODE_CS) return true;
    if (map->encoding_id != TT_MS_ID_UCS_4) return false;
    const FT_Long format = FT_Get_CMap_Format(map);
    return format == 12 || format == 13;
}

}  // namespace

bool covers(char32_t ch, uint32_t index, std::span<const uint8_t> data) {
    // Index bits above 16 select variable-font instances in FreeType, so only plain face indexes
    // are accepted.
    if (data.empty() || index > 0xFFFF) return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    bool found = false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), FT_Long(index), &face) == 0) {
        for (FT_Int i = 0; i < face->num_charmaps && !found; ++i) {
            FT_CharMap map = face->charmaps[i];
            // Glyph index 0 means the character is missing, so a map only counts when it gives a
            // non-zero glyph.
            found = unicode_map(map) && FT_Set_Charmap(face, map) == 0 && FT_Get_Char_Index(face, FT_ULong(ch)) != 0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return found;
}

}  // namespace slx::fonts
