// The MP3 writer: the old ID3v2 tag (and the tags after it that the edit
// reaches) read into frames, with the ID3v1 trailer's values where those
// give none, the edit applied, a new ID3v2.4 tag put in front of the untouched
// rest of the file, and an ID3v1 trailer kept up to date.

#include <algorithm>
#include <map>

#include "core/byte_append.hpp"
#include "demux/tags/framed_id3.hpp"
#include "demux/tags/id3v2_header.hpp"
#include "demux/tags/tags.hpp"
#include "tagwrite/id3_impl.hpp"

namespace slx::id3 {

using slx::TagWriteError;

namespace {

constexpr uint8_t header_unsync = 0x80;
constexpr uint8_t header_extended = 0x40;
constexpr uint8_t header_footer = 0x10;
constexpr uint32_t front_cover = 3;

bool is_id_byte(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An ID3v2.3 frame in ID3v2.4 form. Compressed, encrypted and grouped frames
// keep their bodies unread: the added header bytes move to their new places.
std::optional<Id3Frame> from_v23(std::string id, uint16_t flags, ByteView data) {
    Id3Frame frame{std::move(id), static_cast<uint16_t>((flags >> 1) & 0x7000), {}};
    const uint8_t format = flags & 0xFF;
    std::optional<uint32_t> decompressed_size;
    std::optional<uint8_t> encryption_method;
    std::optional<uint8_t> group;
    if (format & 0x80) {
        if (data.size() < 4) return std::nullopt;
        decompressed_size = tagwrite::read_be32(data, 0);
        if (*decompressed_size > max_id3_size) return std::nullopt;
        data = data.subspan(4);
    }
    if (format & 0x40) {
        if (data.empty()) return std::nullopt;
        encryption_method = data[0];
        data = data.subspan(1);
    }
    if (format & 0x20) {
        if (data.empty()) return std::nullopt;
        group = data[0];
        data = data.subspan(1);
    }
    frame.data.reserve(data.size() + 6);
    if (group) {
        frame.flags |= flag_grouping;
        frame.data.push_back(*group);
    }
    if (encryption_method) {
        frame.flags |= flag_encryption;
        frame.data.push_back(*encryption_method);
    }
    if (decompressed_size) {
        frame.flags |= flag_compression | flag_data_length;
        append_synchsafe(frame.data, *decompressed_size);
    }
    tagwrite::append(frame.data, data);
    return frame;
}

std::optional<Id3Frame> from_v22(std::string_view id, ByteView data) {
    const auto new_id = v22_to_v24(id);
    if (!new_id) return std::nullopt;
    if (*new_id == "APIC") {
        auto body = pic_to_apic(data);
        if (!body) return std::nullopt;
        return Id3Frame{"APIC", 0, std::move(*body)};
    }
    return Id3Frame{std::string(*new_id), 0, Bytes(data.begin(), data.end())};
}

bool digits(std::string_view text, size_t count) {
    return text.size() == count && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

int two_digits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// "YYYY" with TDAT "DDMM" and TIME "HHMM" as "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM".
std::string recording_date(const FrameList& frames, std::string year) {
    if (!digits(year, 4)) return year;
    const auto date = frame_text(frames, "TDAT");
    if (!date || !digits(*date, 4)) return year;
    const int day = two_digits(*date, 0);
    const int month = two_digits(*date, 2);
    if (day < 1 || day > 31 || month < 1 || month > 12) return year;
    year += "-" + date->substr(2, 2) + "-" + date->substr(0, 2);
    const auto time = frame_text(frames, "TIME");
    if (!time || !digits(*time, 4) || two_digits(*time, 0) > 23 || two_digits(*time, 2) > 59) return year;
    return year + "T" + time->substr(0, 2) + ":" + time->substr(2, 2);
}

bool holds_any(const FrameList& frames, std::initializer_list<std::string_view> ids) {
    return std::ranges::any_of(frames, [&](const Id3Frame& f) { return std::ranges::find(ids, f.id) != ids.end(); });
}

// Each half the edit leaves is kept as readers read it before, wherever
// they found it: a later tag or the ID3v1 trailer may hold it.
void set_number_pair(FrameList& frames, std::string_view id, const Edit<uint32_t>& number_edit,
                     const Edit<uint32_t>& total_edit, const NumberPair& read) {
    if (number_edit.is_unchanged() && total_edit.is_unchanged()) return;
    const uint32_t number = tagwrite::edited_number(number_edit, read.number.value_or(0));
    const uint32_t total = tagwrite::edited_number(total_edit, read.total.value_or(0));
    remove_frames(frames, id);
    if (number == 0 && total == 0) return;
    std::string text = tagwrite::decimal(number);
    if (total != 0) text += "/" + tagwrite::decimal(total);
    frames.push_back(text_frame(id, text));
}

void set_year(FrameList& frames, const Edit<int32_t>& year) {
    if (year.is_unchanged()) return;
    // Readers take the first of TDRC, TYER and TDRL: a release date left
    // before the new year would be read in its place.
    remove_frames(frames, "TDRC");
    remove_frames(frames, "TDRL");
    if (tagwrite::sets_year(year))
        frames.push_back(text_frame("TDRC", tagwrite::decimal(static_cast<uint32_t>(year.value))));
}

void set_cover(FrameList& frames, const Edit<CoverPicture>& cover) {
    if (cover.is_unchanged()) return;
    if (!cover.is_set()) return remove_frames(frames, "APIC");
    std::erase_if(frames, [](const Id3Frame& f) {
        if (f.id != "APIC") return false;
        const auto type = apic_picture_type(f);
        return !type || tagwrite::replaced_by_new_cover(*type);
    });
    Id3Frame apic{"APIC", 0, {}};
    apic.data.reserve(cover.value.mime.size() + cover.value.data.size() + 4);
    apic.data.push_back(0x00);
    tagwrite::append(apic.data, cover.value.mime);
    apic.data.insert(apic.data.end(), {0x00, 0x03, 0x00});
    tagwrite::append(apic.data, cover.value.data);
    frames.push_back(std::move(apic));
}

// Whether the bytes at `at` start an MPEG audio frame as the probe knows one.
// Without a tag in front, anything else would make the file unrecognisable.
bool audio_starts_at(ByteView file, size_t at) {
    return file.size() - at >= 2 && file[at] == 0xFF && file[at + 1] >= 0xE0 && (file[at + 1] & 0x06) != 0;
}

// The new tag; nothing when no frame is left, unless `keep_empty` asks for
// a bare header.
std::expected<Bytes, TagWriteError> serialize(const FrameList& frames, bool keep_empty) {
    size_t area = 0;
    for (const Id3Frame& f : frames) {
        area += 10 + f.data.size();
        if (f.data.size() > max_id3_size || area > max_id3_size)
            return std::unexpected(TagWriteError::cannot_edit("the tag would be bigger than ID3 allows"));
    }
    if (frames.empty() && !keep_empty) return Bytes{};
    return tag_bytes(frames);
}

// Reads the tag whose header is at `at` into `frames`; answers where it ends.
std::expected<size_t, TagWriteError> read_tag(ByteView file, size_t at, FrameList& frames, FrameDamage damage) {
    const ByteView header = file.subspan(at, 10);
    const uint8_t version = header[3];
    const uint8_t flags = header[5];
    if (version < 2 || version > 4 || std::ranges::any_of(header.subspan(6, 4), [](uint8_t b) { return b & 0x80; }))
        return std::unexpected(TagWriteError::cannot_edit("an ID3 tag of a version this writer does not know"));
    const uint32_t size = synchsafe(header.subspan(6, 4));
    if (file.size() - at - 10 < size) return std::unexpected(TagWriteError::damaged("the ID3 tag is cut short"));
    size_t end = at + 10 + size;
    if (version == 4 && (flags & header_footer)) {
        if (file.size() - end < 10) return std::unexpected(TagWriteError::damaged("the ID3 tag is cut short"));
        end += 10;
    }
    ByteView body = file.subspan(at + 10, size);
    Bytes resynced;
    if (version < 4 && (flags & header_unsync)) {
        resynced = remove_unsync(body);
        body = resynced;
    }
    if (auto read = read_frames(body, version, flags, frames, damage); !read) return std::unexpected(read.error());
    return end;
}

// The frames of each whole tag the reader takes after the one ending at
// `at`, as far as this writer can read them; answers where the last ends.
std::expected<size_t, TagWriteError> read_following_tags(ByteView file, size_t at, std::vector<FrameList>& tags,
                                                         FrameDamage damage) {
    for (;;) {
        const auto header = Id3v2Header::parse(file.subspan(at));
        if (!header || header->major < 2 || header->major > 4 || header->total_size() > file.size() - at) return at;
        FrameList& frames = tags.emplace_back();
        auto end = read_tag(file, at, frames, damage);
        if (!end) return std::unexpected(end.error());
        at = *end;
    }
}

// What an edit does to one field: a `Set` that leaves nothing to write
// clears it.
enum class FieldChange { Keeps, Sets, Clears };

FieldChange change_of(const Edit<std::string>& edit) {
    if (edit.is_unchanged()) return FieldChange::Keeps;
    return tagwrite::sets_text(edit) ? FieldChange::Sets : FieldChange::Clears;
}

FieldChange change_of(const Edit<int32_t>& year) {
    if (year.is_unchanged()) return FieldChange::Keeps;
    return tagwrite::sets_year(year) ? FieldChange::Sets : FieldChange::Clears;
}

FieldChange change_of(const Edit<CoverPicture>& cover) {
    if (cover.is_unchanged()) return FieldChange::Keeps;
    return cover.is_set() ? FieldChange::Sets : FieldChange::Clears;
}

// A pair clears when either half does: the other half may then come from a
// later frame.
FieldChange change_of(const Edit<uint32_t>& number, const Edit<uint32_t>& total) {
    const auto half = [](const Edit<uint32_t>& edit) {
        if (edit.is_unchanged()) return FieldChange::Keeps;
        return edit.is_set() && edit.value > 0 ? FieldChange::Sets : FieldChange::Clears;
    };
    return std::max(half(number), half(total));
}

// Whether the edit changes what readers take from a later tag: it clears a
// field the later tag holds, or sets one that the first tag does not hold.
// A field the first tag holds hides the later tag's from every reader.
bool edit_reaches(const FrameList& first, const FrameList& later, const TagEdit& edit) {
    const auto reaches = [&](FieldChange change, std::initializer_list<std::string_view> ids) {
        return change != FieldChange::Keeps && holds_any(later, ids) &&
               (change == FieldChange::Clears || !holds_any(first, ids));
    };
    return reaches(change_of(edit.title), {"TIT2"}) || reaches(change_of(edit.artist), {"TPE1"}) ||
           reaches(change_of(edit.album), {"TALB"}) || reaches(change_of(edit.album_artist), {"TPE2"}) ||
           reaches(change_of(edit.genre), {"TCON"}) || reaches(change_of(edit.year), {"TDRC", "TYER", "TDRL"}) ||
           reaches(change_of(edit.track_no, edit.track_total), {"TRCK"}) ||
           reaches(change_of(edit.disc_no, edit.disc_total), {"TPOS"}) || reaches(change_of(edit.cover), {"APIC"});
}

// The pair readers take from the frames with `id`: each half from the first
// frame that has it.
NumberPair read_pair(const FrameList& frames, std::string_view id) {
    NumberPair read;
    for (const Id3Frame& frame : frames) {
        const auto text = frame.id == id ? frame_text(frame) : std::nullopt;
        if (text) tags::fill(read, tags::parse_number_pair(*text));
    }
    return read;
}

// "3/12", "3", or "/12" for a total alone.
std::string pair_text(const NumberPair& pair) {
    std::string text = pair.number ? tagwrite::decimal(*pair.number) : std::string();
    if (pair.total) text += "/" + tagwrite::decimal(*pair.total);
    return text;
}

// Readers take each half of a track or disc pair from the first frame that
// has it: the first frame with the later one's id gets the halves that only
// the later one gives.
void fill_number_pair(FrameList& frames, const Id3Frame& later) {
    const NumberPair read = read_pair(frames, later.id);
    NumberPair filled = read;
    if (const auto text = frame_text(later)) tags::fill(filled, tags::parse_number_pair(*text));
    if (filled == read) return;
    *std::ranges::find(frames, later.id, &Id3Frame::id) = text_frame(later.id, pair_text(filled));
}

bool shows_picture(const Id3Frame& frame) {
    return frame.id == "APIC" && read_as_tag(std::span(&frame, 1)).cover.has_value();
}

// The picture readers make the cover of a tag: its first front cover they
// can show, else the first picture they can show.
const Id3Frame* chosen_picture(const FrameList& tag) {
    const Id3Frame* chosen = nullptr;
    for (const Id3Frame& frame : tag) {
        if (!shows_picture(frame)) continue;
        if (apic_picture_type(frame) == front_cover) return &frame;
        if (!chosen) chosen = &frame;
    }
    return chosen;
}

// Adds a later tag's frames after those read before it, so that readers
// take from the one tag what they took from the tags in a row. A frame of an
// identity already held is dropped, since a tag holds one of each, unless
// readers took its value because the held frame gives them nothing: then it
// takes that frame's place. Every other picture stays: readers choose the
// cover over the tags in a row as within one.
void fold_tag(FrameList& frames, FrameList tag) {
    std::map<std::string, size_t> held;
    for (size_t i = 0; i < frames.size(); ++i)
        if (auto identity = frame_identity(frames[i])) held.try_emplace(std::move(*identity), i);
    // Pictures are not read as values: the cover is followed apart.
    MediaTags read = read_as_tag(frames);
    read.cover.reset();
    const auto is_front_cover = [](const Id3Frame* f) { return f && apic_picture_type(*f) == front_cover; };
    const Id3Frame* const held_cover = chosen_picture(frames);
    const Id3Frame* cover = chosen_picture(tag);
    if (held_cover && (is_front_cover(held_cover) || !is_front_cover(cover))) cover = nullptr;
    for (Id3Frame& frame : tag) {
        bool taken = &frame == cover;
        if (frame.id != "APIC") {
            MediaTags after = read_as_tag(std::span(&frame, 1), read);
            taken = after != read;
            read = std::move(after);
        }
        auto identity = frame_identity(frame);
        if (const auto first = identity ? held.find(*identity) : held.end(); first != held.end()) {
            Id3Frame& earlier = frames[first->second];
            if (taken && gives_nothing(earlier)) {
                earlier = std::move(frame);
            } else if (frame.id == "TRCK" || frame.id == "TPOS") {
                fill_number_pair(frames, frame);
            }
            continue;
        }
        if (identity) held.emplace(std::move(*identity), frames.size());
        frames.push_back(std::move(frame));
    }
}

// Folds the tags after the first into its frames when the edit reaches any
// of them; answers where the tags to replace end. Damage in a later tag
// refuses only an edit that reaches it; otherwise it is left as it is.
std::expected<size_t, TagWriteError> fold_following_tags(ByteView file, size_t first_end, const TagEdit& edit,
                                                         FrameList& frames) {
    std::vector<FrameList> later;
    auto end = read_following_tags(file, first_end, later, FrameDamage::Refuse);
    if (!end) {
        // Tags read whole are the same either way: only damaged ones are
        // read again, to see whether the edit reaches what readers take.
        later.clear();
        if (auto looked = read_following_tags(file, first_end, later, FrameDamage::PassOver); !looked)
            return std::unexpected(looked.error());
    }
    if (std::ranges::none_of(later, [&](const FrameList& tag) { return edit_reaches(frames, tag, edit); }))
        return first_end;
    if (!end) return std::unexpected(end.error());
    for (FrameList& tag : later) fold_tag(frames, std::move(tag));
    return *end;
}

// Whether the ID3v2 tags in a row at the start of the file show a text to
// readers that then leave the trailer unread. Tags of other versions are
// passed over, as those readers pass them.
bool leading_tags_show_text(ByteView file) {
    for (size_t at = 0;;) {
        const auto header = Id3v2Header::parse(file.subspan(at));
        if (!header || header->total_size() > file.size() - at) return false;
        FrameList frames;
        // Those readers pass over ID3v2.2 lyrics, which the writer names as
        // ID3v2.4's.
        const auto shown = [&](const Id3Frame& f) { return shows_text(f) && !(header->major == 2 && f.id == "USLT"); };
        if (header->major >= 2 && header->major <= 4 && read_tag(file, at, frames, FrameDamage::PassOver) &&
            std::ranges::any_of(frames, shown))
            return true;
        at += static_cast<size_t>(header->total_size());
    }
}

// Readers that find a text in the ID3v2 tags leave the trailer unread: a
// tag written where those show none takes what the trailer gives. A field's
// frame that shows no text (empty, or in an encoding those readers do not
// know) stays for the readers that take it, and the trailer's value follows
// it for those that pass it over.
void add_trailer_values(FrameList& frames, ByteView trailer) {
    MediaTags read;
    tags::read_id3v1(trailer, read);
    const auto shown = [&](std::initializer_list<std::string_view> ids) {
        return std::ranges::any_of(
            frames, [&](const Id3Frame& f) { return std::ranges::find(ids, f.id) != ids.end() && shows_text(f); });
    };
    const auto add = [&](std::initializer_list<std::string_view> ids, const std::optional<std::string>& text) {
        if (text && !shown(ids)) frames.push_back(text_frame(*ids.begin(), *text));
    };
    add({"TIT2"}, read.title);
    add({"TPE1"}, read.artist);
    add({"TALB"}, read.album);
    if (read.year) add({"TDRC", "TYER", "TDRL"}, tags::id3v1_field(trailer, 93, 97));
    add({"TCON"}, read.genre);
    if (read.track.number) add({"TRCK"}, tagwrite::decimal(*read.track.number));
    // A track number ends the comment with the zero byte in front of it.
    const auto comment = tags::id3v1_field(trailer, 97, 127);
    if (!comment || shown({"COMM"})) return;
    Id3Frame comm{"COMM", 0, {0x03}};
    tagwrite::append(comm.data, "XXX");  // the trailer does not say its language
    comm.data.push_back(0x00);
    tagwrite::append(comm.data, *comment);
    frames.push_back(std::move(comm));
}

}  // namespace

std::optional<FrameList> frames_of_tag(ByteView tag) {
    FrameList frames;
    if (!read_tag(tag, 0, frames, FrameDamage::Refuse)) return std::nullopt;
    return frames;
}

std::optional<Bytes> without_edited_fields(ByteView tag, const TagEdit& edit) {
    auto read = frames_of_tag(tag);
    if (!read) return std::nullopt;
    FrameList& frames = *read;
    const FrameList held = frames;
    const auto drop = [&](bool edited, std::initializer_list<std::string_view> ids) {
        if (edited)
            for (const std::string_view id : ids) remove_frames(frames, id);
    };
    // A pair keeps the half the edit leaves, which the stream may not hold.
    const auto drop_halves = [&](std::string_view id, const Edit<uint32_t>& number, const Edit<uint32_t>& total) {
        if (number.is_unchanged() && total.is_unchanged()) return;
        NumberPair left = read_pair(frames, id);
        if (!number.is_unchanged()) left.number.reset();
        if (!total.is_unchanged()) left.total.reset();
        remove_frames(frames, id);
        if (left.number || left.total) frames.push_back(text_frame(id, pair_text(left)));
    };
    drop(!edit.title.is_unchanged(), {"TIT2"});
    drop(!edit.artist.is_unchanged(), {"TPE1"});
    drop(!edit.album.is_unchanged(), {"TALB"});
    drop(!edit.album_artist.is_unchanged(), {"TPE2"});
    drop(!edit.genre.is_unchanged(), {"TCON"});
    drop(!edit.year.is_unchanged(), {"TDRC", "TYER", "TDRL"});
    drop_halves("TRCK", edit.track_no, edit.track_total);
    drop_halves("TPOS", edit.disc_no, edit.disc_total);
    drop(!edit.cover.is_unchanged(), {"APIC"});
    if (frames == held) return std::nullopt;
    return frames.empty() ? Bytes{} : tag_bytes(frames);
}

tagwrite::TagWriteStatus read_frames(ByteView body, uint8_t version, uint8_t tag_flags, FrameList& frames,
                                     FrameDamage damage) {
    const bool refuse = damage == FrameDamage::Refuse;
    size_t pos = 0;
    if (version >= 3 && (tag_flags & header_extended)) {
        std::optional<uint64_t> length;
        if (body.size() >= 4)
            length = version == 4 ? synchsafe(body.first(4)) : uint64_t{tagwrite::read_be32(body, 0)} + 4;
        // A length past the body hides every frame: refuse rather than drop them.
        if (!length || *length > body.size()) {
            if (refuse) return damaged_file("the extended header is cut short");
            return {};
        }
        pos = static_cast<size_t>(*length);
    }
    const size_t header_size = version == 2 ? 6 : 10;
    const size_t id_size = version == 2 ? 3 : 4;
    while (body.size() - pos >= header_size) {
        const ByteView header = body.subspan(pos, header_size);
        if (header[0] == 0x00) break;
        const bool named = std::ranges::all_of(header.first(id_size), is_id_byte);
        if (!named && refuse) return damaged_file("a frame has a name that is not one");
        const std::string id(tagwrite::text_of(header.first(id_size)));
        const uint32_t size = version == 4   ? synchsafe(header.subspan(4, 4))
                              : version == 3 ? tagwrite::read_be32(header, 4)
                                             : uint32_t{header[3]} << 16 | uint32_t{header[4]} << 8 | header[5];
        if (size > body.size() - pos - header_size) {
            if (refuse) return damaged_file("a frame is cut short");
            break;
        }
        const ByteView data = body.subspan(pos + header_size, size);
        const uint16_t flags = version == 2 ? 0 : static_cast<uint16_t>(header[8] << 8 | header[9]);
        pos += header_size + size;
        if (!named) continue;

        if (version == 4) {
            if (tag_flags & header_unsync) {
                frames.push_back({id, static_cast<uint16_t>(flags & ~flag_unsync), remove_unsync(data)});
            } else {
                frames.push_back({id, flags, Bytes(data.begin(), data.end())});
            }
        } else if (auto frame = version == 3 ? from_v23(id, flags, data) : from_v22(id, data)) {
            frames.push_back(std::move(*frame));
        }
    }
    return {};
}

void migrate_dates(FrameList& frames) {
    // Readers take the year of the first TDRC, TYER or TDRL that has one.
    // When that is a TYER, its date replaces the TDRC frames it hid and goes
    // in front of the release dates, so the year read stays the same.
    const auto read = std::ranges::find_if(frames, [](const Id3Frame& f) {
        if (f.id != "TDRC" && f.id != "TYER" && f.id != "TDRL") return false;
        const auto text = frame_text(f);
        return text && tags::parse_year(*text);
    });
    const bool year_in_tyer = read != frames.end() && read->id == "TYER";
    std::optional<std::string> recorded;
    if (year_in_tyer) {
        recorded = recording_date(frames, *frame_text(*read));
        remove_frames(frames, "TDRC");
    } else {
        recorded = frame_text(frames, "TDRC");
        if (!recorded) {
            if (auto year = frame_text(frames, "TYER")) recorded = recording_date(frames, std::move(*year));
        }
    }
    const auto original = holds_any(frames, {"TDOR"}) ? std::nullopt : frame_text(frames, "TORY");
    for (const std::string_view id : {"TDAT", "TIME", "TORY", "TRDA", "TSIZ", "TYER"}) remove_frames(frames, id);
    if (recorded && !holds_any(frames, {"TDRC"})) {
        const auto at = year_in_tyer ? std::ranges::find(frames, "TDRL", &Id3Frame::id) : frames.end();
        frames.insert(at, text_frame("TDRC", *recorded));
    }
    if (original) frames.push_back(text_frame("TDOR", *original));
}

}  // namespace slx::id3

namespace slx::tagwrite {

TagWriteResult write_id3(ByteView file, const TagEdit& edit, std::string_view name) {
    using namespace id3;
    FrameList frames;
    size_t old_end = 0;
    if (file.size() >= 10 && has_at(file, 0, "ID3")) {
        auto first_end = read_tag(file, 0, frames, FrameDamage::Refuse);
        if (!first_end) return std::unexpected(first_end.error());
        auto folded_end = fold_following_tags(file, *first_end, edit, frames);
        if (!folded_end) return std::unexpected(folded_end.error());
        old_end = *folded_end;
        // Another stream's reader would never see a tag written here.
        if (has_at(file, old_end, "OggS") || has_at(file, old_end + 4, "ftyp") || has_at(file, old_end, "fLaC"))
            return std::unexpected(
                TagWriteError::cannot_edit("the file has an ID3 tag in front of another kind of stream"));
    }
    // Only a trailer of the input counts, never bytes of the new tag.
    const bool has_trailer = file.size() - old_end >= 128 && has_at(file, file.size() - 128, "TAG");
    if (has_trailer && !leading_tags_show_text(file)) add_trailer_values(frames, file.last(128));

    migrate_dates(frames);
    set_text_frame(frames, "TIT2", edit.title);
    set_text_frame(frames, "TPE1", edit.artist);
    set_text_frame(frames, "TALB", edit.album);
    set_text_frame(frames, "TPE2", edit.album_artist);
    set_text_frame(frames, "TCON", edit.genre);
    set_year(frames, edit.year);
    if (!edit.track_no.is_unchanged() || !edit.track_total.is_unchanged() || !edit.disc_no.is_unchanged() ||
        !edit.disc_total.is_unchanged()) {
        const MediaTags read = framed::read_id3_tags(file);
        set_number_pair(frames, "TRCK", edit.track_no, edit.track_total, read.track);
        set_number_pair(frames, "TPOS", edit.disc_no, edit.disc_total, read.disc);
    }
    set_cover(frames, edit.cover);

    // Junk or a broken tag between the old tag and the audio stays behind an
    // empty tag, so the file is still taken for MP3; so does audio whose name
    // alone would not show what it is (".mp2").
    const bool keep_empty_tag = old_end > 0 && (!audio_starts_at(file, old_end) ||
                                                detect_kind(name, file.subspan(old_end)) != TagFileKind::Id3);
    auto tag = serialize(frames, keep_empty_tag);
    if (!tag) return std::unexpected(tag.error());
    Bytes result;
    result.reserve(tag->size() + file.size() - old_end);
    append(result, *tag);
    append(result, file.subspan(old_end));
    if (has_trailer) update_id3v1(std::span(result).last(128), edit);
    return result;
}

}  // namespace slx::tagwrite
