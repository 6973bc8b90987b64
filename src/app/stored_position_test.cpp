/*
 * Checks the byte layouts of both stored positions and their rejection of wrong lengths and of
 * zero or negative values. It also checks the saturation of huge values and the resume margin at
 * its boundaries.
 */
#include "app/stored_position.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace slx {
namespace {

using namespace stored_position;

TEST(StoredPosition, SessionPositionIsTwelveBytes) {
    const auto bytes = encode_session(1, 3000);
    // 3000 is 0x0BB8, stored low byte first after the four index bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0xB8, 0x0B, 0, 0, 0, 0, 0, 0}));
    const auto back = decode_session(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index, 1u);
    EXPECT_EQ(back->position_us, 3'000'000);
    EXPECT_EQ(decode_session(encode_session(0, -5))->position_us, 0);
    for (const size_t size : {11u, 13u}) EXPECT_EQ(decode_session(std::vector<uint8_t>(size)), std::nullopt);
    // The largest millisecond count saturates instead of wrapping.
    std::vector<uint8_t> huge(12, 0xFF);
    // Setting the top byte to 0x7F makes the count the largest positive int64 rather than -1.
    huge[11] = 0x7F;
    EXPECT_EQ(decode_session(huge)->position_us, std::numeric_limits<int64_t>::max());
}

TEST(StoredPosition, ResumeItemIsEightBytes) {
    // 12000 is 0x2EE0, stored low byte first.
    EXPECT_EQ(encode_resume(12'000), (std::vector<uint8_t>{0xE0, 0x2E, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(decode_resume(encode_resume(12'000)), 12'000'000);
    for (const size_t size : {7u, 9u}) EXPECT_EQ(decode_resume(std::vector<uint8_t>(size)), std::nullopt);
    EXPECT_EQ(decode_resume(encode_resume(0)), std::nullopt);
    EXPECT_EQ(decode_resume(encode_resume(-1)), std::nullopt);
    // The largest value comes back unchanged only because the conversion to microseconds saturates
    // at that same maximum.
    EXPECT_EQ(decode_resume(encode_resume(std::numeric_limits<int64_t>::max())), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(resume_key("long.flac"), "resume:long.flac");
}

TEST(StoredPosition, ResumeAllowed) {
    constexpr int64_t s = 1'000'000;
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    const struct {
        int64_t position, duration;
        bool allowed;
    } rows[] = {
        {3 * s, 120 * s, true},
        {117 * s, 120 * s, false},
        {115 * s, 120 * s, true},
        {0, 120 * s, false},
        {3 * s, 0, false},
        {36000 * s - 720 * s, 36000 * s, true},
        {36000 * s - 719 * s, 36000 * s, false},
        {max, max, false},
        {max, 120 * s, false},
    };
    // At 120 s the margin is 5 s, so 115 s passes and 117 s fails; at 36000 s it is 720 s. Max
    // positions fail because adding the margin overflows.
    for (const auto& row : rows) {
        EXPECT_EQ(resume_allowed(row.position, row.duration).has_value(), row.allowed)
            << row.position << " of " << row.duration;
    }
    EXPECT_FLOAT_EQ(*resume_allowed(3 * s, 120 * s), 0.025f);
}

}  // namespace
}  // namespace slx
