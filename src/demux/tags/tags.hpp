#pragma once

// Tag readers shared by the containers: ID3v2, ID3v1, RIFF INFO, Vorbis
// comments and FLAC picture blocks, plus the small value parsers they use.
//
// None of these fails: damaged tags give fewer values. Except where noted,
// the first value read for a field wins, and each half of a NumberPair is
// filled on its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/tags.hpp"

namespace slx::tags {

// Picture data outside 1..16 MiB is never taken.
inline constexpr size_t max_picture_bytes = 16 * 1024 * 1024;
inline constexpr uint32_t front_cover = 3;

struct PictureBlock {
    uint32_t picture_type = 0;
    std::string mime;
    std::vector<uint8_t> data;
    bool operator==(const PictureBlock&) const = default;
};

// The picture choice within one tag, or over the ID3v2 tags in a row at the
// start of a file: the first front cover, else the first picture seen.
class PictureChoice {
public:
    void offer(PictureBlock picture);
    const std::optional<PictureBlock>& chosen() const { return chosen_; }
    // Makes the chosen picture the record's cover when it has none yet.
    void apply(MediaTags& tags);

private:
    std::optional<PictureBlock> chosen_;
};

// --- ID3 ---------------------------------------------------------------

// A whole ID3v2 tag: 10-byte header, body and optional footer. Its chosen
// picture becomes the cover when the record has none.
void read_id3v2(std::span<const uint8_t> tag, MediaTags& tags);
// The same for one of several tags in a row: its pictures are offered to the
// choice, which the caller applies after the last tag.
void read_id3v2(std::span<const uint8_t> tag, MediaTags& tags, PictureChoice& pictures);
// The last 128 bytes of a file; read only when they begin with "TAG".
void read_id3v1(std::span<const uint8_t> block, MediaTags& tags);

struct DecodedString {
    std::string text;
    size_t used = 0;  // bytes taken, terminator included
};
// One string in ID3 text encoding 0 (ISO-8859-1), 1 (UTF-16 with optional
// byte-order mark), 2 (UTF-16BE) or 3 (UTF-8), up to its terminator.
DecodedString decode_id3_string(uint8_t encoding, std::span<const uint8_t> bytes);
// The first string of a text frame, trimmed; nothing when empty.
std::optional<std::string> id3_text(std::span<const uint8_t> frame);
// Drops every 00 byte that directly follows an FF byte.
std::vector<uint8_t> remove_unsync(std::span<const uint8_t> bytes);
// ISO-8859-1 bytes [first, end) of an ID3v1 block up to a 0 byte, trimmed.
std::optional<std::string> id3v1_field(std::span<const uint8_t> block, size_t first, size_t end);
// The ID3v1 genre list with the Winamp extensions, 0..191.
std::optional<std::string_view> genre_name(uint64_t index);
// An ID3 genre text: "(17)", "17", "(17)Alt Rock" or a name.
std::optional<std::string> resolve_genre(std::string_view text);

// --- RIFF INFO ---------------------------------------------------------

// The data of a LIST chunk that begins with "INFO".
void read_riff_info(std::span<const uint8_t> list, MediaTags& tags);

// --- Vorbis comments and FLAC pictures ----------------------------------

void read_vorbis_comments(std::span<const uint8_t> block, MediaTags& tags);
std::optional<PictureBlock> read_picture_block(std::span<const uint8_t> block);
// Lenient base64 (both alphabets, everything else skipped); stops once more
// than `limit` bytes have been produced.
std::vector<uint8_t> decode_base64(std::string_view text, size_t limit);

// --- Values --------------------------------------------------------------

// Loudness, peak and gapless keys (ReplayGain, R128, iTunes); others are ignored.
void apply_extra_tag(MediaTags& tags, std::string_view key, std::string_view value);

// Exactly four leading digits after trimming: 2019-05-01 gives 2019.
std::optional<int32_t> parse_year(std::string_view text);
// "3/12", "3", "/12"; each half an unsigned decimal.
NumberPair parse_number_pair(std::string_view text);
// A decimal like "-6.50 dB" or "+1,25"; only finite values.
std::optional<float> parse_gain(std::string_view text);
// Trimmed, an optional "+" and digits that fit in 32 bits.
std::optional<uint32_t> parse_u32(std::optional<std::string_view> text);
std::string_view leading_number(std::string_view text);
// The present year, else four leading digits of the text.
std::optional<int32_t> year_once(std::optional<int32_t> current, std::string_view text);
// Bytes up to the first 0 as UTF-8 (invalid sequences replaced), trimmed.
std::optional<std::string> nul_text(std::span<const uint8_t> bytes);

// Sets `field` to `value` when the field is absent and a value is given.
void fill(std::optional<std::string>& field, std::optional<std::string> value);
// Fills the absent halves of `pair` from `from`.
void fill(NumberPair& pair, const NumberPair& from);

// ASCII-only case changes: keys are matched without regard to ASCII case.
std::string ascii_upper(std::string_view text);

}  // namespace slx::tags
