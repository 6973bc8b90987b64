/*
 * Matroska element ids used by the demuxer, grouped by the parent element whose children they
 * name: the EBML header, Segment Info, Tracks, Chapters, Tags, Attachments and Cluster contents.
 * Each value is compared as a whole against the id that read_element_header returns, so an id's
 * byte width is part of its value.
 */
#pragma once

// Matroska element ids as they stand in the file, marker bits included.

#include <cstdint>

namespace slx::mkv::id {

inline constexpr uint32_t ebml = 0x1A45DFA3;
inline constexpr uint32_t doc_type = 0x4282;
inline constexpr uint32_t segment = 0x18538067;

// Children of Info that MkvDemuxer::apply_info reads: the scale, the duration in scaled ticks, and
// a title that replaces any tag title.
inline constexpr uint32_t info = 0x1549A966;
inline constexpr uint32_t timestamp_scale = 0x2AD7B1;
inline constexpr uint32_t duration = 0x4489;
inline constexpr uint32_t title = 0x7BA9;

inline constexpr uint32_t tracks = 0x1654AE6B;
inline constexpr uint32_t track_entry = 0xAE;
inline constexpr uint32_t track_number = 0xD7;
inline constexpr uint32_t track_type = 0x83;
inline constexpr uint32_t codec_id = 0x86;
inline constexpr uint32_t codec_private = 0x63A2;
inline constexpr uint32_t language = 0x22B59C;
inline constexpr uint32_t default_duration = 0x23E383;
inline constexpr uint32_t codec_delay = 0x56AA;
inline constexpr uint32_t video = 0xE0;
inline constexpr uint32_t pixel_width = 0xB0;
inline constexpr uint32_t pixel_height = 0xBA;
inline constexpr uint32_t audio = 0xE1;
inline constexpr uint32_t sampling_frequency = 0xB5;
inline constexpr uint32_t channels = 0x9F;

// Chapters, Tags and Attachments are read only when their size is within max_metadata_size; damage
// inside them never fails the open.
inline constexpr uint32_t chapters = 0x1043A770;
inline constexpr uint32_t edition_entry = 0x45B9;
inline constexpr uint32_t chapter_atom = 0xB6;
inline constexpr uint32_t chapter_time_start = 0x91;
inline constexpr uint32_t chapter_display = 0x80;
inline constexpr uint32_t chap_string = 0x85;

inline constexpr uint32_t tags = 0x1254C367;
inline constexpr uint32_t tag = 0x7373;
inline constexpr uint32_t simple_tag = 0x67C8;
inline constexpr uint32_t tag_name = 0x45A3;
inline constexpr uint32_t tag_string = 0x4487;

inline constexpr uint32_t attachments = 0x1941A469;
inline constexpr uint32_t attached_file = 0x61A7;
inline constexpr uint32_t file_name = 0x466E;
inline constexpr uint32_t file_mime_type = 0x4660;
inline constexpr uint32_t file_data = 0x465C;

// The walk in MkvDemuxer::walk_segment checks only cluster among these; the block ids belong to
// packet reading.
inline constexpr uint32_t void_element = 0xEC;
inline constexpr uint32_t cluster = 0x1F43B675;
inline constexpr uint32_t timestamp = 0xE7;
inline constexpr uint32_t simple_block = 0xA3;
inline constexpr uint32_t block_group = 0xA0;
inline constexpr uint32_t block = 0xA1;
inline constexpr uint32_t block_duration = 0x9B;
inline constexpr uint32_t reference_block = 0xFB;
inline constexpr uint32_t discard_padding = 0x75A2;

}  // namespace slx::mkv::id
