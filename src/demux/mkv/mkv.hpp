#pragma once

// The Matroska, WebM and MKA reader.

#include "demux/io.hpp"
#include "demux/reader.hpp"

namespace slx::mkv {

ReaderResult open(SourceReader reader);

}  // namespace slx::mkv
