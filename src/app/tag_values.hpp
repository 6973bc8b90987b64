#pragma once

// The tag form's values: what it starts with for a track or an album, and
// what its edits mean for the file (a TagEdit) and for the library's record
// of the track (a TrackTagUpdate).

#include <span>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "library/scan/scan.hpp"
#include "tagwrite/tag_edit.hpp"
#include "ui/library/records.hpp"

namespace slx::tag_values {

// Every field of one track, in key order.
std::vector<FormField> track_fields(const Track& track);
// The fields an album form edits, from its tracks (at least one): a field
// the tracks disagree on is mixed and starts empty.
std::vector<FormField> album_fields(std::span<const Track* const> tracks);

struct Changes {
    TagEdit edit;
    TrackTagUpdate update;
};

// The edits in order, a later one of a key replacing an earlier; keys the
// form does not know are passed over.
Changes changes(std::span<const FieldEdit> edits);

// Whether the edit leaves every field and the cover as they are.
bool changes_nothing(const TagEdit& edit);

}  // namespace slx::tag_values
