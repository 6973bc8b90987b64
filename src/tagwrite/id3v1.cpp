// The ID3v1 trailer: fixed fields updated in place, the comment never touched.

#include <algorithm>

#include "core/utf8.hpp"
#include "tagwrite/id3_impl.hpp"

namespace slx::id3 {

namespace {

constexpr size_t text_field_size = 30;

// An unchanged edit leaves the field's old bytes in place, and a cleared edit leaves it all zeros.
// Otherwise each decoded code point fills one byte: code points 1 to 0xFF are written as
// themselves, and anything else, including 0, becomes '?'. Writing stops at the field's end or the
// text's end, so "Café" fills four bytes and the other 26 stay zero.
void write_text(std::span<uint8_t> field, const Edit<std::string>& edit) {
    if (edit.is_unchanged()) return;
    std::ranges::fill(field, 0);
    if (!edit.is_set()) return;
    const std::string_view text = edit.value;
    size_t pos = 0;
    for (size_t i = 0; i < field.size() && pos < text.size(); ++i) {
        const char32_t c = utf8::next(text, pos);
        field[i] = c >= 1 && c <= 0xFF ? static_cast<uint8_t>(c) : '?';
    }
}

}  // namespace

// The fixed offsets are title at 3, artist at 33, album at 63, year at 93, and the track bytes at
// 125 and 126.
void update_id3v1(std::span<uint8_t> trailer, const TagEdit& edit) {
    write_text(trailer.subspan(3, text_field_size), edit.title);
    write_text(trailer.subspan(33, text_field_size), edit.artist);
    write_text(trailer.subspan(63, text_field_size), edit.album);
    if (!edit.year.is_unchanged()) {
        const auto year = trailer.subspan(93, 4);
        std::ranges::fill(year, 0);
        if (edit.year.is_set() && edit.year.value >= 1 && edit.year.value <= 9999) {
            int value = edit.year.value;
            // Digits are filled from the right, so year 987 is written as "0987".
            for (size_t i = 4; i-- > 0; value /= 10) year[i] = static_cast<uint8_t>('0' + value % 10);
        }
    }
    // A track number is stored only when byte 125 is zero, and byte 126 holds the number. When the
    // track is cleared or out of range, byte 126 is zeroed only if byte 125 is already zero.
    // Otherwise those bytes belong to the comment, which is left alone.
    if (edit.track_no.is_set() && edit.track_no.value >= 1 && edit.track_no.value <= 255) {
        trailer[125] = 0x00;
        trailer[126] = static_cast<uint8_t>(edit.track_no.value);
    } else if (!edit.track_no.is_unchanged() && trailer[125] == 0x00) {
        trailer[126] = 0x00;
    }
    // Any genre edit writes 0xFF, whatever the new value is.
    if (!edit.genre.is_unchanged()) trailer[127] = 0xFF;
}

}  // namespace slx::id3
