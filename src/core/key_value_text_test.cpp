/*
 * Checks the trimming, the line dropping and the split at the first "=" in key_value::split.
 */
#include "core/key_value_text.hpp"

#include <gtest/gtest.h>

namespace slx::key_value {
namespace {

TEST(KeyValueText, SplitsTrimsAndSkipsLinesWithoutEquals) {
    // The "\r" goes with trimming, "no equals" and the blank line are dropped, "k=v=w" splits at
    // its first "=", and an empty key is kept.
    const Text text = split("  head 1 \r\n a = b \r\nno equals\nk=v=w\n=empty key\n\nlast= x");
    EXPECT_EQ(text.header, "head 1");
    ASSERT_EQ(text.entries.size(), 4u);
    const std::pair<std::string_view, std::string_view> want[] = {
        {"a", "b"}, {"k", "v=w"}, {"", "empty key"}, {"last", "x"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(text.entries[i].key, want[i].first);
        EXPECT_EQ(text.entries[i].value, want[i].second);
    }
}

TEST(KeyValueText, EmptyTextHasNoHeader) {
    const Text text = split("");
    EXPECT_EQ(text.header, "");
    EXPECT_TRUE(text.entries.empty());
}

}  // namespace
}  // namespace slx::key_value
