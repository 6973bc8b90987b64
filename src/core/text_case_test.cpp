#include "core/text_case.hpp"

#include <gtest/gtest.h>

namespace slx::text_case {
namespace {

TEST(TextCase, LowerCases) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"ÀÉ", "àé"},
        {"Ж", "ж"},
        {"ΣΑΣ", "σασ"},    // no final-sigma rule: the mapping is context-free
        {"İ", "i\u0307"},  // one character becomes two
        {"ǅ", "ǆ"},
        {"ẞ", "ß"},
        {"MiXeD 123 ÿ", "mixed 123 ÿ"},
        {"漢字", "漢字"},
        {"\xff"
         "A",
         "\uFFFD"
         "a"},  // invalid bytes are replaced, not kept
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lower(c.in), c.out) << c.in;
}

TEST(TextCase, MapUsesTheGivenTable) {
    constexpr CaseMapping table[] = {{U'a', {U'x', U'y', 0}}, {U'é', {U'E', 0, 0}}};
    EXPECT_EQ(map("abé", table), "xybE");
}

}  // namespace
}  // namespace slx::text_case
