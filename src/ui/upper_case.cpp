#include "ui/upper_case.hpp"

#include "core/text_case.hpp"

namespace slx::ui {
namespace {

constexpr text_case::CaseMapping kUpperCase[] = {
#include "ui/upper_case_table.inc"
};

}  // namespace

std::string upper_case(std::string_view text) { return text_case::map(text, kUpperCase); }

}  // namespace slx::ui
