/*
 * Wraps one FreeType face. open builds the object before parsing, so its destructor frees the face
 * on every later failure. render turns one character at one pixel size into a packed grey coverage
 * mask plus an unhinted linear advance.
 */
#include <cstring>

#include "core/arith.hpp"
#include "core/panic.hpp"
#include "ui/font/ft_face_impl.hpp"

namespace slx::font {

FtLibrary make_library() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) panic("bundled font parses");
    return FtLibrary(library, [](FT_Library l) { FT_Done_FreeType(l); });
}

std::unique_ptr<FtFace> FtFace::open(FtLibrary library, std::span<const uint8_t> data, std::vector<uint8_t> owned,
                                     uint32_t index) {
    std::unique_ptr<FtFace> face(new FtFace(std::move(library), std::move(owned)));
    // Owned bytes win over the span, so the face reads memory that lives inside this object.
    if (!face->owned_.empty()) data = face->owned_;
    if (data.empty() || index > 0xFFFF) return nullptr;
    FT_Face f = nullptr;
    if (FT_New_Memory_Face(face->library_.get(), data.data(), FT_Long(data.size()), FT_Long(index), &f) != 0)
        return nullptr;
    face->face_ = f;
    // Returning here still destroys the object, whose destructor calls FT_Done_Face.
    if (f->charmap == nullptr || !FT_IS_SCALABLE(f)) return nullptr;
    return face;
}

FtFace::~FtFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
}

bool FtFace::has_char(char32_t ch) const { return FT_Get_Char_Index(face_, FT_ULong(ch)) != 0; }

std::string FtFace::family() const { return face_->family_name != nullptr ? face_->family_name : ""; }

CachedGlyph FtFace::render(char32_t ch, float px) const {
    CachedGlyph out;
    // 26.6 fixed point, rounded to the nearest 1/64 pixel.
    const FT_F26Dot6 size = sat_cast<FT_F26Dot6>(double(px) * 64.0 + 0.5);
    if (size < 1 || FT_Set_Char_Size(face_, 0, size, 0, 0) != 0) return out;
    const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(ch));
    if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING) != 0) return out;
    FT_GlyphSlot slot = face_->glyph;
    // linearHoriAdvance is 16.16 fixed point, so 393216 gives 6.0 px. It is read before rendering,
    // so a space with no bitmap still advances.
    out.advance = float(double(slot->linearHoriAdvance) / 65536.0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0 || bitmap.pitch < 0)
        return out;
    out.width = bitmap.width;
    out.height = bitmap.rows;
    out.xmin = slot->bitmap_left;
    // This is the bottom edge relative to the baseline: bitmap_top 10 with 14 rows gives ymin -4,
    // a descender.
    out.ymin = int32_t(int64_t(slot->bitmap_top) - int64_t(bitmap.rows));
    out.coverage.resize(size_t(out.width) * out.height);
    for (uint32_t r = 0; r < out.height; ++r) {
        // The pitch can exceed the width, so rows are copied one at a time into a buffer with no
        // padding.
        std::memcpy(&out.coverage[size_t(r) * out.width], bitmap.buffer + size_t(r) * size_t(bitmap.pitch), out.width);
    }
    return out;
}

}  // namespace slx::font
