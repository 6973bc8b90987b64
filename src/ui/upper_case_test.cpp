/*
 * Checks full upper-casing of expansions, titlecase, accented Greek, Cyrillic and plain ASCII
 * text, and that a cut-off byte sequence becomes U+FFFD.
 */
#include "ui/upper_case.hpp"

#include <gtest/gtest.h>

namespace slx::ui {
namespace {

TEST(UpperCase, FullMapping) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"straße", "STRASSE"},
        {"ǅ", "Ǆ"},
        {"ŉ", "ʼN"},
        {"ﬃ", "FFI"},
        {"ΐ", "\u0399\u0308\u0301"},  // one character becomes three
        {"audio track 2", "AUDIO TRACK 2"},
        {"Жёлтый", "ЖЁЛТЫЙ"},
        {"ß\xc3", "SS\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(upper_case(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace slx::ui
