#pragma once

// MP4 metadata: the iTunes-style item list in "udta"/"meta" (atoms, keyed
// and freeform items, the cover) and Nero "chpl" chapters.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/tags.hpp"

namespace slx::mp4 {

// Fills `tags` from the payload of a "udta" box and appends its chapters to
// `chapters`, which ends sorted by start. Nothing here fails: an atom that
// does not parse is skipped.
void read_udta(std::span<const uint8_t> payload, MediaTags& tags, std::vector<Chapter>& chapters);

// The payload of a "data" atom as text: strict UTF-8, not empty.
std::optional<std::string> text_atom(std::span<const uint8_t> payload);
std::optional<std::string> text_if_unset(const std::optional<std::string>& current, std::span<const uint8_t> payload);

}  // namespace slx::mp4
