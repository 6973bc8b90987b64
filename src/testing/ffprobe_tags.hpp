#pragma once

// The tags ffprobe printed for a fixture, for the tests of the tag and
// container readers.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "demux/tags/tags.hpp"
#include "testing/support.hpp"

namespace slx::test {

// Fills the absent fields of `t` from an ffprobe listing of "TAG:key=value" lines.
inline void fill_from_ffprobe(MediaTags& t, const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (!line.starts_with("TAG:") || eq == std::string::npos) continue;
        const std::string key = line.substr(4, eq - 4), value = line.substr(eq + 1);
        if (key == "title") tags::fill(t.title, value);
        else if (key == "artist") tags::fill(t.artist, value);
        else if (key == "album") tags::fill(t.album, value);
        else if (key == "album_artist") tags::fill(t.album_artist, value);
        else if (key == "genre") tags::fill(t.genre, value);
        else if (key == "date") t.year = tags::year_once(t.year, value);
        else if (key == "track") tags::fill(t.track, tags::parse_number_pair(value));
        else if (key == "disc") tags::fill(t.disc, tags::parse_number_pair(value));
        else tags::apply_extra_tag(t, key, value);
    }
}

}  // namespace slx::test
