#pragma once

// What the tag writer's tests read back from a written file.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "demux/demuxer.hpp"
#include "demux/tags/id3v2_header.hpp"
#include "tagwrite/id3_impl.hpp"

namespace slx::test {

// What the program's own reader takes from a file.
inline MediaTags read_back(const std::vector<uint8_t>& file) {
    auto demuxer = Demuxer::open_memory(std::make_shared<const std::vector<uint8_t>>(file), true);
    EXPECT_TRUE(demuxer) << (demuxer ? "" : demuxer.error().to_string());
    return demuxer ? demuxer->tags() : MediaTags{};
}

// The leading tags of a file, each as frames in ID3v2.4 form.
inline std::vector<id3::FrameList> leading_tags(const std::vector<uint8_t>& file) {
    std::vector<id3::FrameList> tags;
    size_t at = 0;
    while (const auto header = Id3v2Header::parse(std::span(file).subspan(at))) {
        EXPECT_TRUE(id3::read_frames(std::span(file).subspan(at + 10, header->body_size), header->major, header->flags,
                                     tags.emplace_back()));
        at += static_cast<size_t>(header->total_size());
    }
    return tags;
}

}  // namespace slx::test
