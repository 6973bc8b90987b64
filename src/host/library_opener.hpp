#pragma once

// How the library's scans and background work open its files.

#include "library/work/library_work.hpp"

namespace slx {

// Opens a file through the host; a refusal for lack of permission says so.
scan::Opener library_opener();

}  // namespace slx
