#pragma once

// The fixture of the screen tests that run at each scale they are given.

#include <gtest/gtest.h>

#include "ui/ui_state.hpp"

namespace slx::test {

// A UI state over a 1280 × 720 window at the test's scale `s`.
class UiAtScale : public testing::TestWithParam<float> {
protected:
    UiState ui{false};
    float s = GetParam();
    void SetUp() override { ui.set_viewport(1280, 720, s); }
};

}  // namespace slx::test
