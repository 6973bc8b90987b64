/*
 * Tests `cover_check::check` on empty input, truncated and full JPEG and PNG signatures, and the
 * size limit: a JPEG of exactly `max_cover_bytes` is accepted and one byte longer is refused.
 */
#include "app/cover_check.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace slx {
namespace {

TEST(CoverCheck, TypesAndSizes) {
    const std::string not_picture = "That isn't a JPEG or a PNG picture. Pick a cover in one of those formats.";
    const std::string too_big = "That picture is bigger than 8 MB. Pick a smaller one, or shrink it first.";
    std::vector<uint8_t> big_jpeg(cover_check::max_cover_bytes, 0);
    // Only the three signature bytes are set; the zeros after them pass, since only the leading
    // bytes decide the type.
    big_jpeg[0] = 0xFF, big_jpeg[1] = 0xD8, big_jpeg[2] = 0xFF;
    const struct {
        std::vector<uint8_t> bytes;
        std::string type, refusal;
    } rows[] = {
        {{}, "", not_picture},
        {{0xFF, 0xD8}, "", not_picture},
        {{0xFF, 0xD8, 0xFF}, "image/jpeg", ""},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, "", not_picture},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, "image/png", ""},
        {big_jpeg, "image/jpeg", ""},
    };
    for (const auto& row : rows) {
        const auto verdict = cover_check::check(row.bytes);
        EXPECT_EQ(verdict.media_type, row.type) << row.bytes.size();
        EXPECT_EQ(verdict.refusal, row.refusal) << row.bytes.size();
    }
    // One extra byte makes the size `max_cover_bytes` + 1, the first size refused.
    big_jpeg.push_back(0);
    EXPECT_EQ(cover_check::check(big_jpeg).refusal, too_big);
}

}  // namespace
}  // namespace slx
