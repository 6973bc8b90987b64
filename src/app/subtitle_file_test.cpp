/*
 * Checks extensions in mixed case, a bare extension, and names that end otherwise, are too short
 * or are empty.
 */
#include "app/subtitle_file.hpp"

#include <gtest/gtest.h>

namespace slx {
namespace {

TEST(SubtitleFile, SubtitleFiles) {
    for (const std::string_view name : {"a.SRT", "b.Ass", "c.vtt", "d.ssa", ".srt"})
        EXPECT_TRUE(is_subtitle_file(name)) << name;
    for (const std::string_view name : {"e.srt.txt", "srt", ".sr", "", "x.sub"})
        EXPECT_FALSE(is_subtitle_file(name)) << name;
}

}  // namespace
}  // namespace slx
