#pragma once

// The pieces of the ID3 writer, open to its tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tags.hpp"
#include "tagwrite/writers_impl.hpp"

namespace slx::id3 {

using tagwrite::Bytes;
using tagwrite::ByteView;

// One frame while the writer works; `flags` in ID3v2.4 form (status byte
// high, format byte low).
struct Id3Frame {
    std::string id;  // 4 ASCII bytes
    uint16_t flags = 0;
    Bytes data;
    bool operator==(const Id3Frame&) const = default;
};

using FrameList = std::vector<Id3Frame>;

// The largest frame body, and frame area, an ID3v2 tag can say the size of.
inline constexpr uint32_t max_id3_size = 0x0FFFFFFF;

// Frame format flags of ID3v2.4 that change how the body is read.
inline constexpr uint16_t flag_grouping = 0x0040;
inline constexpr uint16_t flag_compression = 0x0008;
inline constexpr uint16_t flag_encryption = 0x0004;
inline constexpr uint16_t flag_unsync = 0x0002;
inline constexpr uint16_t flag_data_length = 0x0001;

// Four bytes, 7 bits each, most significant first.
uint32_t synchsafe(ByteView four);
void append_synchsafe(Bytes& out, uint32_t value);

// Every 0x00 that directly follows a 0xFF dropped.
Bytes remove_unsync(ByteView bytes);

// The trimmed text of a text frame; nothing when it is empty.
std::optional<std::string> frame_text(const Id3Frame& frame);
// The same of the first frame with `id`.
std::optional<std::string> frame_text(const FrameList& frames, std::string_view id);

// A UTF-8 text frame.
Id3Frame text_frame(std::string_view id, std::string_view text);

void remove_frames(FrameList& frames, std::string_view id);

// Replaces every frame with `id` by one text frame at the end; an empty
// text only removes them.
void set_text_frame(FrameList& frames, std::string_view id, const Edit<std::string>& edit);

// An ID3v2.2 "PIC" body as an "APIC" body; nothing when it is too short.
std::optional<Bytes> pic_to_apic(ByteView pic);

// The language (of "COMM" and "USLT", as its bytes up to a zero byte), the
// description and the trimmed value of a "TXXX", "COMM" or "USLT" frame;
// nothing when its body cannot be read.
struct DescribedText {
    std::string language;
    std::string description;
    std::string value;
};
std::optional<DescribedText> described_text(const Id3Frame& frame);

// The ID3v2.4 id of an ID3v2.2 frame kept across, or nothing.
std::optional<std::string_view> v22_to_v24(std::string_view id);

// The picture type of an "APIC" frame; nothing when its body cannot be read.
std::optional<uint32_t> apic_picture_type(const Id3Frame& frame);

// What sets a frame apart from the others of a tag: a text frame's id; the
// description of "TXXX" and "WXXX"; the language and description of "COMM"
// and "USLT"; the picture type and description of "APIC". Nothing for
// frames that a tag may hold any number of, and for unreadable bodies.
std::optional<std::string> frame_identity(const Id3Frame& frame);

// The frames as one ID3v2.4 tag without padding. A frame too big for a tag
// is left out; the writer refuses it before it gets here.
Bytes tag_bytes(std::span<const Id3Frame> frames);

// What the program's reader takes from the frames read as one tag, over
// what `record` already holds.
MediaTags read_as_tag(std::span<const Id3Frame> frames, MediaTags record = {});

// Whether readers take nothing at all from the frame: an empty or blank
// text, a value they cannot parse, a picture without bytes, a compressed
// or encrypted body.
bool gives_nothing(const Id3Frame& frame);

// Whether the frame shows a text to readers that take the ID3v1 trailer
// only where the ID3v2 tags show none (ffmpeg): a text frame whose text is
// not empty, even blank; a user text, comment or lyrics frame, even empty,
// in an encoding they know. Pictures and other frames show none.
bool shows_text(const Id3Frame& frame);

// What reading does with a damaged frame: a tag the writer rewrites is
// refused; one it only looks into is read as readers read it, up to a frame
// cut short and past a frame whose name is not one.
enum class FrameDamage { Refuse, PassOver };

// The frames of an old tag's body in ID3v2.4 form.
tagwrite::TagWriteStatus read_frames(ByteView body, uint8_t version, uint8_t tag_flags, FrameList& frames,
                                     FrameDamage damage = FrameDamage::Refuse);

// The frames of a whole tag in ID3v2.4 form; nothing when it is damaged or
// of a version this writer does not know.
std::optional<FrameList> frames_of_tag(ByteView tag);

// A value under the key that Vorbis comments give its field.
struct KeyedValue {
    std::string key;
    std::string value;
};

// What readers show of an ID3v2 tag in front of a FLAC stream, under the
// comment keys of the same fields: the values the program reads (the date
// as written), every other text frame under the key taggers give it (else
// under the frame's id), every lyrics text under a key of its own, and
// comments and user texts under their descriptions ("COMMENT" for a comment
// without one); one value a key, keys distinct without regard to ASCII
// case. Nothing when it cannot be read.
std::vector<KeyedValue> comment_values(ByteView tag);

// An ID3v2 tag in front of another stream, whose readers take its values
// before the stream's own: the same tag without the frames of the fields the
// edit changes (of a number pair, without the halves it changes), so that
// the stream's new values show; no tag when no frame is left. Nothing when
// it holds none of them or cannot be read.
std::optional<Bytes> without_edited_fields(ByteView tag, const TagEdit& edit);

// Moves the dates of older versions into "TDRC" and "TDOR", keeping the
// year that readers take.
void migrate_dates(FrameList& frames);

// Updates the 128-byte ID3v1 trailer in place.
void update_id3v1(std::span<uint8_t> trailer, const TagEdit& edit);

}  // namespace slx::id3
