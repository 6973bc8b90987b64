#pragma once

// Matroska Tags, Chapters and Attachments. Damage inside them only loses the
// damaged part: none of these fail.

#include <cstdint>
#include <span>
#include <vector>

#include "core/tags.hpp"

namespace slx::mkv {

inline constexpr unsigned max_depth = 8;
inline constexpr size_t max_chapters = 10000;

// A Tags payload (depth 0) or a Tag payload inside it.
void read_tags(std::span<const uint8_t> payload, MediaTags& record, unsigned depth);
void read_simple_tag(std::span<const uint8_t> payload, MediaTags& record, unsigned depth);

// Appends the chapters of the first EditionEntry, then sorts the list by start.
void read_chapters(std::span<const uint8_t> payload, std::vector<Chapter>& chapters);
void read_chapter_atoms(std::span<const uint8_t> payload, std::vector<Chapter>& chapters, unsigned depth);

// The first attached "cover..." image becomes the cover when there is none yet.
void read_attachments(std::span<const uint8_t> payload, MediaTags& record);

}  // namespace slx::mkv
